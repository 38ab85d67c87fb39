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

// How long a step waits for a writer's lock on the source before the copy gives up (milliseconds).
constexpr int kLockWait = 30000;
constexpr int kLockRetry = 20;
// A log written more often than it can be copied between two writes: after that many fresh starts, the
// rest is copied in one step, the writers waiting for it.
constexpr int kStartsOver = 3;

QString existsMessage(const QString& target)
{
    return QStringLiteral("Файл %1 уже есть в папке %2: резервная копия не записывается поверх него. "
                          "Выберите другое имя.")
        .arg(QFileInfo(target).fileName(), nativeFolder(target));
}

} // namespace

LogBackup::LogBackup(const QString& source, const QString& target)
    : m_source(QFileInfo(source).absoluteFilePath()), m_target(QFileInfo(target).absoluteFilePath())
{
}

LogBackup::Result LogBackup::run(const std::function<void(qint64 done, qint64 total)>& progress)
{
    if (const QString refusal = ownNameRefusal(m_target, m_dailyCopy); !refusal.isEmpty())
        throw DbError(refusal);
    if (QFileInfo(m_target).exists() || QFileInfo(m_target).isSymLink())
        throw DbError(existsMessage(m_target));
    Connection source;
    source.setConnectionString(connectionStringFor(m_source));
    source.setReadOnly(true);
    source.open();
    // Pages read through the memory map, without a system call each.
    exec(source.handle(), QStringLiteral("PRAGMA mmap_size = 1099511627776"));

    TemporaryFile file(m_target, QStringLiteral(".tmp"));
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file.path()).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    DbHandle target(raw);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(raw, rc);
    // Nothing to roll back into: a copy that fails is thrown away, and the whole is synced at the end.
    exec(target.get(), QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"));

    std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
        sqlite3_backup_init(target.get(), "main", source.handle(), "main"));
    if (!backup)
        throw DbError::fromEngine(target.get(), sqlite3_errcode(target.get()));
    int waited = 0;
    int startsOver = 0;
    qint64 before = 0;
    for (;;) {
        if (m_cancelled)
            return Result::Cancelled;
        const int step = sqlite3_backup_step(backup.get(), startsOver < kStartsOver ? m_stepPages : -1);
        if (step == SQLITE_BUSY || step == SQLITE_LOCKED) {
            // A writer holds the source for a moment (a save committing).
            if (waited >= kLockWait)
                throw DbError::fromEngine(source.handle(), step);
            QThread::msleep(kLockRetry);
            waited += kLockRetry;
            continue;
        }
        waited = 0;
        if (step != SQLITE_OK && step != SQLITE_DONE) {
            backup.reset();
            throw DbError::fromEngine(target.get(), step);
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
    const int finished = sqlite3_backup_finish(backup.release());
    if (finished != SQLITE_OK)
        throw DbError::fromEngine(target.get(), finished);
    target.reset();
    if (m_cancelled)
        return Result::Cancelled;
    if (!file.moveTo(m_target)) {
        if (errno == EEXIST)
            throw DbError(existsMessage(m_target));
        throw DbError(QStringLiteral("Не удалось записать резервную копию %1 в папку %2: %3.")
                          .arg(QFileInfo(m_target).fileName(), nativeFolder(m_target), errnoText()));
    }
    return Result::Done;
}

} // namespace data
