#pragma once

#include <QElapsedTimer>
#include <atomic>

struct sqlite3;

namespace data {

// Stops the statement under way on a connection once it has run a given time. The engine asks it between
// steps of the statement's program; a function that may run long inside a single call (LIKE on a huge
// text) asks it itself through expiredOn(), since the engine does not look while the function runs. Another
// thread may stop the statement sooner through `stop`: it then ends as if out of time.
class StatementClock {
public:
    // No limit when 0 or less.
    StatementClock(sqlite3* db, int limitMilliseconds, const std::atomic<bool>* stop = nullptr);
    ~StatementClock();
    StatementClock(const StatementClock&) = delete;
    StatementClock& operator=(const StatementClock&) = delete;

    bool expired() const { return m_expired; }
    // Whether it was `stop` that ended the statement.
    bool stopped() const { return m_expired && m_stop && m_stop->load(); }

    // Whether the statement this thread is running on `db` has run out of time.
    static bool expiredOn(sqlite3* db);

private:
    bool watching() const { return m_limit > 0 || m_stop; }
    static int tick(void* self);
    bool check();

    sqlite3* m_db;
    int m_limit;
    const std::atomic<bool>* m_stop;
    QElapsedTimer m_timer;
    bool m_expired = false;
    StatementClock* m_outer;
};

} // namespace data
