/*
 * Pulls entries out of the XML one at a time and hands each finished record to the caller's sink.
 * The root element is checked first, then an entry's children are gathered into a record, and its
 * frequency is parsed once the entry has ended, since the children may come in any order. Broken
 * XML or a missing frequency throws with the file name and line; entries before that point have
 * already reached the sink.
 */
#include "exchangeerror.h"
#include "modes.h"
#include "readers.h"
#include "textinput.h"

#include <QXmlStreamReader>

namespace exchange {

// SDR#'s frequencies.xml: each MemoryEntry's Name goes to the owner (pr), GroupName to the service (sl),
// Frequency and DetectorType to the frequency and modulation; IsFavourite, Shift (a converter's offset) and
// FilterBandwidth are kept; elements of other versions are read past.
void readSdrsharp(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    requireUtf8Text(withoutBom(bytes), fileName);
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("ArrayOfMemoryEntry")) {
        // A false return above can mean broken XML, an empty file included, or a different root;
        // only the first sets an error.
        if (xml.hasError())
            throw ExchangeError(fileName, xml.lineNumber(),
                                QStringLiteral("XML не читается: %1.").arg(xml.errorString()));
        throw ExchangeError(
            fileName, xml.lineNumber(),
            QStringLiteral("это не список частот SDR#: корневой элемент «%1», а не ArrayOfMemoryEntry.")
                .arg(xml.name()));
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("MemoryEntry")) {
            xml.skipCurrentElement();
            continue;
        }
        Record r;
        r.line = xml.lineNumber();
        QString frequency;
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            // Leaves the reader at the element's end tag, ready for the next sibling. The name is
            // copied beforehand because reading on changes xml.name().
            const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (tooLongForValue(utf8Length(value)))
                refuseLongValue(utf8Length(value), fileName, xml.lineNumber(),
                                QStringLiteral("элемент ") + name);
            if (name == QStringLiteral("Name"))
                r.pr = value.trimmed();
            else if (name == QStringLiteral("GroupName"))
                r.sl = value.trimmed();
            else if (name == QStringLiteral("Frequency"))
                frequency = value;
            else if (name == QStringLiteral("DetectorType")) {
                r.mode = modeFromSdrsharp(value);
                r.kept.emplace_back(name, value.trimmed());
            } else if (name == QStringLiteral("IsFavourite") || name == QStringLiteral("Shift") ||
                       name == QStringLiteral("FilterBandwidth"))
                r.kept.emplace_back(name, value.trimmed());
        }
        // The inner loop stops alike at the entry's end and on broken XML. A half-read entry must
        // neither reach the sink nor be reported as lacking a frequency.
        if (xml.hasError())
            break;
        const QByteArray f = frequency.toUtf8();
        r.freqRx =
            parseFrequency(std::string_view(f.constData(), size_t(f.size())), 1, fileName, r.line, "частота");
        // The SDR# writer dereferences freqRx unchecked, so no record may leave here without it.
        if (!r.freqRx)
            throw ExchangeError(fileName, r.line,
                                QStringLiteral("у записи MemoryEntry нет частоты (Frequency)."));
        take(r);
    }
    if (xml.hasError())
        throw ExchangeError(fileName, xml.lineNumber(),
                            QStringLiteral("XML не читается: %1.").arg(xml.errorString()));
}

} // namespace exchange
