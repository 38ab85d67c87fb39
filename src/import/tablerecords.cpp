/*
 * Turns parsed table rows into records in two phases: the first row fixes which log column each
 * field belongs to, and the rows after it are read through that map. The map being empty is the
 * only sign that the header is still awaited, so rows must come in file order. A bad row throws
 * ToolError with its line.
 */
#include "tablerecords.h"

#include "textinput.h"
#include "toolerror.h"

#include <QStringList>
#include <algorithm>

namespace exchange {

using logtool::ToolError;

int TableRecords::fieldOf(int column) const
{
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    return it == m_columns.end() ? -1 : int(it - m_columns.begin());
}

void TableRecords::take(const CsvRecord& row)
{
    if (m_columns.empty()) {
        for (const std::string& field : row.fields) {
            const std::string_view name = trimmed(field);
            // -1 is the key and -2 means not found yet, so "k" skips the search below.
            int column = name == "k" ? -1 : -2;
            for (int c = 0; c < kColumnCount && column == -2; ++c) {
                if (name == columnName(c))
                    column = c;
            }
            if (column == -2)
                throw ToolError(m_fileName, row.line,
                                QStringLiteral("в заголовке столбец «%1», а в журнале такого нет (есть: %2).")
                                    .arg(fromUtf8(name.substr(0, 60)), columnList()));
            if (column >= 0 && fieldOf(column) >= 0)
                throw ToolError(
                    m_fileName, row.line,
                    QStringLiteral("столбец «%1» назван в заголовке дважды.").arg(fromUtf8(name)));
            m_columns.push_back(column);
        }
        return;
    }
    // Checked before the loop, which indexes the fields by the header's positions.
    if (row.fields.size() != m_columns.size())
        throw ToolError(m_fileName, row.line,
                        QStringLiteral("полей %1, а в заголовке столбцов %2.")
                            .arg(row.fields.size())
                            .arg(m_columns.size()));
    Record r;
    r.line = row.line;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int c = m_columns[i];
        const std::string& value = row.fields[i];
        // Column -1 matches no branch, so the key's value is dropped; an empty text field keeps
        // the record's default.
        if (c == 0)
            r.freqRx = parseNumber(value, m_fileName, row.line, "частота приёма freq_rx");
        else if (c == 1)
            r.freqTx = parseNumber(value, m_fileName, row.line, "частота передачи freq_tx");
        else if (c > 1 && !value.empty())
            r.*textColumn(c) = fromUtf8(value);
    }
    m_records.push_back(std::move(r));
}

} // namespace exchange
