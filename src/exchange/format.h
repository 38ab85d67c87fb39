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
    Adif,     // the records' receptions for logging programs, ADIF's tagged text (write only)
};

// The name on the command line ("csv", "sdrpp", ...).
QString formatName(Format format);
std::optional<Format> formatByName(const QString& name);
// The format's name for a person («CSV», «Excel», «SDR++», «SDR#», «Gqrx», «CHIRP», «EiBi»).
QString formatTitle(Format format);

// The format of a file from what it holds: Gqrx's, CHIRP's or EiBi's header, SDR++'s JSON, SDR#'s XML, a
// ZIP sheet, and otherwise our own CSV. A file that cannot be read, or is not a regular file, is taken as
// CSV, whose reader then says why it cannot be read.
Format formatOfFile(const QString& path);
// The same for the first bytes of a file (a few kilobytes are enough).
Format formatOfContent(const QByteArray& head);
// The format a new file is written in by its name's extension: .csv, .xlsx, .json (SDR++), .xml (SDR#);
// none for any other.
std::optional<Format> formatForExtension(const QString& path);
// Said when a file read in the format chosen is not read: the format its content shows, if another.
QString formatFoundNote(Format chosen, Format found);

// The names of the formats that can be written (exported) or read (added).
QStringList writableFormatNames();
QStringList readableFormatNames();

// Whether a list of `format` can hold a record received on `hertz`, as the format writes the frequency.
// CHIRP's generic radio takes 1 Hz to 10 GHz; the receivers' bookmarks take whole hertz from 1 Hz up to
// what a 64-bit number of hertz holds; our own tables take every value.
bool inFrequencyRange(Format format, double hertz);
// That range: from `from` up to but not including `below`.
struct FrequencyRange {
    double from;
    double below;
};
FrequencyRange frequencyRange(Format format);
// The range in words, for the summary («от 1 Гц до 10 ГГц»).
QString frequencyRangeText(Format format);

} // namespace exchange
