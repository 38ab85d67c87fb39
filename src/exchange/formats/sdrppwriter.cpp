#include "bookmarkwriter.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace exchange {

namespace {

// The file as SDR++ indents it, around its bookmarks.
constexpr std::string_view kHead = "{\n    \"bookmarks\": {\n";
constexpr std::string_view kTail = "\n    }\n}\n";

// The frequency as a JSON number of Qt's: a whole number of hertz as an integer, with all its digits.
QJsonValue frequency(double hertz)
{
    if (hertz == std::trunc(hertz))
        return QJsonValue(qint64(hertz)); // within range: below 2^63
    return QJsonValue(hertz);
}

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}, written as the
// records come, each bookmark a document of its own written by Qt into the file's frame. The name is the
// key, so names are made unique, in the list's order.
class SdrppWriter : public BookmarkWriter {
public:
    explicit SdrppWriter(const QString& path) : BookmarkWriter(Format::Sdrpp), m_out(path)
    {
        m_out.write(kHead.substr(0, kHead.size() - 1));
    }

    WriteReport finish() override
    {
        m_out.write(m_report.records ? kTail : std::string_view("}\n}\n"));
        m_out.finish();
        return m_report;
    }

private:
    void write(const Record& r, bool& renamed) override
    {
        QJsonObject bookmark;
        bookmark.insert(QLatin1String("bandwidth"), bandwidthFor(r.mode));
        bookmark.insert(QLatin1String("frequency"), frequency(*r.freqRx));
        bookmark.insert(QLatin1String("mode"), sdrppMode(r.mode));
        QJsonObject bookmarks;
        bookmarks.insert(m_names.take(exportedName(Format::Sdrpp, r, &renamed)), bookmark);
        QJsonObject file;
        file.insert(QLatin1String("bookmarks"), bookmarks);
        const QByteArray json = QJsonDocument(file).toJson(QJsonDocument::Indented);
        // Only the bookmark, without the frame around it.
        const std::string_view text(json.constData(), size_t(json.size()));
        m_out.write(std::string_view(m_report.records ? ",\n" : "\n"));
        m_out.write(text.substr(kHead.size(), text.size() - kHead.size() - kTail.size()));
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
