#include "readers.h"
#include "tablerecords.h"
#include "textinput.h"

namespace exchange {

// Our own table, RFC 4180 with a header of the log's column names.
void readCsv(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    TableRecords table(fileName, take);
    readCsvTable(text, fileName, {}, [&](const CsvRecord& row) { table.take(row); });
}

} // namespace exchange
