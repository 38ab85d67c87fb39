/*
 * Picks the writer for a file of the given format, passing on services, lists and tag colours only
 * where that writer takes them.
 */
#include "writers.h"

namespace exchange {

std::unique_ptr<Writer> makeWriter(Format format, const QString& path, const QStringList& services,
                                   const KeptForFile& kept)
{
    switch (format) {
    case Format::Csv:
        return makeCsvWriter(path);
    case Format::Xlsx:
        return makeXlsxWriter(path);
    case Format::Sdrpp:
        return makeSdrppWriter(path, kept.lists);
    case Format::Sdrsharp:
        return makeSdrsharpWriter(path);
    case Format::Gqrx:
        return makeGqrxWriter(path, services, kept.tagColours);
    case Format::Chirp:
        return makeChirpWriter(path);
    case Format::Adif:
        return makeAdifWriter(path);
    case Format::Eibi:
        // No writer is made for this format: the result is nullptr, which callers must check for.
        break;
    }
    return nullptr;
}

} // namespace exchange
