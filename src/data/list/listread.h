#pragma once

// What reading a list's rows shares, whole rows or keys: the connection's mutex held over the loop, and
// the errors a step ends with.

#include "dberror.h"
#include "rowstore.h"

#include <QString>
#include <cstddef>
#include <sqlite3.h>

namespace data {

class StatementClock;

// Holds a connection's mutex over a run of API calls (a no-op for a connection without one).
class HeldMutex {
public:
    explicit HeldMutex(sqlite3* db) : m_mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_mutex); }
    ~HeldMutex() { sqlite3_mutex_leave(m_mutex); }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

// A step of the list statement `sql` that ended with `rc`: the time limit (`limit` ms) blames the condition
// a user wrote when `condition`, otherwise the file; anything else is the engine's message.
DbError stepError(sqlite3* db, int rc, const StatementClock& clock, int limit, const QString& sql,
                  bool condition);

// The list would take more than `sizeLimit` bytes.
DbError tooMuchData(size_t sizeLimit, const QString& sql);

// Every row of `stmt` into `rows`, each value asked the engine for its type and value once, under the
// connection's mutex. The rows may not take more than `sizeLimit` bytes (counted as packed) nor the step
// longer than `limit` ms; on any failure the statement is reset and the error thrown.
void readRows(sqlite3_stmt* stmt, RowStore::Writer& rows, int columns, size_t sizeLimit, int limit,
              const QString& sql, bool condition);

} // namespace data
