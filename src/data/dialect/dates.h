#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace data {

// Observation dates are stored as ISO text ("2024-12-31", or "2024-12-31 18:30:00" with the time of day)
// and shown to the user in the locale's short date format. The year is always written with four digits,
// even where the locale's short format has two, so that reading a shown date back gives the same day.

// The date format the user reads and types, e.g. "dd.MM.yyyy" under Russian.
QString displayDateFormat(const QLocale& locale = QLocale());

// A stored value as the user reads it: "31.12.2024", "31.12.2024 18:30", "31.12.2024 18:30:15" (the time
// only when it is not midnight, the seconds only when there are any). Text that is not a stored date is
// returned as it is, so nothing is hidden from the user.
QString dateForDisplay(const QString& stored, const QLocale& locale = QLocale());

// Today's date in the display format.
QString todayForDisplay(const QLocale& locale = QLocale());

// What the user typed, as it is stored. Accepts the display format (day and month with one or two
// digits, the year with four or two: a two-digit year is the one within fifty years either side of
// `today`) or the ISO form, either followed by a time "18:30" or "18:30:15" after blanks; blanks around
// the whole are ignored. A midnight time is stored as the date alone. Empty when the text is no date.
std::optional<QString> dateFromDisplay(const QString& text, const QLocale& locale = QLocale(),
                                       const QDate& today = QDate::currentDate());

// How to type a date, for messages: "ДД.ММ.ГГГГ, например 31.12.2024, при необходимости со временем
// через пробел: 31.12.2024 18:30".
QString dateInputHint(const QLocale& locale = QLocale());

} // namespace data
