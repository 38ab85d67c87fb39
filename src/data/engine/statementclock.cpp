/*
 * Interrupts a statement through the engine's progress handler once its time is up or the stop
 * flag is set. The clocks of a thread form a chain from t_running through m_outer, so they must be
 * destroyed on that thread in reverse order of creation.
 */
#include "statementclock.h"

#include <sqlite3.h>

namespace data {

namespace {

// The clock of the statement this thread is stepping; SQL functions run on that thread too.
thread_local StatementClock* t_running = nullptr;

} // namespace

StatementClock::StatementClock(sqlite3* db, int limitMilliseconds, const std::atomic<bool>* stop)
    : m_db(db), m_limit(limitMilliseconds), m_stop(stop), m_outer(t_running)
{
    if (!watching())
        return;
    m_timer.start();
    // Asked about every 1000 steps of the statement's program; a nonzero answer from tick() makes
    // the step fail as interrupted.
    sqlite3_progress_handler(m_db, 1000, &StatementClock::tick, this);
    t_running = this;
}

StatementClock::~StatementClock()
{
    if (!watching())
        return;
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    t_running = m_outer;
}

bool StatementClock::check()
{
    // Once true it stays true, even if the stop flag is cleared later.
    m_expired = m_expired || (m_limit > 0 && m_timer.hasExpired(m_limit)) || (m_stop && m_stop->load());
    return m_expired;
}

int StatementClock::tick(void* self)
{
    return static_cast<StatementClock*>(self)->check() ? 1 : 0;
}

bool StatementClock::expiredOn(sqlite3* db)
{
    // The innermost clock may belong to another connection, so the search goes outwards.
    for (StatementClock* c = t_running; c; c = c->m_outer) {
        if (c->m_db == db)
            return c->check();
    }
    return false;
}

} // namespace data
