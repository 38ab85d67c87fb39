#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

namespace exchange {

namespace {

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void writeJsonString(FileSink& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out.write('"');
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.write('\\');
            out.write(c);
        } else if (u < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
            out.write(std::string_view(escaped, sizeof escaped));
        } else {
            out.write(c);
        }
    }
    out.write('"');
}

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}, written as the
// records come. The name is the key, so names are made unique.
class SdrppWriter : public ListWriter {
public:
    explicit SdrppWriter(const QString& path) : m_out(path) { m_out.write(std::string_view("{\n    \"bookmarks\": {")); }

    WriteReport finish() override
    {
        m_out.write(std::string_view(m_report.records ? "\n    }\n}\n" : "}\n}\n"));
        m_out.finish();
        return m_report;
    }

private:
    void write(const Record& r, bool& renamed) override
    {
        m_out.write(std::string_view(m_report.records ? ",\n        " : "\n        "));
        writeJsonString(m_out, m_names.take(exportedName(Format::Sdrpp, r, &renamed)));
        m_out.write(std::string_view(": {\n            \"bandwidth\": "));
        m_out.write(std::to_string(bandwidthFor(r.mode)));
        m_out.write(std::string_view(",\n            \"frequency\": "));
        writeCsvNumber(m_out, *r.freqRx);
        m_out.write(std::string_view(",\n            \"mode\": "));
        m_out.write(std::to_string(sdrppMode(r.mode)));
        m_out.write(std::string_view("\n        }"));
    }

    FileSink m_out;
    UniqueNames m_names;
};

} // namespace

std::unique_ptr<Writer> makeSdrppWriter(const QString& path)
{
    return std::make_unique<SdrppWriter>(path);
}

} // namespace exchange
