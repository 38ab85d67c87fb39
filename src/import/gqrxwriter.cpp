#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <QSet>
#include <QStringList>
#include <cmath>

namespace exchange {

namespace {

// Gqrx's bookmarks.csv: the tags with their colours, an empty line, then one bookmark a line with five
// ';'-separated fields. The format has no escaping: a ';' or a line break in a name or a tag would break
// the file, so they are replaced. The service (sl) holds the tags, separated by commas as Gqrx's own
// field is («70cm, DMR» is the tags 70cm and DMR); each tag is listed once in the tag section.
class GqrxWriter : public ListWriter {
public:
    explicit GqrxWriter(const QString& path) : ListWriter(Format::Gqrx), m_path(path) {}

    WriteReport finish() override
    {
        WriteReport report = startReport();
        QStringList tags;
        QSet<QString> listed;
        QStringList lines;
        for (const Record& r : m_records) {
            bool renamed = false;
            const QString name = replaceForbidden(bookmarkName(r), u";", QLatin1Char(','), &renamed);
            QStringList own;
            for (const QString& part : r.sl.split(QLatin1Char(','))) {
                const QString tag =
                    replaceForbidden(part.trimmed(), u";", QLatin1Char('/'), &renamed).trimmed();
                if (tag.isEmpty() || own.contains(tag))
                    continue;
                own << tag;
                if (!listed.contains(tag)) {
                    listed.insert(tag);
                    tags << tag;
                }
            }
            lines << QStringLiteral("%1; %2; %3; %4; %5")
                         .arg(qint64(std::llround(r.freqRx.value_or(0))), 12)
                         .arg(name, -24)
                         .arg(gqrxMode(r.mode), -20)
                         .arg(bandwidthFor(r.mode), 10)
                         .arg(own.join(QLatin1Char(',')));
            report.renamed += renamed;
            ++report.records;
        }
        FileSink out(m_path);
        out.write(QStringLiteral("# Tag name          ;  color\n"));
        int n = 0;
        for (const QString& tag : tags)
            out.write(QStringLiteral("%1; %2\n").arg(tag, -20).arg(colour(n++)));
        out.write(QStringLiteral(
            "\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"));
        for (const QString& line : lines)
            out.write(line + QLatin1Char('\n'));
        out.finish();
        return report;
    }

private:
    static QString colour(int n)
    {
        static const char* const kColours[] = {"#ff0000", "#00a000", "#0000ff", "#c08000",
                                               "#a000a0", "#008080", "#808080", "#ff8000"};
        return QString::fromLatin1(kColours[n % int(std::size(kColours))]);
    }
    QString m_path;
};

} // namespace

std::unique_ptr<Writer> makeGqrxWriter(const QString& path)
{
    return std::make_unique<GqrxWriter>(path);
}

} // namespace exchange
