#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"
#include "toolerror.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>

namespace exchange {

using logtool::ToolError;

namespace {

// SDR#'s frequencies.xml: .NET's serialisation of a list of MemoryEntry, the elements in its order. The
// service (sl) is the group. XML cannot carry most control characters; they are replaced.
class SdrsharpWriter : public ListWriter {
public:
    explicit SdrsharpWriter(const QString& path) : ListWriter(Format::Sdrsharp), m_path(path) {}

    WriteReport finish() override
    {
        WriteReport report = startReport();
        QFile file(m_path);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw WriteFailure(errno ? errno : EIO);
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("ArrayOfMemoryEntry"));
        xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                           QStringLiteral("xsi"));
        xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
        for (const Record& r : m_records) {
            bool renamed = false;
            xml.writeStartElement(QStringLiteral("MemoryEntry"));
            xml.writeTextElement(QStringLiteral("IsFavourite"), QStringLiteral("false"));
            xml.writeTextElement(QStringLiteral("Name"),
                                 replaceForbidden(bookmarkName(r), {}, QLatin1Char(' '), &renamed));
            xml.writeTextElement(QStringLiteral("GroupName"),
                                 replaceForbidden(r.sl, {}, QLatin1Char(' '), &renamed));
            xml.writeTextElement(QStringLiteral("Frequency"),
                                 QString::number(std::round(r.freqRx.value_or(0)), 'f', 0));
            xml.writeTextElement(QStringLiteral("DetectorType"), sdrsharpMode(r.mode));
            xml.writeTextElement(QStringLiteral("Shift"), QStringLiteral("0"));
            xml.writeTextElement(QStringLiteral("FilterBandwidth"), QString::number(bandwidthFor(r.mode)));
            xml.writeEndElement();
            report.renamed += renamed;
            ++report.records;
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        errno = 0;
        if (xml.hasError() || !file.flush())
            throw WriteFailure(errno ? errno : EIO);
        return report;
    }

private:
    QString m_path;
};

} // namespace

std::unique_ptr<Writer> makeSdrsharpWriter(const QString& path)
{
    return std::make_unique<SdrsharpWriter>(path);
}

} // namespace exchange
