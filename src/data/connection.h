#pragma once

#include "sqlite.h"

#include <QString>
#include <vector>

namespace data {

class Query;

// The program's one database connection. It is described by a connection string of name=value
// properties separated by ';' (the form log files have always been opened with); "Data Source" names
// the file, relative to the working directory. The remaining properties of that string belong to the
// old engine and are accepted and ignored.
//
// open() opens an existing file for reading and writing and never creates one.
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

    // How long a write waits for another process's lock before it fails (milliseconds).
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }
    // How long a list (a SELECT opened or re-queried) may run before it is stopped with an error, so a
    // condition that would take hours cannot freeze the window (milliseconds; 0 for no limit).
    void setStatementTimeLimit(int milliseconds) { m_statementTimeLimit = milliseconds; }
    int statementTimeLimit() const { return m_statementTimeLimit; }

    void open();
    void close();
    bool isOpen() const { return bool(m_db); }
    // Absolute path of the open file (empty while closed).
    const QString& path() const { return m_path; }
    bool isReadOnly() const;

    sqlite3* handle() const; // throws DbError while closed

private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);
    static void rowWritten(void* self, int operation, const char* database, const char* table, long long key);

    QString m_connectionString;
    QString m_path;
    int m_busyTimeout = 5000;
    int m_statementTimeLimit = 30000;
    DbHandle m_db;
    std::vector<Query*> m_queries;
    qint64 m_rowsWritten = 0; // rows the engine told of having written through this connection
};

// Parses a name=value;name=value list. Names are compared without regard to case; a value may be
// quoted with double or single quotes, and then holds ';' and '=' too ("" is empty, a quote inside a
// quoted value is written twice).
QString connectionProperty(const QString& connectionString, const QString& name);

// The message for a log.mdb written by the old database engine, with the command that converts it.
QString oldEngineFileMessage(const QString& path);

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
