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
// units, as Qt counts them). A tag's colour, a bookmark's bandwidth and modulation are those kept from a
// Gqrx file, else one of a few and the modulation's.
class GqrxWriter : public BookmarkWriter {
public:
    GqrxWriter(const QString& path, const QStringList& services, const QHash<QString, QString>& tagColours)
        : BookmarkWriter(Format::Gqrx), m_out(path)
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
            head += tags[n].leftJustified(20) + QStringLiteral("; ") + tagColours.value(tags[n], colour(n)) +
                    QLatin1Char('\n');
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
        // A bookmark its Gqrx file left unnamed stays so while the record has nothing to name it by.
        const bool unnamed = hasKept(r, QStringLiteral("Name")) && r.pr.trimmed().isEmpty() &&
                             r.call.trimmed().isEmpty() && r.qth.trimmed().isEmpty();
        m_line += (unnamed ? QString() : exportedName(Format::Gqrx, r, &renamed)).leftJustified(24);
        m_line += QStringLiteral("; ");
        // The file's own modulation while the record's is still the one it stands for.
        const QString modulation = keptValue(r, QStringLiteral("Modulation"));
        m_line += (!modulation.isEmpty() && modeFromGqrx(modulation).compare(r.mode, Qt::CaseInsensitive) == 0
                       ? modulation
                       : gqrxMode(r.mode))
                      .leftJustified(20);
        m_line += QStringLiteral("; ");
        m_line += keptValue(r, QStringLiteral("Bandwidth"), QString::number(bandwidthFor(r.mode)))
                      .rightJustified(10);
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

std::unique_ptr<Writer> makeGqrxWriter(const QString& path, const QStringList& services,
                                       const QHash<QString, QString>& tagColours)
{
    return std::make_unique<GqrxWriter>(path, services, tagColours);
}

} // namespace exchange
