#pragma once

// Records from a table whose first row names the log's columns: our own CSV and spreadsheets.

#include "csvtable.h"
#include "record.h"

#include <QString>
#include <vector>

namespace exchange {

class TableRecords {
public:
    explicit TableRecords(const QString& fileName) : m_fileName(fileName) {}
    // The header first (any of the log's columns, in any order; "k" is read past, as a key belongs to the
    // log it came from), then records with as many fields.
    void take(const CsvRecord& row);
    bool hasHeader() const { return !m_columns.empty(); }
    size_t width() const { return m_columns.size(); }
    // Which field holds the log's `column`, or -1.
    int fieldOf(int column) const;
    std::vector<Record>& records() { return m_records; }

private:
    QString m_fileName;
    std::vector<int> m_columns; // the log column of each field, -1 for the key
    std::vector<Record> m_records;
};

} // namespace exchange
