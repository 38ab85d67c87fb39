/*
 * Reads columns of the statement's current row and gathers them into a Record. The two frequencies
 * come first, then the text columns; a NULL leaves its field as constructed.
 */
#include "writers.h"

#include <sqlite3.h>

namespace exchange {

bool Row::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

double Row::number(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string_view Row::utf8(int column) const
{
    // The text is fetched before its length, so the count is of the UTF-8 form. The view is into
    // SQLite's memory and ends with the next step.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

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
    return r;
}

} // namespace exchange
