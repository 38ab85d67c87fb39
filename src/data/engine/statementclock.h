#pragma once

#include <QElapsedTimer>

struct sqlite3;

namespace data {

// Stops the statement under way on a connection once it has run a given time. The engine asks it between
// steps of the statement's program; a function that may run long inside a single call (LIKE on a huge
// text) asks it itself through expiredOn(), since the engine does not look while the function runs.
class StatementClock {
public:
    StatementClock(sqlite3* db, int limitMilliseconds); // no limit when 0 or less
    ~StatementClock();
    StatementClock(const StatementClock&) = delete;
    StatementClock& operator=(const StatementClock&) = delete;

    bool expired() const { return m_expired; }

    // Whether the statement this thread is running on `db` has run out of time.
    static bool expiredOn(sqlite3* db);

private:
    static int tick(void* self);
    bool check();

    sqlite3* m_db;
    int m_limit;
    QElapsedTimer m_timer;
    bool m_expired = false;
    StatementClock* m_outer;
};

} // namespace data
