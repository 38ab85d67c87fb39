/*
 * Hands a file's bytes, name and sink to the reader its format calls for; gathering all records is
 * the same dispatch with an appending sink.
 */
#include "exchangeerror.h"
#include "readers.h"

namespace exchange {

void forEachRecord(Format format, const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    switch (format) {
    case Format::Csv:
        return readCsv(bytes, fileName, take);
    case Format::Xlsx:
        return readXlsx(bytes, fileName, take);
    case Format::Sdrpp:
        return readSdrpp(bytes, fileName, take);
    case Format::Sdrsharp:
        return readSdrsharp(bytes, fileName, take);
    case Format::Gqrx:
        return readGqrx(bytes, fileName, take);
    case Format::Chirp:
        return readChirp(bytes, fileName, take);
    case Format::Eibi:
        return readEibi(bytes, fileName, take);
    case Format::Adif:
        break;
    }
    // Adif leaves the switch by its break, so this is thrown before `take` has seen a record.
    throw ExchangeError(
        QStringLiteral("Из формата ADIF записи не добавляются: в него выгружаются только приёмы."));
}

std::vector<Record> readRecords(Format format, const QByteArray& bytes, const QString& fileName)
{
    std::vector<Record> records;
    // The sink gets a const reference, so each record is copied; if a reader throws midway, the
    // records gathered so far are discarded.
    forEachRecord(format, bytes, fileName, [&](const Record& r) { records.push_back(r); });
    return records;
}

} // namespace exchange
