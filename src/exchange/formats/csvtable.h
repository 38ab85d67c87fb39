#pragma once

// RFC 4180 tables read with libcsv, keeping the line each record starts on for messages.

#include "textinput.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

struct CsvRecord {
    qint64 line = 0;
    std::vector<std::string> fields; // as in the file, unquoted, blanks kept
};

struct CsvOptions {
    char delimiter = ',';
    bool comments = false; // lines starting with '#' between records are skipped
};

// Hands each record of `text` to `visit`, as it is read; empty lines are skipped. Throws on a malformed quote
// or a quoted field left open at the end, naming the line.
void readCsvTable(TextPieces& text, const QString& fileName, const CsvOptions& options,
                  const std::function<void(const CsvRecord&)>& visit);
// The same of a text in memory.
void readCsvTable(std::string_view text, const QString& fileName, const CsvOptions& options,
                  const std::function<void(const CsvRecord&)>& visit);

} // namespace exchange
