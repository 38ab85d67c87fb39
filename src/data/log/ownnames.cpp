/*
 * Tells whether a file may be written under a given name, or returns the message that refuses it.
 * Names the database engine uses beside a log are tested first, then those of the daily copies and
 * their record. A name is refused only when the log it would belong to lies in the same folder, so
 * the same name elsewhere is free.
 */
#include "ownnames.h"

#include "dailycopies.h"
#include "files.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace data {

namespace {

bool isLogThere(const QString& path)
{
    // Any regular file counts as a log; its content is not looked at.
    return pathKind(path) == PathKind::Regular;
}

} // namespace

// An empty result means the name may be used.
QString ownNameRefusal(const QString& target, bool sideFilesOnly)
{
    const QFileInfo info(target);
    const QString path = info.absoluteFilePath();
    const QString name = info.fileName();
    struct Side {
        const char* suffix;
        const char* what;
    };
    for (const Side& side :
         {Side{"-journal", "файл отката"}, Side{"-wal", "файл WAL"}, Side{"-shm", "индекс файла WAL"}}) {
        const QString suffix = QLatin1String(side.suffix);
        // For log.mdb-wal the last 4 characters are cut and log.mdb is looked for. The size test
        // passes over a file named just -wal, which has no log name in front.
        if (name.size() > suffix.size() && name.endsWith(suffix) && isLogThere(path.chopped(suffix.size())))
            return QStringLiteral(
                       "Под именем %1 в папке %2 программа ничего не записывает: так называется %3 "
                       "журнала %4, который лежит там же, и движок базы данных принял бы "
                       "записанное за часть этого журнала (применил бы его к журналу или удалил). "
                       "Выберите другое имя.")
                .arg(name, nativeFolder(path), QString::fromUtf8(side.what), name.chopped(suffix.size()));
    }
    if (sideFilesOnly)
        return {};
    // The first group is greedy, so only the last day is split off:
    // log.mdb.2026-12-24.bak.2026-12-25.bak belongs to log.mdb.2026-12-24.bak.
    static const QRegularExpression copy(QStringLiteral("^(.+)\\.(\\d{4}-\\d{2}-\\d{2})\\.bak$"));
    const QRegularExpressionMatch m = copy.match(name);
    if (m.hasMatch()) {
        const QString log = info.absolutePath() + QLatin1Char('/') + m.captured(1);
        const QDate day = QDate::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd"));
        // The pattern lets 2026-02-30 through, and the validity test drops it. Building the name
        // again with copyPath() ties the refusal to the form really used, so a change there needs
        // the pattern changed too.
        if (day.isValid() && DailyCopies::copyPath(log, day) == path && isLogThere(log))
            return QStringLiteral("Под именем %1 в папке %2 программа ничего не записывает: так называется "
                                  "ежедневная копия журнала %3, который лежит там же, и копии сверх "
                                  "хранимого числа программа удаляет. Выберите другое имя.")
                .arg(name, nativeFolder(path), m.captured(1));
    }
    // The copies' record, .log.mdb.copies: the rotation reads it to know which copies it made.
    static const QRegularExpression record(QStringLiteral("^\\.(.+)\\.copies$"));
    if (const QRegularExpressionMatch r = record.match(name); r.hasMatch()) {
        const QString log = info.absolutePath() + QLatin1Char('/') + r.captured(1);
        if (DailyCopies::recordPath(log) == path && isLogThere(log))
            return QStringLiteral(
                       "Под именем %1 в папке %2 программа ничего не записывает: так называется "
                       "список ежедневных копий журнала %3, который лежит там же. Выберите другое имя.")
                .arg(name, nativeFolder(path), r.captured(1));
    }
    return {};
}

} // namespace data
