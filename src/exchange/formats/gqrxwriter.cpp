#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace exchange {

namespace {

// Puts `head` in front of the file's bytes: they are moved back from the end, a large piece at a time, so
// the file needs no room beside it and no second file that a kill could leave behind.
void insertAtStart(const QString& path, std::string_view head)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw WriteFailure(errno);
    const auto fail = [fd](int error) {
        ::close(fd);
        throw WriteFailure(error ? error : EIO);
    };
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0)
        fail(errno);
    const auto shift = off_t(head.size());
    std::string buffer(size_t(1) << 20, '\0');
    for (off_t end = size; end > 0;) {
        const off_t from = std::max<off_t>(0, end - off_t(buffer.size()));
        const auto length = size_t(end - from);
        if (::pread(fd, buffer.data(), length, from) != ssize_t(length))
            fail(errno);
        if (::pwrite(fd, buffer.data(), length, from + shift) != ssize_t(length))
            fail(errno);
        end = from;
    }
    if (::pwrite(fd, head.data(), head.size(), 0) != ssize_t(head.size()))
        fail(errno);
    if (::close(fd) != 0)
        throw WriteFailure(errno);
}

// Gqrx's bookmarks.csv: the tags with their colours, an empty line, then one bookmark a line with five
// ';'-separated fields. The format has no escaping: a ';' or a line break in a name or a tag would break
// the file, so they are replaced. The service (sl) holds the tags, separated by commas as Gqrx's own
// field is («70cm, DMR» is the tags 70cm and DMR); each tag is listed once in the tag section. The tags
// come first but are known only at the end: the bookmarks are written as they come, and the tag section
// is put in front of them at the end.
class GqrxWriter : public ListWriter {
public:
    explicit GqrxWriter(const QString& path) : ListWriter(Format::Gqrx), m_path(path), m_out(path)
    {
        m_out.write(std::string_view(
            "\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"));
    }

    WriteReport finish() override
    {
        m_out.finish();
        QString head = QStringLiteral("# Tag name          ;  color\n");
        int n = 0;
        for (const QString& tag : m_tags)
            head += QStringLiteral("%1; %2\n").arg(tag, -20).arg(colour(n++));
        const QByteArray bytes = head.toUtf8();
        insertAtStart(m_path, std::string_view(bytes.constData(), size_t(bytes.size())));
        return m_report;
    }

private:
    // The tag field, a NUL, then the line. The fields are padded as Gqrx pads them, in characters
    // (UTF-16 units, as Qt counts them), with the digits and the text put together without QString::arg.
    void formatRecord(const BookmarkSource& r, bool& renamed, std::string& text) override
    {
        thread_local std::string field;
        const size_t tagsAt = text.size();
        appendGqrxTags(r.sl, &renamed, text);
        const size_t tagsLength = text.size() - tagsAt;
        text.push_back('\0');
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, qint64(std::llround(r.freqRx))).ptr;
        const auto length = size_t(end - digits);
        if (length < 12)
            text.append(12 - length, ' ');
        text.append(digits, length);
        text.append("; ");
        field.clear();
        appendExportedName(Format::Gqrx, r.name(), &renamed, field);
        appendPadded(text, field, 24);
        text.append("; ");
        appendPadded(text, gqrxMode(r.mode), 20);
        text.append("; ");
        const auto bandwidth = std::to_chars(digits, digits + sizeof digits, bandwidthFor(r.mode)).ptr;
        const auto bandwidthLength = size_t(bandwidth - digits);
        if (bandwidthLength < 10)
            text.append(10 - bandwidthLength, ' ');
        text.append(digits, bandwidthLength);
        text.append("; ");
        text.append(text, tagsAt, tagsLength);
        text.push_back('\n');
    }

    // Padded in UTF-16 units, as Qt counts characters.
    static void appendPadded(std::string& text, std::string_view field, qsizetype width)
    {
        text.append(field);
        if (const qsizetype units = utf8::utf16Length(field); units < width)
            text.append(size_t(width - units), ' ');
    }

    void writePiece(std::string_view piece) override
    {
        const size_t end = piece.find('\0');
        if (end > 0 && m_lastTags != piece.substr(0, end)) {
            m_lastTags.assign(piece.substr(0, end));
            for (const QString& tag :
                 QString::fromUtf8(piece.data(), qsizetype(end)).split(QLatin1Char(','))) {
                if (!m_tagSet.contains(tag)) {
                    m_tagSet.insert(tag);
                    m_tags << tag;
                }
            }
        }
        m_out.write(piece.substr(end + 1));
    }

    static QString colour(int n)
    {
        static const char* const kColours[] = {"#ff0000", "#00a000", "#0000ff", "#c08000",
                                               "#a000a0", "#008080", "#808080", "#ff8000"};
        return QString::fromLatin1(kColours[n % int(std::size(kColours))]);
    }
    QString m_path;
    FileSink m_out;
    std::string m_lastTags; // the tag field of the bookmark before, whose tags are listed already
    QStringList m_tags;     // in the order first used
    QSet<QString> m_tagSet;
};

} // namespace

std::unique_ptr<Writer> makeGqrxWriter(const QString& path)
{
    return std::make_unique<GqrxWriter>(path);
}

} // namespace exchange
