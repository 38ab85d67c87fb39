#pragma once

// Statements that read a file's contents run as the lists do: prepared under the read-only checks
// (reading only, no recursion, no pragmas or attached files, no refused functions) and stepped under the
// statement clock, so that a table the file replaced by an endless view cannot hold the program or the
// tool for good.

#include "dberror.h"
#include "sqlite.h"

#include <QString>
#include <memory>

namespace data {

class StatementClock;

// The error for a statement stopped by the clock; `what` names what was running (a neuter noun phrase,
// «Чтение журнала»).
DbError timeLimitError(sqlite3* db, int rc, int limitMilliseconds, const QString& what, const QString& sql);

// One such statement. Throws DbError with words that begin with `what`.
class GuardedRead {
public:
    GuardedRead(sqlite3* db, const QString& sql, int limitMilliseconds, const QString& what);
    ~GuardedRead();
    GuardedRead(const GuardedRead&) = delete;
    GuardedRead& operator=(const GuardedRead&) = delete;

    bool step();
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    sqlite3_stmt* handle() const { return m_stmt.get(); }

private:
    sqlite3* m_db;
    QString m_sql;
    int m_limit;
    QString m_what;
    StmtHandle m_stmt;
    std::unique_ptr<StatementClock> m_clock;
};

} // namespace data
