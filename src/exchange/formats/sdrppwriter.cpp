#include "bookmarkwriter.h"
#include "csvfield.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>

namespace exchange {

namespace {

// A JSON string as Qt writes it: the text of a one-string array, without the brackets.
void writeJsonString(FileSink& out, const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.write(std::string_view(json.constData() + 1, size_t(json.size() - 2)));
}

void writeInteger(FileSink& out, int value)
{
    char digits[16];
    out.write(
        std::string_view(digits, size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
}

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}, indented as SDR++
// writes it, written as the records come. The name is the key, so names are made unique, in the list's
// order.
class SdrppWriter : public BookmarkWriter {
public:
    explicit SdrppWriter(const QString& path) : BookmarkWriter(Format::Sdrpp), m_out(path)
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
    void write(const Record& r, bool& renamed) override
    {
        m_out.write(std::string_view(m_report.records ? ",\n        " : "\n        "));
        writeJsonString(m_out, m_names.take(exportedName(Format::Sdrpp, r, &renamed)));
        m_out.write(std::string_view(": {\n            \"bandwidth\": "));
        writeInteger(m_out, bandwidthFor(r.mode));
        m_out.write(std::string_view(",\n            \"frequency\": "));
        writeCsvNumber(m_out, *r.freqRx);
        m_out.write(std::string_view(",\n            \"mode\": "));
        writeInteger(m_out, sdrppMode(r.mode));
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
