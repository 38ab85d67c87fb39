#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace exchange {

// The list files the log exchanges records with.
enum class Format {
    Csv,      // our own table: a header of the log's column names, RFC 4180
    Xlsx,     // a spreadsheet
    Sdrpp,    // SDR++ frequency manager bookmarks (JSON)
    Sdrsharp, // SDR# frequencies.xml
    Gqrx,     // Gqrx bookmarks.csv
    Chirp,    // CHIRP's generic CSV of radio memories
    Eibi,     // the EiBi short-wave schedule (read only)
};

// The name on the command line ("csv", "sdrpp", ...).
QString formatName(Format format);
std::optional<Format> formatByName(const QString& name);
// The names of the formats that can be written (exported) or read (added).
QStringList writableFormatNames();
QStringList readableFormatNames();

// Whether a list of `format` can hold a record received on `hertz`, as the format writes the frequency.
// CHIRP's generic radio takes 1 Hz to 10 GHz; the receivers' bookmarks take whole hertz from 1 Hz up to
// what a 64-bit number of hertz holds; our own tables take every value.
bool inFrequencyRange(Format format, double hertz);
// The range in words, for the summary («от 1 Гц до 10 ГГц»).
QString frequencyRangeText(Format format);

} // namespace exchange
