#include "exchangeerror.h"
#include "modes.h"
#include "readers.h"
#include "textinput.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace exchange {

namespace {

qint64 lineAt(std::string_view text, qsizetype offset)
{
    return 1 + std::count(text.begin(), text.begin() + std::min<size_t>(size_t(offset), text.size()), '\n');
}

// A number of the file as its text, whole numbers without a fraction.
QString numberText(const QJsonValue& value)
{
    return QString::number(value.toDouble(), 'g', 17);
}

void readBookmarks(const QJsonObject& bookmarks, const QString& list, const QJsonValue& shown,
                   const QString& fileName, const RecordSink& take)
{
    for (auto it = bookmarks.begin(); it != bookmarks.end(); ++it) {
        if (!it->isObject())
            continue; // the list's own settings, in the older layout
        const QJsonObject b = it->toObject();
        const QJsonValue frequency = b.value(QStringLiteral("frequency"));
        if (!frequency.isDouble())
            throw ExchangeError(fileName, 0,
                                QStringLiteral("у закладки «%1» нет частоты числом.").arg(it.key()));
        if (tooLongForValue(utf8Length(it.key())))
            refuseLongValue(utf8Length(it.key()), fileName, 0, QStringLiteral("название закладки"));
        Record r;
        r.freqRx = frequencyInHertz(
            frequency.toDouble(), 1, fileName, 0,
            QStringLiteral("частота закладки «%1»").arg(it.key().left(60)).toUtf8().constData());
        // SDR++ knows a bookmark by its exact name.
        r.pr = it.key();
        r.sl = list;
        if (const QJsonValue bandwidth = b.value(QStringLiteral("bandwidth")); bandwidth.isDouble())
            r.kept.emplace_back(QStringLiteral("bandwidth"), numberText(bandwidth));
        if (!list.isNull())
            r.kept.emplace_back(QStringLiteral("list"), list);
        if (shown.isBool())
            r.kept.emplace_back(QStringLiteral("showOnWaterfall"),
                                shown.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        const QJsonValue mode = b.value(QStringLiteral("mode"));
        if (mode.isDouble()) {
            r.mode = modeFromSdrpp(mode.toInt(-1));
            r.kept.emplace_back(QStringLiteral("mode"), numberText(mode));
        }
        take(r);
    }
}

} // namespace

// SDR++'s bookmarks: its export file ({"bookmarks": ...}) or its settings file, whose lists hold them
// under "bookmarks" or, in the older layout, directly. A list's name goes to the service (sl), a
// bookmark's name, exactly as it stands, to the owner (pr); the bandwidth, the list and whether SDR++ shows
// the list on its waterfall are kept.
void readSdrpp(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size())), &error);
    if (error.error != QJsonParseError::NoError)
        throw ExchangeError(fileName, lineAt(text, error.offset),
                            QStringLiteral("файл не читается как JSON: %1.").arg(error.errorString()));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("bookmarks")).isObject()) {
        readBookmarks(root.value(QStringLiteral("bookmarks")).toObject(), {}, {}, fileName, take);
    } else if (root.value(QStringLiteral("lists")).isObject()) {
        const QJsonObject lists = root.value(QStringLiteral("lists")).toObject();
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            const QJsonObject list = it->toObject();
            readBookmarks(list.value(QStringLiteral("bookmarks")).isObject()
                              ? list.value(QStringLiteral("bookmarks")).toObject()
                              : list,
                          it.key(), list.value(QStringLiteral("showOnWaterfall")), fileName, take);
        }
    } else {
        throw ExchangeError(fileName, 0,
                            QStringLiteral("это не закладки SDR++: в файле нет ни «bookmarks», ни «lists»."));
    }
}

} // namespace exchange
