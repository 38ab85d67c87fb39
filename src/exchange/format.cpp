/*
 * Ties each exchange format to its names and frequency limits, and works out which format a file
 * is in. One table drives the lookups by name and title and the lists of writable and readable
 * formats, so they agree with each other. A file is recognised either by its first bytes, from the
 * most distinctive signs down to CSV as the fallback, or by its extension alone. The range
 * functions share a single source of limits, which are chosen so that a frequency accepted here
 * still fits after rounding to whole hertz.
 */
#include "format.h"

#include "files.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cmath>
#include <limits>

namespace exchange {

namespace {

struct Entry {
    Format format;
    const char* name;
    const char* title;
    bool writable;
    // Defaults to true, so a row spells it out only for a format that is written but not read.
    bool readable = true;
};

// A format needs a row here to have a name or title; the order of rows is the order of the lists
// of names.
const Entry kFormats[] = {
    {Format::Csv, "csv", "CSV", true},       {Format::Xlsx, "xlsx", "Excel", true},
    {Format::Sdrpp, "sdrpp", "SDR++", true}, {Format::Sdrsharp, "sdrsharp", "SDR#", true},
    {Format::Gqrx, "gqrx", "Gqrx", true},    {Format::Chirp, "chirp", "CHIRP", true},
    {Format::Eibi, "eibi", "EiBi", false},   {Format::Adif, "adif", "ADIF", true, false},
};

// Enough of a file for its first lines, however long a JSON or XML preamble.
constexpr qint64 kHeadBytes = 16 * 1024;

} // namespace

QString formatName(Format format)
{
    for (const Entry& e : kFormats) {
        if (e.format == format)
            return QString::fromLatin1(e.name);
    }
    return {};
}

QString formatTitle(Format format)
{
    for (const Entry& e : kFormats) {
        if (e.format == format)
            return QString::fromLatin1(e.title);
    }
    return {};
}

Format formatOfContent(const QByteArray& head)
{
    if (head.startsWith("PK\x03\x04"))
        return Format::Xlsx; // a ZIP archive: the sheets are the only one read
    // The byte order mark goes first: trimmed() does not count it as white space, and the tests of
    // the first character would miss.
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QByteArray start = text.trimmed();
    if (start.startsWith('{'))
        return Format::Sdrpp;
    if (start.startsWith('<'))
        return Format::Sdrsharp;
    const QList<QByteArray> lines = start.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Gqrx opens with its tags' section, whose header is a comment; its bookmarks' header is one too.
        if (line.startsWith('#')) {
            // "# Tag name" and "#Frequency ; Name" both match, as spacing and case after the # are
            // evened out.
            const QByteArray comment = line.mid(1).trimmed().toLower();
            if (comment.startsWith("tag name") || comment.startsWith("frequency"))
                return Format::Gqrx;
            continue; // CHIRP's comments
        }
        if (line.isEmpty())
            continue;
        if (line.startsWith("kHz:") && line.contains(";Time(UTC):"))
            return Format::Eibi;
        if (line.startsWith("Location,") && line.contains(",Frequency,"))
            return Format::Chirp;
        // The first line that is neither blank nor a comment decides; a header further down does
        // not count.
        break;
    }
    return Format::Csv;
}

Format formatOfFile(const QString& path)
{
    // Only a regular file is looked into: reading a FIFO or a device would wait for a writer, and the
    // reader refuses them with its own words.
    if (data::pathKind(path) != data::PathKind::Regular)
        return Format::Csv;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Format::Csv;
    return formatOfContent(file.read(kHeadBytes));
}

std::optional<Format> formatForExtension(const QString& path)
{
    // Only the part after the last dot counts, in any case: "list.old.CSV" gives csv.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (suffix == QLatin1String("json"))
        return Format::Sdrpp;
    if (suffix == QLatin1String("xml"))
        return Format::Sdrsharp;
    if (suffix == QLatin1String("adi"))
        return Format::Adif;
    return std::nullopt;
}

QString formatFoundNote(Format chosen, Format found)
{
    if (chosen == found)
        return {};
    return QStringLiteral("По содержимому это файл %1, а выбран формат %2.")
        .arg(formatTitle(found), formatTitle(chosen));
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
    for (const Entry& e : kFormats) {
        if (e.readable)
            names << QString::fromLatin1(e.name);
    }
    return names;
}

FrequencyRange frequencyRange(Format format)
{
    // No default label, so a compiler can warn when a new format is not placed in a group.
    switch (format) {
    case Format::Csv:
    case Format::Xlsx:
    case Format::Eibi:
    case Format::Adif:
        return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    case Format::Chirp:
        // Halves follow from rounding to the nearest hertz: 0.5 becomes 1, while 0.4 would become
        // 0, an empty memory; 9999999999.5 would become 10 GHz and is left out.
        return {0.5, 1e10 - 0.5}; // CHIRP's range ends below 10 GHz
    case Format::Sdrpp:
    case Format::Sdrsharp:
    case Format::Gqrx:
        break;
    }
    // 2^63: the first value a 64-bit whole number cannot hold.
    return {0.5, 9223372036854775808.0};
}

bool inFrequencyRange(Format format, double hertz)
{
    const FrequencyRange range = frequencyRange(format);
    // The second test admits what the comparisons reject for an unbounded format: infinity itself
    // and NaN.
    return (hertz >= range.from && hertz < range.below) ||
           range.below == std::numeric_limits<double>::infinity();
}

QString frequencyRangeText(Format format)
{
    if (format == Format::Chirp)
        return QStringLiteral("от 1 Гц до 10 ГГц");
    return QStringLiteral("от 1 Гц");
}

} // namespace exchange
