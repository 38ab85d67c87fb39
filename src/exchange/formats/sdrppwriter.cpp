#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <charconv>

namespace exchange {

namespace {

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8; runs without
// any go in whole.
void writeJsonString(FileSink& out, std::string_view utf8)
{
    out.write('"');
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (c != '"' && c != '\\' && u >= 0x20)
            continue;
        out.write(utf8.substr(from, i - from));
        if (u < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
            out.write(std::string_view(escaped, sizeof escaped));
        } else {
            const char escaped[] = {'\\', c};
            out.write(std::string_view(escaped, sizeof escaped));
        }
        from = i + 1;
    }
    out.write(utf8.substr(from));
    out.write('"');
}

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}, written as the
// records come. The name is the key, so names are made unique, in the list's order.
class SdrppWriter : public ListWriter {
public:
    explicit SdrppWriter(const QString& path) : ListWriter(Format::Sdrpp), m_out(path)
    {
        m_out.write(std::string_view("{\n    \"bookmarks\": {"));
    }

    WriteReport finish() override
    {
        m_out.write(std::string_view(m_report.records ? "\n    }\n}\n" : "}\n}\n"));
        m_out.finish();
        return m_report;
    }

private:
    // The name, a NUL, then the bookmark's object.
    void formatRecord(const BookmarkSource& r, bool& renamed, std::string& text) override
    {
        appendExportedName(Format::Sdrpp, r.name(), &renamed, text);
        text.push_back('\0');
        StringOut out{text};
        char number[24];
        out.write(std::string_view(": {\n            \"bandwidth\": "));
        out.write(std::string_view(
            number,
            size_t(std::to_chars(number, number + sizeof number, bandwidthFor(r.mode)).ptr - number)));
        out.write(std::string_view(",\n            \"frequency\": "));
        writeCsvNumber(out, r.freqRx);
        out.write(std::string_view(",\n            \"mode\": "));
        out.write(std::string_view(
            number, size_t(std::to_chars(number, number + sizeof number, sdrppMode(r.mode)).ptr - number)));
        out.write(std::string_view("\n        }"));
    }

    void writePiece(std::string_view piece) override
    {
        const size_t end = piece.find('\0');
        m_out.write(std::string_view(m_report.records ? ",\n        " : "\n        "));
        writeJsonString(m_out, m_names.take(piece.substr(0, end), m_numbered));
        m_out.write(piece.substr(end + 1));
    }

    FileSink m_out;
    UniqueNames m_names;
    std::string m_numbered;
};

} // namespace

std::unique_ptr<Writer> makeSdrppWriter(const QString& path)
{
    return std::make_unique<SdrppWriter>(path);
}

} // namespace exchange
