#include "bookmarkwriter.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <QSet>
#include <cmath>

namespace exchange {

namespace {

// Gqrx's bookmarks.csv: the tags with their colours, an empty line, then one bookmark a line with five
// ';'-separated fields. The format has no escaping: a ';' or a line break in a name or a tag would break
// the file, so they are replaced. The service (sl) holds the tags, separated by commas as Gqrx's own
// field is («70cm, DMR» is the tags 70cm and DMR); each tag is listed once in the tag section, in the
// order the bookmarks first use it. The fields are padded as Gqrx pads them, in characters (UTF-16
// units, as Qt counts them).
class GqrxWriter : public BookmarkWriter {
public:
    GqrxWriter(const QString& path, const QStringList& services) : BookmarkWriter(Format::Gqrx), m_out(path)
    {
        QStringList tags;
        QSet<QString> listed;
        bool renamed = false; // counted with each bookmark
        for (const QString& service : services) {
            for (const QString& tag : gqrxTags(service, &renamed)) {
                if (!listed.contains(tag)) {
                    listed.insert(tag);
                    tags << tag;
                }
            }
        }
        QString head = QStringLiteral("# Tag name          ;  color\n");
        for (qsizetype n = 0; n < tags.size(); ++n)
            head += tags[n].leftJustified(20) + QStringLiteral("; ") + colour(n) + QLatin1Char('\n');
        head += QStringLiteral(
            "\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n");
        m_out.write(head);
    }

    WriteReport finish() override
    {
        m_out.finish();
        return m_report;
    }

private:
    void write(const Record& r, bool& renamed) override
    {
        m_line.truncate(0); // keeps its room
        m_line += QString::number(std::llround(*r.freqRx)).rightJustified(12);
        m_line += QStringLiteral("; ");
        m_line += exportedName(Format::Gqrx, r, &renamed).leftJustified(24);
        m_line += QStringLiteral("; ");
        m_line += gqrxMode(r.mode).leftJustified(20);
        m_line += QStringLiteral("; ");
        m_line += QString::number(bandwidthFor(r.mode)).rightJustified(10);
        m_line += QStringLiteral("; ");
        m_line += gqrxTags(r.sl, &renamed).join(QLatin1Char(','));
        m_line += QLatin1Char('\n');
        m_out.write(m_line);
    }

    static QString colour(qsizetype n)
    {
        static const char* const kColours[] = {"#ff0000", "#00a000", "#0000ff", "#c08000",
                                               "#a000a0", "#008080", "#808080", "#ff8000"};
        return QString::fromLatin1(kColours[n % qsizetype(std::size(kColours))]);
    }

    FileSink m_out;
    QString m_line;
};

} // namespace

std::unique_ptr<Writer> makeGqrxWriter(const QString& path, const QStringList& services)
{
    return std::make_unique<GqrxWriter>(path, services);
}

} // namespace exchange
