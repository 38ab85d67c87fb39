/*
 * Passes the bytes to the reader for the format and returns its records unchanged; what that
 * reader throws goes through to the caller.
 */
#include "readers.h"

namespace exchange {

std::vector<Record> readRecords(Format format, const QByteArray& bytes, const QString& fileName)
{
    switch (format) {
    case Format::Csv:
        return readCsv(bytes, fileName);
    case Format::Xlsx:
        return readXlsx(bytes, fileName);
    case Format::Sdrpp:
        return readSdrpp(bytes, fileName);
    case Format::Sdrsharp:
        return readSdrsharp(bytes, fileName);
    case Format::Gqrx:
        return readGqrx(bytes, fileName);
    case Format::Chirp:
        return readChirp(bytes, fileName);
    case Format::Eibi:
        return readEibi(bytes, fileName);
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return {};
}

} // namespace exchange
