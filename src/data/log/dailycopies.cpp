/*
 * Makes a dated copy of a log beside it and removes copies beyond the number kept. The work has
 * two halves: make() checks the settings, the log's size and the free room and copies into a
 * temporary file, then putInPlace() renames that file and prunes. beforeFirstWrite() runs both in
 * a row; a caller with its own DayCopy can run the first half ahead on another thread. Which copy
 * counts as newest comes from madeInOrder(), which merges the record with the names in the folder.
 * Requests from other threads reach the running backup through m_backup, under m_mutex.
 */
#include "dailycopies.h"

#include "backup.h"
#include "dberror.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace data {

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
// Checks digits only, so 2026-13-45 matches; madeInOrder() parses the text with kDayFormat to drop
// such names. The two must describe the same form.
const QString kDay = QStringLiteral("\\d{4}-\\d{2}-\\d{2}");

// The names of the copies there are in the log's folder, oldest made first.
QStringList madeInOrder(const QString& log)
{
    const QFileInfo info(log);
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                  QStringLiteral("\\.(") + kDay + QStringLiteral(")\\.bak$"));
    // Copies the record does not name go before the recorded ones, sorted by day. With 01-01,
    // 01-02 and 02-09 in the folder and a record of 02-09, 01-02, the result is 01-01, 02-09,
    // 01-02.
    QList<std::pair<QDate, QString>> unrecorded;
    QStringList there;
    const QDir folder = info.absoluteDir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(entry);
        const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), kDayFormat) : QDate();
        if (day.isValid()) {
            unrecorded.append({day, entry});
            there << entry;
        }
    }
    QStringList recorded;
    QFile record(DailyCopies::recordPath(log));
    if (pathKind(record.fileName()) == PathKind::Regular && record.open(QIODevice::ReadOnly)) {
        // At most 1 MiB is read. The empty piece after the last newline, a repeated name and a
        // name with no file are dropped here.
        for (const QByteArray& line : record.read(1 << 20).split('\n')) {
            const QString entry = QString::fromUtf8(line);
            if (there.contains(entry) && !recorded.contains(entry))
                recorded << entry;
        }
    }
    unrecorded.removeIf([&](const auto& u) { return recorded.contains(u.second); });
    std::sort(unrecorded.begin(), unrecorded.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList order;
    for (const auto& u : unrecorded)
        order << u.second;
    return order + recorded;
}

// The record written whole under a temporary name and renamed over the last one: a failure leaves the
// last one as it was.
bool writeRecord(const QString& log, const QStringList& names)
{
    try {
        const QString path = DailyCopies::recordPath(log);
        if (pathKind(path) != PathKind::Regular && pathKind(path) != PathKind::Missing)
            return false;
        TemporaryFile file(path, QStringLiteral(".tmp"));
        QFile out(file.path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray text = names.join(QLatin1Char('\n')).toUtf8() + '\n';
        // Checked and flushed before the rename, so that a full disk is noticed while the last
        // record still stands.
        if (out.write(text) != text.size() || !out.flush())
            return false;
        out.close();
        return file.moveTo(path, true);
    } catch (const DbError&) {
        return false;
    }
}

// What a killed copy of any day left: a copy under way holds the lock of its temporary.
void removeLeftovers(const QString& log)
{
    const QFileInfo info(log);
    const QRegularExpression name(QStringLiteral("^\\.") + QRegularExpression::escape(info.fileName()) +
                                  QStringLiteral("\\.") + kDay +
                                  QStringLiteral("\\.bak\\.[0-9a-f]{16}\\.tmp$"));
    const QDir folder = info.absoluteDir();
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.match(entry).hasMatch())
            removeAbandonedTemporary(folder.absoluteFilePath(entry));
    }
}

QString megabytes(qint64 bytes)
{
    // 1572864 bytes give 1.5, with the decimal sign of the default locale.
    return QLocale().toString(double(bytes) / 1048576.0, 'f', 1);
}

} // namespace

QString DailyCopies::copyPath(const QString& log, const QDate& day)
{
    return QFileInfo(log).absoluteFilePath() + QLatin1Char('.') + day.toString(kDayFormat) +
           QStringLiteral(".bak");
}

QString DailyCopies::recordPath(const QString& log)
{
    const QFileInfo info(log);
    return info.absoluteDir().absoluteFilePath(QLatin1Char('.') + info.fileName() +
                                               QStringLiteral(".copies"));
}

bool DailyCopies::isOwnName(const QString& path)
{
    // Judges the name alone: the disk is not looked at, and the day need not exist in the
    // calendar.
    static const QRegularExpression own(QStringLiteral("^(?:.+\\.") + kDay +
                                        QStringLiteral("\\.bak|\\..+\\.copies|\\..+\\.") + kDay +
                                        QStringLiteral("\\.bak\\.[0-9a-f]{16}\\.tmp)$"));
    return own.match(QFileInfo(path).fileName()).hasMatch();
}

QStringList DailyCopies::copies(const QString& log)
{
    const QDir folder = QFileInfo(log).absoluteDir();
    QStringList paths;
    const QStringList order = madeInOrder(log);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        paths << folder.absoluteFilePath(*it);
    return paths;
}

DailyCopies::Outcome DailyCopies::beforeFirstWrite(const QString& log, const QDate& today,
                                                   const DailyCopySettings& settings)
{
    // Only the last log asked about is remembered, by its path as given. Going from one log to
    // another and back passes this test again, and the copy found on the disk then ends the matter
    // in makeCopy().
    if (log == m_log && today == m_day)
        return {};
    // Whatever comes of it, once a day: a copy that failed is not tried again on every save.
    m_log = log;
    m_day = today;
    DayCopy copy(log, today, settings);
    copy.make();
    return copy.putInPlace();
}

DayCopy::DayCopy(const QString& log, const QDate& day, const DailyCopySettings& settings)
    : m_log(QFileInfo(log).absoluteFilePath()), m_day(day), m_settings(settings),
      m_stepPages(LogBackup::kDefaultStepPages)
{
}

// Defined here because the header only declares TemporaryFile, and the unique_ptr needs the whole
// type to delete it.
DayCopy::~DayCopy() = default;

void DayCopy::hurry(QDeadlineTimer deadline)
{
    // The request is stored as well as passed on: one that comes before makeCopy() has set
    // m_backup is picked up there. Holding the lock during the call also keeps the backup alive,
    // since makeCopy() clears m_backup under the same lock before the object goes.
    const std::lock_guard lock(m_mutex);
    m_hurried = true;
    m_deadline = deadline;
    if (m_backup)
        m_backup->hurry(deadline);
}

void DayCopy::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_backup)
        m_backup->cancel();
}

void DayCopy::make()
{
    // m_outcome and m_file are not guarded by the mutex, so putInPlace() may be called only after
    // make() has returned.
    m_outcome = makeCopy();
}

DailyCopies::Outcome DayCopy::makeCopy()
{
    // Done before the settings are looked at, so leftovers go even when daily copies are switched
    // off.
    removeLeftovers(m_log);
    const QString path = DailyCopies::copyPath(m_log, m_day);
    if (!m_settings.enabled)
        return {};
    const QFileInfo target(path);
    QStringList order = madeInOrder(m_log);
    // exists() follows a link and is false for a dangling one, hence the second test.
    if (target.exists() || target.isSymLink()) {
        // Today's, unless a copy was made after it: then it was named by a clock that ran ahead.
        m_replaces = target.isFile() && !target.isSymLink() && !order.isEmpty() &&
                     order.constLast() != target.fileName();
        // With an order ending in 12-25, 12-24 and today 12-25, the day's name is held by an
        // earlier copy and is replaced. If 12-25 is last, the day is done.
        if (!m_replaces)
            return {};
    }
    const QFileInfo info(m_log);
    const QFileInfo wal(m_log + QStringLiteral("-wal"));
    // Commits still in the -wal end up in the copy too. A page present in both files counts twice,
    // so the sum leans high.
    const qint64 size = info.size() + (wal.isFile() ? wal.size() : 0);
    if (size > m_settings.sizeLimit)
        return {Outcome::TooLarge, path,
                QStringLiteral("Журнал %1 больше %2 МБ, и ежедневная копия рядом с ним не сделана. "
                               "Сделайте копию командой «Резервная копия…» в меню «Файл».")
                    .arg(info.fileName(), QString::number(m_settings.sizeLimit >> 20))};
    QStorageInfo disk(info.absolutePath());
    disk.refresh();
    const qint64 free = disk.bytesAvailable();
    // A negative value means the free room is unknown, and the copy is then tried. A log of 50 MB
    // needs 54 MB free.
    if (free >= 0 && free < size + DailyCopies::kRoomForTheWrite)
        return {Outcome::NoRoom, path,
                QStringLiteral("Ежедневная копия журнала %1 не сделана: на диске в папке %2 свободно %3 МБ, "
                               "а копии нужно %4 МБ и ещё место для записи в сам журнал. Освободите место "
                               "на диске; копию можно сделать и на другой диск командой «Резервная копия…» в "
                               "меню «Файл».")
                    .arg(info.fileName(), nativeFolder(m_log), megabytes(free), megabytes(size))};

    LogBackup backup(m_log, path);
    backup.setStepPages(m_stepPages);
    // Before a write hurries it, the copy waits for another program's lock as long as it takes.
    backup.setLockWait(-1);
    {
        // The stored requests are read and m_backup is set under one lock, so a cancel() or
        // hurry() from another thread is either seen here or reaches the backup itself.
        const std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return {};
        if (m_hurried)
            backup.hurry(m_deadline);
        m_backup = &backup;
    }
    std::unique_ptr<TemporaryFile> file;
    QString failure;
    try {
        file = backup.copy([&](qint64, qint64) {
            // Asked again every millisecond, so a hurry or a cancel that comes during the hold is
            // noticed.
            while (m_afterStep && m_afterStep(backup.isHurried()) && !backup.isCancelled())
                QThread::msleep(1);
        });
    } catch (const DbError& e) {
        failure = e.message();
    }
    {
        // Reached after a failure too: the pointer must be cleared before `backup` goes out of
        // scope.
        const std::lock_guard lock(m_mutex);
        m_backup = nullptr;
    }
    if (!failure.isEmpty())
        return {Outcome::Failed, path,
                QStringLiteral("Ежедневная копия журнала %1 не сделана: %2").arg(info.fileName(), failure)};
    if (!file)
        return {};
    m_file = std::move(file);
    // Named in the record as the last made, before it has its name: the rename before the write is then
    // all there is to do. A name in the record with no file is passed over.
    order.removeAll(target.fileName());
    // A replaced copy's name moves from its old place to the end: 12-25, 12-24 becomes 12-24,
    // 12-25.
    writeRecord(m_log, order << target.fileName());
    return {Outcome::Made, path, {}};
}

DailyCopies::Outcome DayCopy::putInPlace()
{
    if (m_outcome.kind != Outcome::Made || !m_file)
        return m_outcome;
    // Refers into m_outcome, so it must not be used once m_outcome has been reset.
    const QString& path = m_outcome.path;
    // The file was written to disk when it was made; the write that follows makes the rename last.
    const bool renamed = m_replaces ? std::rename(QFile::encodeName(m_file->path()).constData(),
                                                  QFile::encodeName(path).constData()) == 0
                                    : renameNoReplace(m_file->path(), path);
    if (!renamed) {
        // Saved first, because removing the temporary may change errno.
        const int error = errno;
        m_file.reset();
        // Another program made the day's copy meanwhile.
        if (error == EEXIST)
            return m_outcome = {};
        return m_outcome = {
                   Outcome::Failed, path,
                   QStringLiteral("Ежедневная копия журнала %1 не сделана: не удалось дать ей имя %2 в "
                                  "папке %3: %4.")
                       .arg(QFileInfo(m_log).fileName(), QFileInfo(path).fileName(), nativeFolder(path),
                            errnoText(error))};
    }
    m_file->keep();
    m_file.reset();
    QStringList all = DailyCopies::copies(m_log);
    all.removeAll(path);
    // The list is newest first and without the new copy, which counts as one of those kept and
    // cannot be removed here. With 7 kept, indexes 0 to 5 stay and removal starts at 6; zero or
    // less is taken as 1.
    for (qsizetype i = std::max(m_settings.kept, 1) - 1; i < all.size(); ++i)
        QFile::remove(all[i]);
    // Handed out once: a second call finds an empty outcome and returns Nothing.
    const Outcome made = m_outcome;
    m_outcome = {};
    return made;
}

} // namespace data
