#include "readers.h"
#include "tablerecords.h"
#include "textinput.h"

#include <QBuffer>

namespace exchange {

// Our own table, RFC 4180 with a header of the log's column names. Read twice, a piece at a time: the
// whole file is known to be text before the first record is taken.
void readCsv(QIODevice& file, const QString& fileName, const RecordSink& take)
{
    TextPieces text(file, fileName);
    requireUtf8Text(text, fileName);
    TableRecords table(fileName, take);
    readCsvTable(text, fileName, {}, [&](const CsvRecord& row) { table.take(row); });
}

void readCsv(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    readCsv(whole, fileName, take);
}

} // namespace exchange
