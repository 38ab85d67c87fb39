#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

struct sqlite3;

namespace data {

// The open's guards for as long as the log is open. The engine looks for a rollback journal and a WAL file
// beside the log at every read it starts with no lock held, and applies what it finds, whatever file it
// came from (a sync tool, a copy of log.mdb* made while the program runs). Before each statement that
// starts such a read, this looks first: a -journal no live writer owns, and a -wal beside a log not in WAL
// mode, were not written by this connection, and are moved aside unapplied. A journal that a write of this
// connection left when it failed (a full disk) is its own, and the engine rolls it back as it means to.
// `tell` gets the words for the user; it is called while a statement starts and must not use the
// connection (queue the message).
class SideFileWatch {
public:
    SideFileWatch(sqlite3* db, const QString& displayPath, std::function<void(const QString&)> tell);
    ~SideFileWatch();
    SideFileWatch(const SideFileWatch&) = delete;
    SideFileWatch& operator=(const SideFileWatch&) = delete;

private:
    static int traced(unsigned type, void* self, void* statement, void* sql);
    void look();
    void noteOwnJournal();
    QString setJournalAside();
    QString setWalAside();
    bool inWalMode() const;

    sqlite3* m_db;
    QString m_displayPath;
    QByteArray m_journal;
    QByteArray m_wal;
    QByteArray m_shm;
    std::function<void(const QString&)> m_tell;
    bool m_startedWriting = false; // the last statement started inside a write transaction of this connection
    // The journal a failed write of this connection left (device and inode), while it is there.
    bool m_own = false;
    quint64 m_ownDevice = 0;
    quint64 m_ownInode = 0;
};

} // namespace data
