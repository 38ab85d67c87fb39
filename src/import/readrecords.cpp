#include "readers.h"

namespace exchange {

std::vector<Record> readRecords(Format format, const QByteArray& bytes, const QString& fileName)
{
    if (format == Format::Csv)
        return readCsv(bytes, fileName);
    return {};
}

} // namespace exchange
