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

} // namespace exchange
