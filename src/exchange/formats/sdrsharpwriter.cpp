#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <charconv>
#include <cmath>

namespace exchange {

namespace {

// An element with text, escaped as XML requires.
void appendElement(std::string& text, std::string_view name, std::string_view utf8)
{
    text.append("    <").append(name).push_back('>');
    // Runs without a character to escape go in whole.
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // Bytes above '>' are never XML's own: one comparison for most.
        if (static_cast<unsigned char>(c) > '>' || (c != '&' && c != '<' && c != '>' && c != '"'))
            continue;
        text.append(utf8.substr(from, i - from));
        text.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;");
        from = i + 1;
    }
    text.append(utf8.substr(from));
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
    void formatRecord(const BookmarkSource& r, bool& renamed, std::string& text) override
    {
        thread_local std::string field;
        text.append("  <MemoryEntry>\r\n");
        appendElement(text, "IsFavourite", std::string_view("false"));
        field.clear();
        appendExportedName(Format::Sdrsharp, r.name(), &renamed, field);
        appendElement(text, "Name", field);
        field.clear();
        appendReplaced(r.sl, {}, ' ', &renamed, field);
        appendElement(text, "GroupName", field);
        // Whole hertz without an integer conversion, which a frequency past 2^63 would overflow.
        char number[400];
        const auto end =
            std::to_chars(number, number + sizeof number, std::round(r.freqRx), std::chars_format::fixed, 0);
        appendElement(text, "Frequency", std::string_view(number, size_t(end.ptr - number)));
        appendElement(text, "DetectorType", sdrsharpMode(r.mode));
        appendElement(text, "Shift", std::string_view("0"));
        const auto bandwidth = std::to_chars(number, number + sizeof number, bandwidthFor(r.mode)).ptr;
        appendElement(text, "FilterBandwidth", std::string_view(number, size_t(bandwidth - number)));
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
