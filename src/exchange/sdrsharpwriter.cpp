#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <cmath>

namespace exchange {

namespace {

// An element with text, escaped as XML requires.
void appendElement(std::string& text, std::string_view name, const QString& value)
{
    text.append("    <").append(name).push_back('>');
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            text.append("&amp;");
            break;
        case '<':
            text.append("&lt;");
            break;
        case '>':
            text.append("&gt;");
            break;
        case '"':
            text.append("&quot;");
            break;
        default:
            text.push_back(c);
        }
    }
    text.append("</").append(name).append(">\r\n");
}

// SDR#'s frequencies.xml: .NET's serialisation of a list of MemoryEntry, the elements in its order. The
// service (sl) is the group. XML cannot carry most control characters; they are replaced. Entries go to
// the file as the records come.
class SdrsharpWriter : public ListWriter {
public:
    explicit SdrsharpWriter(const QString& path) : ListWriter(Format::Sdrsharp), m_out(path)
    {
        m_out.write(
            std::string_view("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                             "<ArrayOfMemoryEntry xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"));
    }

    WriteReport finish() override
    {
        m_out.write(std::string_view("</ArrayOfMemoryEntry>\r\n"));
        m_out.finish();
        return m_report;
    }

private:
    void formatRecord(const Record& r, bool& renamed, std::string& text) override
    {
        text.append("  <MemoryEntry>\r\n");
        appendElement(text, "IsFavourite", QStringLiteral("false"));
        appendElement(text, "Name", exportedName(Format::Sdrsharp, r, &renamed));
        appendElement(text, "GroupName", replaceForbidden(r.sl, {}, QLatin1Char(' '), &renamed));
        // Whole hertz without an integer conversion, which a frequency past 2^63 would overflow.
        appendElement(text, "Frequency", QString::number(std::round(*r.freqRx), 'f', 0));
        appendElement(text, "DetectorType", sdrsharpMode(r.mode));
        appendElement(text, "Shift", QStringLiteral("0"));
        appendElement(text, "FilterBandwidth", QString::number(bandwidthFor(r.mode)));
        text.append("  </MemoryEntry>\r\n");
    }

    void writePiece(std::string_view piece) override { m_out.write(piece); }

    FileSink m_out;
};

} // namespace

std::unique_ptr<Writer> makeSdrsharpWriter(const QString& path)
{
    return std::make_unique<SdrsharpWriter>(path);
}

} // namespace exchange
