#pragma once

#include "sqlite.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractEventDispatcher;

namespace data {

class SideFileWatch;

// Whatever must know what happens through a connection: the rows the engine writes (by table and key; a
// row whose key changed, or one a REPLACE pushed out, is told by its old key too), commits and rollbacks,
// and the connection's closing and end.
class ConnectionObserver {
public:
    virtual void rowWritten(const char* /*table*/, int64_t /*key*/) {}
    virtual void committed() {}
    virtual void rolledBack() {}
    // close(): a result set on the connection is let go.
    virtual void closing() {}
    // The connection is destroyed; it is not to be used again.
    virtual void connectionGone() = 0;

protected:
    ~ConnectionObserver() = default;
};

// The program's one database connection. It is described by a connection string of name=value
// properties separated by ';' (the form log files have always been opened with); "Data Source" names
// the file, relative to the working directory. The remaining properties of that string belong to the
// old engine and are accepted and ignored.
//
// open() opens an existing file for reading and writing and never creates one. Whatever the file brings
// along runs no code the program did not choose: no virtual tables, no unsafe functions in its views and
// triggers, and no writes at all while it carries triggers.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection string the main window uses.
    static QString defaultConnectionString();

    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }
    // The "Data Source" property as written (for example "log.mdb").
    QString dataSource() const;

    // How long the statements of one action wait for another program's lock before they fail, all of them
    // together (milliseconds). An action is what the thread does until its event loop next waits for
    // events: a statement that finds the lock held waits what the earlier ones of the action left, and once
    // that is spent the rest fail at once, so that a paint asking row after row holds the window for one
    // wait and not one per statement. A program that never runs its event loop (the tool) has one action
    // in all; on a thread without one, each statement waits on its own.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }
    // How long a list (a SELECT opened or re-queried) may run before it is stopped with an error, so a
    // condition that would take hours cannot freeze the window (milliseconds; 0 for no limit).
    void setStatementTimeLimit(int milliseconds) { m_statementTimeLimit = milliseconds; }
    int statementTimeLimit() const { return m_statementTimeLimit; }

    // The largest text or blob a statement may make or store; readers of other programs' files refuse a
    // larger field before they copy it.
    static constexpr int kMaxValueBytes = 16 << 20;

    // How much memory the rows of one list may take (bytes); a list that would take more fails with an error.
    static constexpr qint64 kDefaultResultSizeLimit = qint64(1) << 30;
    void setResultSizeLimit(qint64 bytes) { m_resultSizeLimit = bytes; }
    qint64 resultSizeLimit() const { return m_resultSizeLimit; }

    // Opens the file for reading only, never writing to it or beside it: a journal left by a write that
    // did not finish is then reported, not rolled back.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // A read-only open of a file in WAL mode reads its -wal too, as the engine does for every reader, so
    // that every commit is seen (a copy of a log the window has open). Otherwise a read-only open reads
    // the file as it lies.
    void setReadThroughWal(bool through) { m_readThroughWal = through; }

    void open();
    void close();
    bool isOpen() const { return bool(m_db); }
    // Absolute path of the open file (empty while closed).
    const QString& path() const { return m_path; }
    bool isReadOnly() const;

    // Why the program does not write to the open file (it brings triggers, or a table of the log is not a
    // plain table): empty when it may. Every write is then refused with this message.
    const QString& writeRefusal() const { return m_writeRefusal; }
    // Throws the refusal; otherwise, outside a transaction, runs the before-write handler first.
    void requireWritable() const;
    // Run before each write that starts outside a transaction (the day's copy of the log); never throws.
    void setBeforeWriteHandler(std::function<void()> handler) { m_beforeWrite = std::move(handler); }
    // What the user must be told about the last open: copies kept before a journal was rolled back, or why
    // the file is open for reading only; empty when there is nothing to say.
    const QString& openNotice() const { return m_openNotice; }
    // The part of openNotice() that is information, not a fault: where copies were kept before the file
    // was opened (a journal rolled back, a stray WAL file moved aside).
    const QString& keptNotice() const { return m_keptNotice; }
    // What a read-only open found beside the file and left alone (a WAL file, the file in WAL mode), for
    // logdb check to report.
    const QStringList& sideFindings() const { return m_sideFindings; }

    // The open connection. After an open() that failed (the file locked by another program, say) and no
    // close() since, the open is tried again here, so the next action works once the cause is gone.
    // Throws DbError while closed.
    sqlite3* handle();
    // Told of a -journal or -wal that appeared beside the open log and was set aside unapplied (see
    // SideFileWatch). Called while a statement starts: it must not use the connection (queue the words).
    void setSideFileHandler(std::function<void(const QString&)> handler) { m_sideFile = std::move(handler); }
    // Called after handle() has opened again a connection whose open had failed.
    void setReopenedHandler(std::function<void()> handler) { m_reopened = std::move(handler); }

    void addObserver(ConnectionObserver* observer);
    void removeObserver(ConnectionObserver* observer);
    // Rows the engine told of having written through this connection since it was made.
    qint64 rowsWritten() const { return m_rowsWritten; }
    // Whether the engine tells the old key of a row whose key changes.
    bool tellsOldKeys() const { return m_tellsOldKeys; }

private:
    static void rowWritten(void* self, int operation, const char* database, const char* table, long long key);
    static void rowWriting(void* self, sqlite3* db, int operation, const char* database, const char* table,
                           long long oldKey, long long newKey);
    static int committing(void* self);
    static int waitForLock(void* self, int tries);
    void listenForActionEnd();
    static void rolledBack(void* self);

    QString m_connectionString;
    QString m_path;
    int m_busyTimeout = 5000;
    qint64 m_waited = 0;                        // what the action under way has waited for the lock (ms)
    std::unique_ptr<QObject> m_actionEnd;       // told by the thread's event loop that an action is over
    QAbstractEventDispatcher* m_loop = nullptr; // that event loop
    int m_statementTimeLimit = 30000;
    qint64 m_resultSizeLimit = kDefaultResultSizeLimit;
    bool m_readOnly = false;
    bool m_readThroughWal = false;
    bool m_wanted = false; // open() was asked for and close() was not
    QString m_writeRefusal;
    QString m_openNotice;
    QString m_keptNotice;
    QStringList m_sideFindings;
    std::function<void()> m_reopened;
    std::function<void()> m_beforeWrite;
    std::function<void(const QString&)> m_sideFile;
    DbHandle m_db;
    std::unique_ptr<SideFileWatch> m_watch; // the open's guards for as long as the log is open
    std::vector<ConnectionObserver*> m_observers;
    qint64 m_rowsWritten = 0;
    bool m_tellsOldKeys = false;
};

// Parses a name=value;name=value list. Names are compared without regard to case; a value may be
// quoted with double or single quotes, and then holds ';' and '=' too ("" is empty, a quote inside a
// quoted value is written twice).
QString connectionProperty(const QString& connectionString, const QString& name);

// The program's own connection string with the file at `path` as its Data Source, quoted so that
// connectionProperty() gives back any name as it is.
QString connectionStringFor(const QString& path);

// The message for a log.mdb written by the old database engine, with the command that converts it.
QString oldEngineFileMessage(const QString& path);
// Where an old log is kept once it is brought over in place, beside the new log that takes its name:
// log.mdb → "log (Access).mdb", still an Access file by its extension and saying so by its name.
QString oldLogKeptPath(const QString& path);

// Several statements that must all happen or none: BEGIN IMMEDIATE takes the write lock at once, so
// another process cannot make the work fail half way; the destructor rolls back unless commit() ran.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace data
