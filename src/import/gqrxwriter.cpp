#include "files.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"
#include "toolerror.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace exchange {

using logtool::ToolError;

namespace {

// Gqrx's bookmarks.csv: the tags with their colours, an empty line, then one bookmark a line with five
// ';'-separated fields. The format has no escaping: a ';' or a line break in a name and a ',' in a tag
// would break the file, so they are replaced. The service (sl) is the tag. The tags come first but are
// known only at the end: the bookmarks go to a temporary file beside the list as they come, and follow
// the tags into the list at the end.
class GqrxWriter : public ListWriter {
public:
    explicit GqrxWriter(const QString& path)
        : m_path(path), m_spill(path, QStringLiteral(".lines")), m_lines(m_spill.path())
    {
    }

    WriteReport finish() override
    {
        m_lines.finish();
        FileSink out(m_path);
        out.write(QStringLiteral("# Tag name          ;  color\n"));
        int n = 0;
        for (const QString& tag : m_tags)
            out.write(QStringLiteral("%1; %2\n").arg(tag, -20).arg(colour(n++)));
        out.write(QStringLiteral(
            "\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"));
        QFile lines(m_spill.path());
        if (!lines.open(QIODevice::ReadOnly))
            throw ToolError(QStringLiteral("Не удалось прочитать временный файл %1: %2.")
                                .arg(m_spill.path(), lines.errorString()));
        for (QByteArray chunk; !(chunk = lines.read(qint64(1) << 20)).isEmpty();)
            out.write(std::string_view(chunk.constData(), size_t(chunk.size())));
        if (lines.error() != QFileDevice::NoError)
            throw ToolError(QStringLiteral("Не удалось прочитать временный файл %1: %2.")
                                .arg(m_spill.path(), lines.errorString()));
        out.finish();
        return m_report;
    }

private:
    // The tag, a NUL, then the line.
    void formatRecord(const Record& r, bool& renamed, std::string& text) override
    {
        const QString tag = gqrxTag(r.sl, &renamed);
        const QByteArray line = QStringLiteral("%1; %2; %3; %4; %5\n")
                                    .arg(qint64(std::llround(*r.freqRx)), 12)
                                    .arg(exportedName(Format::Gqrx, r, &renamed), -24)
                                    .arg(gqrxMode(r.mode), -20)
                                    .arg(bandwidthFor(r.mode), 10)
                                    .arg(tag)
                                    .toUtf8();
        const QByteArray t = tag.toUtf8();
        text.append(t.constData(), size_t(t.size()));
        text.push_back('\0');
        text.append(line.constData(), size_t(line.size()));
    }

    void writePiece(std::string_view piece) override
    {
        const size_t end = piece.find('\0');
        if (end > 0) {
            const QString tag = QString::fromUtf8(piece.data(), qsizetype(end));
            if (!m_tagSet.contains(tag)) {
                m_tagSet.insert(tag);
                m_tags << tag;
            }
        }
        m_lines.write(piece.substr(end + 1));
    }

    static QString colour(int n)
    {
        static const char* const kColours[] = {"#ff0000", "#00a000", "#0000ff", "#c08000",
                                               "#a000a0", "#008080", "#808080", "#ff8000"};
        return QString::fromLatin1(kColours[n % int(std::size(kColours))]);
    }
    QString m_path;
    data::TemporaryFile m_spill;
    FileSink m_lines;
    QStringList m_tags; // in the order first used
    QSet<QString> m_tagSet;
};

} // namespace

std::unique_ptr<Writer> makeGqrxWriter(const QString& path)
{
    return std::make_unique<GqrxWriter>(path);
}

} // namespace exchange
