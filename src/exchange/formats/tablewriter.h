#pragma once

// The old file's tables as its catalogue describes them, how each maps onto one of ours, and the
// writer that puts the old rows into our table.

#include "jetvalues.h"
#include "sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace exchange {

struct SourceColumn {
    QString name;
    int type = 0;
};

struct SourceTable {
    QString name;
    qint64 rows = 0;
    QList<SourceColumn> columns;
};

enum class Kind { Integer, Real, Date, Text };

Kind kindOf(const QString& column);

struct TablePlan {
    QString name; // ours
    const SourceTable* source = nullptr;
    QStringList columns;     // ours, in table order
    std::vector<Kind> kinds; // per column of ours
    std::vector<int> from;   // per column of ours: its index in the old row, -1 for none
    int key = -1;            // our column k, when the table has one
    int unique = -1;         // the column with a UNIQUE constraint besides the key
    qint64 written = 0;
    bool ended = false;
};

// Collects what changed on the way, a bounded number of lines per import.
class Notes {
public:
    void add(const QString& line)
    {
        if (m_lines.size() < kMax)
            m_lines << line;
        else
            ++m_more;
    }
    QStringList lines() const;

private:
    static constexpr qsizetype kMax = 50;
    QStringList m_lines;
    qint64 m_more = 0;
};

// Writes old rows into one of our tables. Rows go in by batches of one multi-row INSERT: per statement
// SQLite also reads and updates the table's AUTOINCREMENT counter, and that was a good part of the
// cost of a row. A batch that breaks a constraint is undone as a whole and written again row by row,
// where each such row is dealt with on its own.
class TableWriter {
public:
    TableWriter(sqlite3* db, TablePlan& plan, Notes& notes);

    void write(const std::vector<Value>& row, qint64 rowNumber);

    // The last rows, then filters whose order number was taken get numbers after the largest, in the
    // order they came.
    void finish();

private:
    // A value ready to bind; text lies in m_text until the batch is written.
    struct Bound {
        enum Type { Null, Integer, Real, Text } type = Null;
        qint64 i = 0;
        double d = 0;
        size_t offset = 0, size = 0;
    };

    QString insertText(int rows) const;

    void flush();

    // Writes pending row r by itself; false when it has to wait or is left out.
    bool insertOne(int r);

    void bind(sqlite3_stmt* st, int index, const Bound& b);

    QString text(const Bound& b) const;

    // A pending row, for notes: its key, or its place in the old table.
    QString label(int r) const;

    // The row being converted, for notes.
    QString where() const;

    void dropped(int column, const Value& v, const char* why);

    void null() { m_bound.push_back({}); }
    void integer(qint64 i) { m_bound.push_back({Bound::Integer, i, 0, 0, 0}); }
    void real(double d) { m_bound.push_back({Bound::Real, 0, d, 0, 0}); }
    void text(const char* p, size_t n);
    void text(const std::string& s) { text(s.data(), s.size()); }

    // Appends our column `c` of the old row, converted to that column's kind.
    void convert(int c, const std::vector<Value>& row);

    sqlite3* m_db;
    TablePlan& m_plan;
    Notes& m_notes;
    int m_columns = 0;
    int m_batchRows = 1;
    std::unique_ptr<data::Statement> m_single;
    std::unique_ptr<data::Statement> m_batch;
    std::vector<Bound> m_bound;       // m_columns values per pending row
    std::string m_text;               // the text of the pending rows
    std::vector<qint64> m_rowNumbers; // per pending row, its place in the old table
    std::vector<Bound> m_repeated;    // rows whose key was taken, and their text and places, as above
    std::string m_repeatedText;
    std::vector<qint64> m_repeatedNumbers;
    std::vector<qint64> m_renumber; // filters whose npp was taken, by k
    const std::vector<Value>* m_row = nullptr;
    qint64 m_rowNumber = 0;
};

} // namespace exchange
