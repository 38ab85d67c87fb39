/*
 * Reads the current row of an SQLite statement in place and copies it into a Record on request.
 * The constructor picks up the value of each log column, plus on_air and receptions where the
 * query has them, and the accessors read from those. The row and the views it gives hold only
 * until the statement is stepped, reset or finalized; a Record owns its texts and may be kept.
 */
#include "writers.h"

#include <sqlite3.h>
#include <string_view>

namespace exchange {

// `kept` is held as a pointer and read in record(), so the list must live as long as the row.
Row::Row(sqlite3_stmt* stmt, int first, const QList<std::pair<QString, QString>>* kept)
    : m_stmt(stmt), m_end(first + kColumnCount), m_kept(kept)
{
    for (int c = 0; c < kColumnCount; ++c)
        m_values[c] = sqlite3_column_value(stmt, first + c);
    // Our tables' columns after the log's, by name.
    for (int c = first + kColumnCount; c < sqlite3_column_count(stmt) && c < first + kColumnCount + 2; ++c) {
        const std::string_view name = sqlite3_column_name(stmt, c);
        if (name == "on_air")
            m_onAir = sqlite3_column_value(stmt, c);
        else if (name == "receptions")
            m_receptions = sqlite3_column_value(stmt, c);
    }
}

namespace {

std::string_view textOf(sqlite3_value* value)
{
    if (!value)
        return {};
    // The text is asked for before its length, because the call may convert the value to UTF-8 and
    // so change the byte count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

} // namespace

std::string_view Row::onAir() const
{
    return textOf(m_onAir);
}

std::string_view Row::receptions() const
{
    return textOf(m_receptions);
}

bool Row::isNull(int column) const
{
    // Ask this before utf8() on the same column: SQLite leaves the type undefined after a
    // conversion. NULL and an empty text both give an empty view there, so only this tells them
    // apart.
    return sqlite3_value_type(m_values[column]) == SQLITE_NULL;
}

double Row::number(int column) const
{
    return sqlite3_value_double(m_values[column]);
}

std::string_view Row::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(m_values[column]));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(m_values[column]))) : std::string_view();
}

Record Row::record(std::span<const int> columns) const
{
    Record r;
    if (!isNull(0))
        r.freqRx = number(0);
    if (!isNull(1))
        r.freqTx = number(1);
    for (const int c : columns) {
        // Columns 0 and 1 are the frequencies, already set above, and textColumn() has no member
        // for them. A NULL leaves the text null.
        if (c >= 2 && !isNull(c)) {
            const std::string_view text = utf8(c);
            r.*textColumn(c) = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
    }
    if (m_kept)
        r.kept = *m_kept;
    return r;
}

// The same with every text column; the times on air and receptions are not filled in here either,
// and are read through onAir() and receptions().
Record Row::record() const
{
    Record r;
    if (!isNull(0))
        r.freqRx = number(0);
    if (!isNull(1))
        r.freqTx = number(1);
    for (int c = 2; c < kColumnCount; ++c) {
        if (!isNull(c)) {
            const std::string_view text = utf8(c);
            r.*textColumn(c) = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
    }
    if (m_kept)
        r.kept = *m_kept;
    return r;
}

} // namespace exchange
