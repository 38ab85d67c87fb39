#pragma once

// The old file's values as ours: dates from the old engine's day count or from text, numbers kept as
// text, and any value as a note shows it.

#include "jetreader.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace exchange {

// Each gives an empty text (or nullopt) when the value is no date (no number).
// The old engine counts days from 1899-12-30 with the time of day as the fraction; before that day the
// number is negative and its fraction still counts forward (-1.25 is 1899-12-29 06:00). Seconds are
// rounded, and a time of exactly midnight gives the date alone, as the editor stores a date typed today.
QString jetDateToIso(double days);
// Dates kept as text: ISO, or dd.mm.yyyy, either optionally with the time.
QString textDateToIso(const QString& text);
// Numbers kept as text, with a decimal point or comma whatever the user's locale.
std::optional<double> textToNumber(const QString& text);

// One value of an old row, pointing into the message it came in.
struct Value {
    ValueTag tag = NullValue;
    int64_t i = 0;
    double d = 0;
    std::string_view text;
};

// jetDateToIso() without the detour through QString, for the bulk of the rows.
std::optional<std::string> isoFromJetDate(double days);
// Date and time are read apart: a time that a daylight-saving change skips is still a time of day.
std::optional<std::string> isoFromText(const QString& text);
std::optional<double> numberFromText(std::string_view text);
// The value as a note shows it.
QString valueText(const Value& v);

} // namespace exchange
