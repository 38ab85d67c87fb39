/*
 * Maps formats to their names and back through one table, which also marks the formats that can be
 * written. Both lookups and both lists scan it from the top, so the lists come out in table order,
 * and a new format needs a row here to be found by name.
 */
#include "format.h"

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
    return {};
}

std::optional<Format> formatByName(const QString& name)
{
    // Case is ignored, so "CSV" finds Csv; an unknown name gives nullopt.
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

} // namespace exchange
