#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace exchange {

namespace {

// SDR++'s frequency manager export: {"bookmarks": {name: {frequency, bandwidth, mode}}}. The name is the
// key, so names are made unique.
class SdrppWriter : public ListWriter {
public:
    explicit SdrppWriter(const QString& path) : ListWriter(Format::Sdrpp), m_path(path) {}

    WriteReport finish() override
    {
        WriteReport report = startReport();
        UniqueNames names;
        QJsonObject bookmarks;
        for (const Record& r : m_records) {
            bool renamed = false;
            const QString name =
                names.take(replaceForbidden(bookmarkName(r), {}, QLatin1Char(' '), &renamed));
            QJsonObject b;
            b.insert(QStringLiteral("frequency"), r.freqRx.value_or(0));
            b.insert(QStringLiteral("bandwidth"), double(bandwidthFor(r.mode)));
            b.insert(QStringLiteral("mode"), sdrppMode(r.mode));
            bookmarks.insert(name, b);
            report.renamed += renamed;
            ++report.records;
        }
        QJsonObject root;
        root.insert(QStringLiteral("bookmarks"), bookmarks);
        FileSink out(m_path);
        const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
        out.write(std::string_view(json.constData(), size_t(json.size())));
        out.finish();
        return report;
    }

private:
    QString m_path;
};

} // namespace

std::unique_ptr<Writer> makeSdrppWriter(const QString& path)
{
    return std::make_unique<SdrppWriter>(path);
}

} // namespace exchange
