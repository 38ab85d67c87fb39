#include "sidefilewatch.h"

#include "files.h"
#include "toolcommand.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <sqlite3.h>
#include <sys/stat.h>

namespace data {

namespace {

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString name(const QString& path)
{
    return QFileInfo(path).fileName();
}

bool exists(const QByteArray& path, struct stat* st)
{
    return ::lstat(path.constData(), st) == 0;
}

} // namespace

SideFileWatch::SideFileWatch(sqlite3* db, const QString& displayPath,
                             std::function<void(const QString&)> tell)
    : m_db(db), m_displayPath(displayPath), m_tell(std::move(tell))
{
    const char* filename = sqlite3_db_filename(db, "main");
    if (!filename || !*filename)
        return;
    m_journal = sqlite3_filename_journal(filename);
    m_wal = sqlite3_filename_wal(filename);
    m_shm = m_wal.chopped(4) + "-shm";
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &SideFileWatch::traced, this);
}

SideFileWatch::~SideFileWatch()
{
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int SideFileWatch::traced(unsigned type, void* self, void* statement, void*)
{
    auto* watch = static_cast<SideFileWatch*>(self);
    // The looks below must not change what a failed call left in errno for its caller's message.
    const int savedErrno = errno;
    const int state = sqlite3_txn_state(watch->m_db, "main");
    if (type == SQLITE_TRACE_STMT) {
        watch->m_startedWriting = state == SQLITE_TXN_WRITE;
        // Only a statement that will take the first lock makes the engine look beside the file.
        if (state == SQLITE_TXN_NONE)
            watch->look();
    } else if (type == SQLITE_TRACE_PROFILE && state == SQLITE_TXN_NONE &&
               (watch->m_startedWriting || !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement)))) {
        // A write of this connection that ended without a lock, and a journal still there: the write
        // failed half way, and the journal is the one it wrote.
        watch->noteOwnJournal();
    }
    errno = savedErrno;
    return 0;
}

void SideFileWatch::noteOwnJournal()
{
    struct stat st {};
    m_own = !m_journal.isEmpty() && exists(m_journal, &st) && S_ISREG(st.st_mode) && st.st_size > 0;
    m_ownDevice = m_own ? quint64(st.st_dev) : 0;
    m_ownInode = m_own ? quint64(st.st_ino) : 0;
}

void SideFileWatch::look()
{
    if (m_journal.isEmpty())
        return;
    struct stat st {};
    bool journal = exists(m_journal, &st) && (!S_ISREG(st.st_mode) || st.st_size > 0);
    if (!journal)
        m_own = false;
    else if (m_own && quint64(st.st_dev) == m_ownDevice && quint64(st.st_ino) == m_ownInode)
        journal = false; // this connection's own, for the engine to roll back
    const bool wal = exists(m_wal, &st);
    if (!journal && !wal)
        return;
    QString words;
    if (journal)
        words = setJournalAside();
    if (wal && !inWalMode()) {
        const QString more = setWalAside();
        words = words.isEmpty() || more.isEmpty() ? words + more : words + QStringLiteral("\n\n") + more;
    }
    if (!words.isEmpty() && m_tell)
        m_tell(words);
}

bool SideFileWatch::inWalMode() const
{
    // The header's read and write versions say WAL, as another program leaves a log it put in that mode:
    // its -wal is then its own and live.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return false;
    unsigned char versions[2] = {0, 0};
    return file->pMethods->xRead(file, versions, 2, 18) == SQLITE_OK && versions[0] == 2 && versions[1] == 2;
}

QString SideFileWatch::setJournalAside()
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return {};
    const QString journal = QFile::decodeName(m_journal);
    // Judged as the engine judges it, under a shared lock, which also keeps any other program from rolling
    // it back meanwhile: a writer that holds the reserved lock, or is committing, owns the journal.
    if (file->pMethods->xLock(file, SQLITE_LOCK_SHARED) != SQLITE_OK)
        return {};
    const auto unlock = qScopeGuard([file] { file->pMethods->xUnlock(file, SQLITE_LOCK_NONE); });
    int reserved = 0;
    if (file->pMethods->xCheckReservedLock(file, &reserved) != SQLITE_OK || reserved)
        return {};
    // Seen before the lock, it may be gone since: a writer that finished its commit removed it.
    const PathKind kind = pathKind(journal);
    if (kind == PathKind::Missing)
        return {};
    if (kind == PathKind::Regular) {
        // A journal whose header was never written (or was zeroed at a commit) is not rolled back.
        QFile j(journal);
        char first = 0;
        if (!j.open(QIODevice::ReadOnly) || j.read(&first, 1) != 1 || first == 0)
            return {};
    }
    const QString log = name(m_displayPath);
    const QString journalName = log + QStringLiteral("-journal");
    const QString folder = nativeFolder(m_displayPath);
    const QString aside = unusedName(journal + QStringLiteral(".not-applied-") + stamp());
    if (!renameNoReplace(journal, aside)) {
        if (errno == ENOENT)
            return {}; // set aside meanwhile by another program of ours that looked at the same time
        // Nothing of it may reach the log: the statement stops, and so does every one after it while the file
        // is there.
        sqlite3_interrupt(m_db);
        return QStringLiteral("Рядом с журналом наблюдений %1, пока он был открыт, появился файл отката %2 — "
                              "служебный файл незавершённой записи, которую эта программа не делала. Движок "
                              "базы данных отменил бы по нему записи журнала, но отложить его в сторону не "
                              "удалось (%3). Пока файл там, программа журнал не читает и не записывает: "
                              "уберите %2 из папки %4.")
            .arg(log, journalName, errnoText(), folder);
    }
    return QStringLiteral("Рядом с журналом наблюдений %1, пока он был открыт, появился файл отката %2 — "
                          "служебный файл незавершённой записи, которую эта программа не делала (его могли "
                          "принести программа синхронизации или копия файлов журнала). Движок базы данных "
                          "отменил бы по нему записи журнала, а файл от другого журнала заменил бы их "
                          "чужими. Программа его не применила и отложила в папке %3 под именем %4; журнал "
                          "наблюдений остался со своими записями. Если журнал записывала другая программа и "
                          "её прервали посреди записи (проверьте журнал командой «logdb check %5»), закройте "
                          "программу и верните файл на место под именем %2: при открытии программа сохранит "
                          "копии и отменит незавершённую запись. Иначе отложенный файл можно удалить.")
        .arg(log, journalName, folder, name(aside), shellWord(log));
}

QString SideFileWatch::setWalAside()
{
    const QString wal = QFile::decodeName(m_wal);
    const QString shm = QFile::decodeName(m_shm);
    const QString log = name(m_displayPath);
    const QString folder = nativeFolder(m_displayPath);
    const QString tag = QStringLiteral(".not-applied-") + stamp();
    const QString walAside = unusedName(wal + tag);
    const QString shmAside = unusedName(shm + tag);
    struct stat st {};
    const bool withShm = exists(m_shm, &st);
    if (!renameNoReplace(wal, walAside) || (withShm && !renameNoReplace(shm, shmAside))) {
        if (errno == ENOENT && !exists(m_wal, &st))
            return {}; // gone meanwhile: nothing of it can be applied
        sqlite3_interrupt(m_db);
        return QStringLiteral(
                   "Рядом с журналом наблюдений %1, пока он был открыт, появился файл WAL %1-wal, "
                   "хотя журнал не в режиме WAL: этот файл не от него, и движок базы данных заменил "
                   "бы им записи журнала. Отложить его в сторону не удалось (%2). Пока файл там, "
                   "программа журнал не читает и не записывает: уберите %1-wal и %1-shm из папки %3.")
            .arg(log, errnoText(), folder);
    }
    return QStringLiteral(
               "Рядом с журналом наблюдений %1, пока он был открыт, появился файл WAL %1-wal, хотя "
               "журнал не в режиме WAL (программа этот режим не включает): файл попал сюда от "
               "другого журнала или из копии, и движок базы данных заменил бы им записи журнала. "
               "Программа его не применила и отложила в папке %2 под именем %3%4; журнал "
               "наблюдений остался со своими записями. Если отложенный файл не нужен, его можно "
               "удалить.")
        .arg(log, folder, name(walAside),
             withShm
                 ? QStringLiteral(" (и %1 под именем %2)").arg(log + QStringLiteral("-shm"), name(shmAside))
                 : QString());
}

} // namespace data
