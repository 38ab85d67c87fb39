#include "readers.h"
#include "tablerecords.h"
#include "textinput.h"

namespace exchange {

// Our own table, RFC 4180 with a header of the log's column names.
std::vector<Record> readCsv(const QByteArray& bytes, const QString& fileName)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    TableRecords table(fileName);
    readCsvTable(text, fileName, {}, [&](const CsvRecord& row) { table.take(row); });
    return std::move(table.records());
}

} // namespace exchange
