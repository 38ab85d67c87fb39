#include "csvtable.h"
#include "exchangeerror.h"
#include "readers.h"
#include "textinput.h"

namespace exchange {

namespace {

QString columnList()
{
    QStringList names;
    for (int c = 0; c < kColumnCount; ++c)
        names << QString::fromLatin1(columnName(c));
    return names.join(QStringLiteral(", "));
}

} // namespace

// Our own table: the header names the columns (any of the log's, in any order; "k" is read past, as a
// key belongs to the log it came from), each record has as many fields as the header.
std::vector<Record> readCsv(const QByteArray& bytes, const QString& fileName)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    std::vector<int> columns; // the log column of each field, -1 for the key
    std::vector<Record> records;
    readCsvTable(text, fileName, {}, [&](const CsvRecord& row) {
        if (columns.empty()) {
            for (const std::string& field : row.fields) {
                const std::string_view name = trimmed(field);
                int column = -2;
                if (name == "k")
                    column = -1;
                for (int c = 0; c < kColumnCount && column == -2; ++c) {
                    if (name == columnName(c))
                        column = c;
                }
                if (column == -2)
                    throw Error(fileName, row.line,
                                QStringLiteral("в заголовке столбец «%1», а в журнале такого нет (есть: %2).")
                                    .arg(fromUtf8(name.substr(0, 60)), columnList()));
                if (column >= 0 && std::find(columns.begin(), columns.end(), column) != columns.end())
                    throw Error(
                        fileName, row.line,
                        QStringLiteral("столбец «%1» назван в заголовке дважды.").arg(fromUtf8(name)));
                columns.push_back(column);
            }
            return;
        }
        if (row.fields.size() != columns.size())
            throw Error(fileName, row.line,
                        QStringLiteral("полей %1, а в заголовке столбцов %2.")
                            .arg(row.fields.size())
                            .arg(columns.size()));
        Record r;
        r.line = row.line;
        for (size_t i = 0; i < columns.size(); ++i) {
            const int c = columns[i];
            const std::string& value = row.fields[i];
            if (c == 0)
                r.freqRx = parseNumber(value, fileName, row.line, "частота приёма freq_rx");
            else if (c == 1)
                r.freqTx = parseNumber(value, fileName, row.line, "частота передачи freq_tx");
            else if (c > 1 && !value.empty())
                r.*textColumn(c) = fromUtf8(value);
        }
        records.push_back(std::move(r));
    });
    return records;
}

} // namespace exchange
