#include "listwriter.h"
#include "modes.h"
#include "names.h"
#include "toolerror.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <cmath>

namespace exchange {

using logtool::ToolError;

namespace {

// SDR#'s frequencies.xml: .NET's serialisation of a list of MemoryEntry, the elements in its order. The
// service (sl) is the group. XML cannot carry most control characters; they are replaced. Entries go to
// the file as the records come.
class SdrsharpWriter : public ListWriter {
public:
    explicit SdrsharpWriter(const QString& path) : m_path(path), m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ToolError(
                QStringLiteral("Не удалось записать файл %1: %2.").arg(m_path, m_file.errorString()));
        m_xml.setDevice(&m_file);
        m_xml.setAutoFormatting(true);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("ArrayOfMemoryEntry"));
        m_xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                             QStringLiteral("xsi"));
        m_xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    }

    WriteReport finish() override
    {
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        checked();
        m_file.close();
        return m_report;
    }

private:
    void write(const Record& r, bool& renamed) override
    {
        m_xml.writeStartElement(QStringLiteral("MemoryEntry"));
        m_xml.writeTextElement(QStringLiteral("IsFavourite"), QStringLiteral("false"));
        m_xml.writeTextElement(QStringLiteral("Name"), exportedName(Format::Sdrsharp, r, &renamed));
        m_xml.writeTextElement(QStringLiteral("GroupName"), replaceForbidden(r.sl, {}, QLatin1Char(' '), &renamed));
        m_xml.writeTextElement(QStringLiteral("Frequency"), QString::number(std::llround(*r.freqRx)));
        m_xml.writeTextElement(QStringLiteral("DetectorType"), sdrsharpMode(r.mode));
        m_xml.writeTextElement(QStringLiteral("Shift"), QStringLiteral("0"));
        m_xml.writeTextElement(QStringLiteral("FilterBandwidth"), QString::number(bandwidthFor(r.mode)));
        m_xml.writeEndElement();
        if (m_report.records % 4096 == 0)
            checked(); // a full disk is found soon, not at the end
    }

    void checked()
    {
        if (m_xml.hasError() || !m_file.flush())
            throw ToolError(
                QStringLiteral("Не удалось записать файл %1: %2.").arg(m_path, m_file.errorString()));
    }

    QString m_path;
    QFile m_file;
    QXmlStreamWriter m_xml;
};

} // namespace

std::unique_ptr<Writer> makeSdrsharpWriter(const QString& path)
{
    return std::make_unique<SdrsharpWriter>(path);
}

} // namespace exchange
