/*
 * One table ties each format to its name and to whether it can be written; lookups and name lists
 * walk it in row order, so a new format needs a row here. Frequency limits are kept apart from the
 * table, and the range test and its wording must be changed together.
 */
#include "format.h"

#include <cmath>

namespace exchange {

namespace {

struct Entry {
    Format format;
    const char* name;
    bool writable;
};

const Entry kFormats[] = {
    {Format::Csv, "csv", true},           {Format::Xlsx, "xlsx", true}, {Format::Sdrpp, "sdrpp", true},
    {Format::Sdrsharp, "sdrsharp", true}, {Format::Gqrx, "gqrx", true}, {Format::Chirp, "chirp", true},
    {Format::Eibi, "eibi", false},
};

} // namespace

QString formatName(Format format)
{
    for (const Entry& e : kFormats) {
        if (e.format == format)
            return QString::fromLatin1(e.name);
    }
    // A format with no row gives a null string.
    return {};
}

std::optional<Format> formatByName(const QString& name)
{
    for (const Entry& e : kFormats) {
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.format;
    }
    return std::nullopt;
}

QStringList writableFormatNames()
{
    QStringList names;
    for (const Entry& e : kFormats) {
        if (e.writable)
            names << QString::fromLatin1(e.name);
    }
    return names;
}

QStringList readableFormatNames()
{
    QStringList names;
    for (const Entry& e : kFormats)
        names << QString::fromLatin1(e.name);
    return names;
}

bool inFrequencyRange(Format format, double hertz)
{
    switch (format) {
    case Format::Csv:
    case Format::Xlsx:
    case Format::Eibi:
        return true;
    case Format::Chirp:
        // The bounds are those of the value rounded to whole hertz: 0.5 rounds to 1 and passes,
        // 0.4 would become 0 and fails, and 10000000000.4 still counts as 10 GHz.
        return hertz >= 0.5 && hertz < 1e10 + 0.5;
    case Format::Sdrpp:
    case Format::Sdrsharp:
    case Format::Gqrx:
        break;
    }
    // 2^63: the first value a 64-bit whole number cannot hold.
    return hertz >= 0.5 && hertz < 9223372036854775808.0;
}

QString frequencyRangeText(Format format)
{
    if (format == Format::Chirp)
        return QStringLiteral("от 1 Гц до 10 ГГц");
    return QStringLiteral("от 1 Гц");
}

} // namespace exchange
