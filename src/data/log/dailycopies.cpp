#include "dailycopies.h"

#include "backup.h"
#include "dberror.h"
#include "files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace data {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

QString DailyCopies::copyPath(const QString& log, const QDate& day)
{
    return QFileInfo(log).absoluteFilePath() + QLatin1Char('.') + day.toString(kDayFormat) +
           QStringLiteral(".bak");
}

QStringList DailyCopies::copies(const QString& log)
{
    const QFileInfo info(log);
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                  QStringLiteral("\\.(\\d{4}-\\d{2}-\\d{2})\\.bak$"));
    QList<std::pair<QDate, QString>> found;
    const QDir folder = info.absoluteDir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(entry);
        const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), kDayFormat) : QDate();
        if (day.isValid())
            found.append({day, folder.absoluteFilePath(entry)});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& f : found)
        paths << f.second;
    return paths;
}

DailyCopies::Outcome DailyCopies::beforeFirstWrite(const QString& log, const QDate& today,
                                                   const DailyCopySettings& settings)
{
    if (log == m_log && today == m_day)
        return {};
    // Whatever comes of it, once a day: a copy that failed is not tried again on every save.
    m_log = log;
    m_day = today;
    const QString path = copyPath(log, today);
    if (!settings.enabled || QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return {};
    const QFileInfo info(log);
    if (info.size() > settings.sizeLimit)
        return {Outcome::TooLarge, path,
                QStringLiteral("Журнал %1 больше %2 МБ, и ежедневная копия рядом с ним не сделана. "
                               "Сделайте копию командой «Резервная копия…» в меню «Файл».")
                    .arg(info.fileName(), QString::number(settings.sizeLimit >> 20))};
    try {
        LogBackup backup(log, path);
        backup.setDailyCopy();
        backup.setStepPages(-1); // the writer waits for the copy anyway
        backup.run();
    } catch (const DbError& e) {
        return {
            Outcome::Failed, path,
            QStringLiteral("Ежедневная копия журнала %1 не сделана: %2").arg(info.fileName(), e.message())};
    }
    const QStringList all = copies(log);
    for (qsizetype i = std::max(settings.kept, 1); i < all.size(); ++i)
        QFile::remove(all[i]);
    return {Outcome::Made, path, {}};
}

} // namespace data
