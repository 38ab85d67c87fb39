#include "exchangeerror.h"
#include "modes.h"
#include "names.h"
#include "readers.h"
#include "textinput.h"

#include <QHash>
#include <QStringList>

namespace exchange {

// Gqrx's bookmarks.csv: the tags section ends at the first empty line; every bookmark after it has
// five fields, padded with blanks. The name goes to the owner (pr), the tags (but "Untagged") to the
// service (sl); the bandwidth, the colours of the bookmark's tags and a name left empty are kept.
void readGqrx(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    bool inBookmarks = false;
    QHash<QString, QString> colours;
    forEachLine(text, [&](qint64 line, std::string_view raw) {
        const std::string_view t = trimmed(raw);
        if (!inBookmarks) {
            inBookmarks = t.empty();
            if (!t.empty() && !t.starts_with('#')) {
                const QStringList tag = fromUtf8(t).split(QLatin1Char(';'));
                if (tag.size() == 2)
                    colours.insert(tag[0].trimmed(), tag[1].trimmed());
            }
            return;
        }
        if (t.empty() || t.starts_with('#'))
            return;
        // No field of a line is longer than the line.
        if (tooLongForValue(qint64(raw.size())))
            refuseLongValue(qint64(raw.size()), fileName, line, QStringLiteral("строка"));
        const QStringList fields = fromUtf8(raw).split(QLatin1Char(';'));
        if (fields.size() != 5)
            throw ExchangeError(
                fileName, line,
                QStringLiteral("полей %1, а у закладки Gqrx их пять: частота; название; модуляция; "
                               "полоса; теги.")
                    .arg(fields.size()));
        Record r;
        r.line = line;
        const QByteArray frequency = fields[0].toUtf8();
        r.freqRx = parseFrequency(std::string_view(frequency.constData(), size_t(frequency.size())), 1,
                                  fileName, line, "частота");
        r.pr = fields[1].trimmed();
        r.mode = modeFromGqrx(fields[2]);
        r.sl = serviceFromGqrxTags(fields[4]);
        if (r.pr.isEmpty())
            r.kept.emplace_back(QStringLiteral("Name"), QString());
        r.kept.emplace_back(QStringLiteral("Modulation"), fields[2].trimmed());
        if (const QString bandwidth = fields[3].trimmed(); !bandwidth.isEmpty())
            r.kept.emplace_back(QStringLiteral("Bandwidth"), bandwidth);
        for (const QString& tag : fields[4].split(QLatin1Char(','))) {
            if (const auto c = colours.constFind(tag.trimmed()); c != colours.cend())
                r.kept.emplace_back(QStringLiteral("Colour ") + c.key(), c.value());
        }
        take(r);
    });
    if (!inBookmarks)
        throw ExchangeError(
            fileName, 0,
            QStringLiteral("нет пустой строки, которой в файле закладок Gqrx теги отделены от закладок."));
}

} // namespace exchange
