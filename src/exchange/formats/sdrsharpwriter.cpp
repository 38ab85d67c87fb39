#include "bookmarkwriter.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace exchange {

namespace {

// SDR#'s frequencies.xml: .NET's serialisation of a list of MemoryEntry, the elements in its order and
// indented as .NET indents them, with CR LF. The service (sl) is the group; the favourite flag, the shift
// and the filter bandwidth are those the record kept from an SDR# file, else none and the modulation's. XML
// cannot carry most control characters; they are replaced (see sdrsharpGroup). Entries go to the file as the
// records come: Qt's writer makes them in a text that goes to the file half a million characters at a time.
class SdrsharpWriter : public BookmarkWriter {
public:
    explicit SdrsharpWriter(const QString& path)
        : BookmarkWriter(Format::Sdrsharp), m_out(path), m_xml(&m_text)
    {
        m_text.reserve(kFlushAt + 4096);
        m_xml.writeProcessingInstruction(QStringLiteral("xml"),
                                         QStringLiteral("version=\"1.0\" encoding=\"utf-8\""));
        m_xml.writeCharacters(QStringLiteral("\r\n"));
        m_xml.writeStartElement(QStringLiteral("ArrayOfMemoryEntry"));
        m_xml.writeAttribute(QStringLiteral("xmlns:xsi"),
                             QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
        m_xml.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    }

    WriteReport finish() override
    {
        m_xml.writeCharacters(QStringLiteral("\r\n"));
        m_xml.writeEndElement();
        m_xml.writeCharacters(QStringLiteral("\r\n"));
        flush();
        m_out.finish();
        return m_report;
    }

private:
    void element(const QString& name, const QString& text)
    {
        m_xml.writeCharacters(QStringLiteral("\r\n    "));
        m_xml.writeTextElement(name, text);
    }

    void write(const Record& r, bool& renamed) override
    {
        m_xml.writeCharacters(QStringLiteral("\r\n  "));
        m_xml.writeStartElement(QStringLiteral("MemoryEntry"));
        element(QStringLiteral("IsFavourite"),
                keptValue(r, QStringLiteral("IsFavourite"), QStringLiteral("false")));
        element(QStringLiteral("Name"), exportedName(Format::Sdrsharp, r, &renamed));
        element(QStringLiteral("GroupName"), sdrsharpGroup(r.sl, &renamed));
        element(QStringLiteral("Frequency"), QString::number(std::llround(*r.freqRx)));
        // The file's own detector while the record's modulation is still the one it stands for.
        const QString detector = keptValue(r, QStringLiteral("DetectorType"));
        element(QStringLiteral("DetectorType"),
                !detector.isEmpty() && modeFromSdrsharp(detector).compare(r.mode, Qt::CaseInsensitive) == 0
                    ? detector
                    : sdrsharpMode(r.mode));
        element(QStringLiteral("Shift"), keptValue(r, QStringLiteral("Shift"), QStringLiteral("0")));
        element(QStringLiteral("FilterBandwidth"),
                keptValue(r, QStringLiteral("FilterBandwidth"), QString::number(bandwidthFor(r.mode))));
        m_xml.writeCharacters(QStringLiteral("\r\n  "));
        m_xml.writeEndElement();
        if (m_text.size() >= kFlushAt)
            flush();
    }

    void flush()
    {
        m_out.write(m_text);
        m_text.truncate(0); // keeps its room
    }

    static constexpr qsizetype kFlushAt = qsizetype(1) << 19;
    FileSink m_out;
    QString m_text;
    QXmlStreamWriter m_xml;
};

} // namespace

std::unique_ptr<Writer> makeSdrsharpWriter(const QString& path)
{
    return std::make_unique<SdrsharpWriter>(path);
}

} // namespace exchange
