#pragma once

// Records from a table whose first row names the log's columns: our own CSV and spreadsheets.

#include "csvtable.h"
#include "readers.h"

#include <QString>
#include <vector>

namespace exchange {

// A date as the log keeps it: an ISO date with a T before the time or without seconds is the log's
// «2024-12-31 23:59:00», a time of midnight the date alone; any other text as it is.
QString logDate(const QString& text);

class TableRecords {
public:
    TableRecords(const QString& fileName, const RecordSink& sink) : m_fileName(fileName), m_sink(sink) {}
    // The header first (any of the log's columns, on_air, the times on air, and receptions, in any order; "k"
    // is read past, as a key belongs to the log it came from), then records with as many fields, each handed
    // to the sink.
    void take(const CsvRecord& row);
    // A spreadsheet's row, whose texts are shared with its table of strings and not copied.
    void take(qint64 line, const std::vector<QString>& fields);
    bool hasHeader() const { return !m_columns.empty(); }
    size_t width() const { return m_columns.size(); }
    // Which field holds the log's `column`, or -1.
    int fieldOf(int column) const;

private:
    template <typename Field> void takeRow(qint64 line, const std::vector<Field>& fields);
    QString m_fileName;
    const RecordSink& m_sink;
    static constexpr int kOnAirField = 1000;      // the times on air, on_air
    static constexpr int kReceptionsField = 1001; // the receptions, a JSON array
    std::vector<int> m_columns; // the log column of each field, -1 for the key, kOnAirField, kReceptionsField
};

} // namespace exchange
