#include "backup.h"

#include "connection.h"
#include "dberror.h"
#include "files.h"
#include "ownnames.h"
#include "sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <memory>
#include <sqlite3.h>

namespace data {

namespace {

struct BackupFinisher {
    void operator()(sqlite3_backup* b) const noexcept { sqlite3_backup_finish(b); }
};

// A lock held by another program is waited for in turns this long, so that a cancel or a hurry is seen.
constexpr int kLockRetry = 20;
// A log written more often than it can be copied between two writes: after that many fresh starts, the
// rest is copied in one step, the writers waiting for it.
constexpr int kStartsOver = 3;
// Each page is read once and written once: a small cache on either side is all the copy needs, and the
// memory of the process stays as it was whatever the size of the log.
const QString kSmallCache = QStringLiteral("PRAGMA cache_size = -128");

QString existsMessage(const QString& target)
{
    return QStringLiteral("Файл %1 уже есть в папке %2: резервная копия не записывается поверх него. "
                          "Выберите другое имя.")
        .arg(QFileInfo(target).fileName(), nativeFolder(target));
}

QString writeFailure(const QString& target, int error)
{
    return QStringLiteral("Не удалось записать копию %1 в папку %2: %3.")
        .arg(QFileInfo(target).fileName(), nativeFolder(target), errnoText(error));
}

DbError lockedFailure(const QString& source)
{
    return DbError(QStringLiteral("Журнал %1 занят другой программой, и копия не дождалась, пока он "
                                  "освободится. Повторите копию, когда та программа закончит работу с ним.")
                       .arg(QFileInfo(source).fileName()),
                   {}, SQLITE_BUSY);
}

bool isLocked(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// A step or the finish that failed: writing the copy in the words for the disk (full, over the size a
// file may have), which are not the engine's «изменения не записаны» about the log; the rest as the
// engine says it.
// `osError` is errno as the step left it: the engine keeps the system's error only from the finish on.
DbError stepFailure(sqlite3* target, int rc, const QString& targetPath, int osError)
{
    int error = 0;
    if ((rc & 0xff) == SQLITE_FULL)
        error = ENOSPC;
    else if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE)
        error = sqlite3_system_errno(target) ? sqlite3_system_errno(target) : osError ? osError : EIO;
    if (error)
        return DbError(writeFailure(targetPath, error), {}, rc);
    return DbError::fromEngine(target, rc);
}

} // namespace

LogBackup::LogBackup(const QString& source, const QString& target)
    : m_source(QFileInfo(source).absoluteFilePath()), m_target(QFileInfo(target).absoluteFilePath())
{
}

LogBackup::~LogBackup() = default;

void LogBackup::hurry(QDeadlineTimer deadline)
{
    m_deadline = deadline.deadline();
    m_hurried = true;
}

bool LogBackup::lockWaitOver(int waited) const
{
    if (m_hurried) {
        QDeadlineTimer deadline;
        deadline.setDeadline(m_deadline);
        return deadline.hasExpired();
    }
    return m_lockWait >= 0 && waited >= m_lockWait;
}

LogBackup::Result LogBackup::run(const std::function<void(qint64 done, qint64 total)>& progress)
{
    if (const QString refusal = ownNameRefusal(m_target); !refusal.isEmpty())
        throw DbError(refusal);
    if (QFileInfo(m_target).exists() || QFileInfo(m_target).isSymLink())
        throw DbError(existsMessage(m_target));
    const std::unique_ptr<TemporaryFile> file = copy(progress);
    if (!file)
        return Result::Cancelled;
    if (!file->moveTo(m_target)) {
        if (errno == EEXIST)
            throw DbError(existsMessage(m_target));
        throw DbError(QStringLiteral("Не удалось записать резервную копию %1 в папку %2: %3.")
                          .arg(QFileInfo(m_target).fileName(), nativeFolder(m_target), errnoText()));
    }
    return Result::Done;
}

std::unique_ptr<TemporaryFile> LogBackup::copy(const std::function<void(qint64 done, qint64 total)>& progress)
{
    Connection source;
    source.setConnectionString(connectionStringFor(m_source));
    source.setReadOnly(true);
    source.setReadThroughWal(true);
    // Every wait for a lock is made here, in turns, where a cancel or a hurry is seen.
    source.setBusyTimeout(0);
    for (int waited = 0;; waited += kLockRetry) {
        if (m_cancelled)
            return {};
        try {
            source.open();
            break;
        } catch (const DbError& e) {
            if (!isLocked(e.code()))
                throw;
            if (lockWaitOver(waited))
                throw lockedFailure(m_source);
        }
        QThread::msleep(kLockRetry);
    }
    exec(source.handle(), kSmallCache);

    auto file = std::make_unique<TemporaryFile>(m_target, QStringLiteral(".tmp"));
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file->path()).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    DbHandle target(raw);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(raw, rc);
    sqlite3_extended_result_codes(raw, 1);
    // Nothing to roll back into: a copy that fails is thrown away, and the whole is synced at the end.
    exec(target.get(), QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; ") + kSmallCache);

    std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
        sqlite3_backup_init(target.get(), "main", source.handle(), "main"));
    if (!backup)
        throw DbError::fromEngine(target.get(), sqlite3_errcode(target.get()));
    int waited = 0;
    int startsOver = 0;
    qint64 before = 0;
    for (;;) {
        if (m_cancelled)
            return {};
        const bool whole = m_hurried || startsOver >= kStartsOver;
        errno = 0;
        const int step = sqlite3_backup_step(backup.get(), whole ? -1 : m_stepPages);
        const int osError = errno;
        if (isLocked(step)) {
            // Another program holds the log (a save committing, or a lock kept for longer).
            if (lockWaitOver(waited))
                throw lockedFailure(m_source);
            QThread::msleep(kLockRetry);
            waited += kLockRetry;
            continue;
        }
        waited = 0;
        if (step != SQLITE_OK && step != SQLITE_DONE) {
            const DbError failure = stepFailure(target.get(), step, m_target, osError);
            backup.reset();
            throw failure;
        }
        const qint64 total = sqlite3_backup_pagecount(backup.get());
        const qint64 done = total - sqlite3_backup_remaining(backup.get());
        // A step that started over copies no more than the one before it did.
        if (done <= before)
            ++startsOver;
        before = done;
        if (progress)
            progress(done, total);
        if (step == SQLITE_DONE)
            break;
    }
    errno = 0;
    const int finished = sqlite3_backup_finish(backup.release());
    if (finished != SQLITE_OK)
        throw stepFailure(target.get(), finished, m_target, errno);
    target.reset();
    if (m_cancelled)
        return {};
    syncPath(file->path());
    return file;
}

} // namespace data
