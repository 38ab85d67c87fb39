#include "keyedlist.h"

#include "connection.h"
#include "dberror.h"
#include "listguard.h"
#include "listorder.h"
#include "listread.h"
#include "statementclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <sqlite3.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace data {

namespace {

// Rows read in one go for a view; the first part of a list, read before read() returns (a screenful, of
// the tallest screen).
constexpr int kFetchRows = 64;
constexpr int kFirstRows = 64;
// More rows written between two re-queries than this, and the list is read anew.
constexpr size_t kMostWritten = 1000;

// A read transaction around a part of the read or a fetch of rows, when none is under way: the data
// version and the rows then come from one snapshot of the file, and the lock goes with it.
class Snapshot {
public:
    // `begin` and `commit` are those statements prepared, run again for each snapshot.
    Snapshot(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit)
        : m_commit(commit), m_own(sqlite3_get_autocommit(db) != 0)
    {
        if (!m_own)
            return;
        const int rc = sqlite3_step(begin);
        sqlite3_reset(begin);
        if (rc != SQLITE_DONE)
            throw DbError::fromEngine(db, rc);
    }
    ~Snapshot()
    {
        if (m_own) {
            sqlite3_step(m_commit);
            sqlite3_reset(m_commit);
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    sqlite3_stmt* m_commit;
    bool m_own;
};

} // namespace

// Starts the rest of a read when the event it is sent comes.
class KeyedList::AfterPaint : public QObject {
public:
    explicit AfterPaint(KeyedList* list) : m_list(list) {}
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (m_list->m_reading)
            m_list->m_readTimer->start();
        return true;
    }

private:
    KeyedList* m_list;
};

void KeyedList::ValueFree::operator()(sqlite3_value* v) const
{
    sqlite3_value_free(v);
}

KeyedList::KeyedList(Connection* connection, Owner* owner)
    : m_connection(connection), m_owner(owner), m_readTimer(std::make_unique<QTimer>()),
      m_staleTimer(std::make_unique<QTimer>()), m_afterPaint(std::make_unique<AfterPaint>(this))
{
    if (m_connection)
        m_connection->addObserver(this);
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(0);
    QObject::connect(m_readTimer.get(), &QTimer::timeout, m_readTimer.get(), [this] {
        // No caller is there to take an error from the event loop: the owner is told.
        try {
            const Part part = readPart(kPartRows);
            if (part == Part::Stale) {
                m_owner->keysStale();
                return;
            }
            tellRead(true);
            if (part == Part::More)
                m_readTimer->start();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            stopReading();
            m_keys.clear();
            m_owner->keysFailed(error);
        }
    });
    m_staleTimer->setSingleShot(true);
    m_staleTimer->setInterval(0);
    QObject::connect(m_staleTimer.get(), &QTimer::timeout, m_staleTimer.get(), [this] {
        if (!m_open)
            return;
        // Read anew since (by the read in parts meeting the same commit): nothing more to do. While the
        // engine refuses to read (another program's lock), the rows already read stay, and the next fetch
        // of rows asks again.
        try {
            if (dataVersion() == m_dataVersion)
                return;
        } catch (const DbError&) {
            return;
        }
        // No caller is there to take an error from the event loop: the owner is told.
        try {
            m_owner->keysStale();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            stopReading();
            m_keys.clear();
            m_owner->keysFailed(error);
        }
    });
}

KeyedList::~KeyedList()
{
    if (m_connection)
        m_connection->removeObserver(this);
}

void KeyedList::setText(const QString& sql, bool condition)
{
    m_sql = sql;
    m_runsCondition = condition;
}

bool KeyedList::open(sqlite3_stmt* list, int keyColumn, const QByteArray& engineSql)
{
    close();
    m_list = list;
    m_keyColumn = keyColumn;
    m_columns = sqlite3_column_count(list);
    if (keyColumn < 0 || keyColumn >= m_columns)
        return false;
    const char* table = sqlite3_column_table_name(list, keyColumn);
    const char* origin = sqlite3_column_origin_name(list, keyColumn);
    if (!table || !origin)
        return false;
    m_table = QString::fromUtf8(table);
    m_keyOrigin = QString::fromUtf8(origin);
    sqlite3* db = m_connection->handle();
    m_engineSql = engineSql;
    m_schemaVersion = schemaVersion();
    for (int i = 0; i < m_columns; ++i) {
        for (int j = 0; j < i; ++j) {
            if (qstricmp(sqlite3_column_name(list, i), sqlite3_column_name(list, j)) == 0)
                return false; // a name the outer statements could not tell apart
        }
    }
    // The statement inside another that picks rows of it by key: the engine pushes the key down into it and
    // reads those rows by key, and whatever the statement computes is computed as in the whole list.
    QByteArray inner = engineSql.trimmed();
    while (inner.endsWith(';'))
        inner.chop(1);
    const QByteArray key = '"' + QByteArray(sqlite3_column_name(list, keyColumn)).replace('"', "\"\"") + '"';
    QByteArray fetch = "SELECT * FROM (\n" + inner + "\n) WHERE " + key + " IN (";
    for (int i = 0; i < kFetchRows; ++i)
        fetch += (i ? ",?" : "?") + QByteArray::number(1000 + i + 1);
    fetch += ")";
    if (!ListOrder::rowsByKey(db, engineSql, m_table, fetch))
        return false;
    StmtHandle fetchStmt = prepareReadOnly(db, fetch);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &version, nullptr);
    sqlite3_stmt* begin = nullptr;
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    m_begin.reset(begin);
    m_commit.reset(commit);
    if (!fetchStmt)
        return false;
    m_fetch = std::move(fetchStmt);
    m_version.reset(version);
    m_order = ListOrder::of(db, list, engineSql, m_table, m_keyOrigin);
    for (int p = 0; m_order && p < 4; ++p) {
        // Under the same checks as the list itself; a text they refuse is read whole.
        m_parts[p] = prepareReadOnly(db, m_order->partText(ListOrder::Part(p)));
        if (!m_parts[p])
            m_order.reset();
    }
    // Without the old key of a row whose key changed, a re-query could not take that row out.
    m_inPlace = m_order && m_order->placesRows() && m_connection->tellsOldKeys();
    m_open = true;
    return true;
}

void KeyedList::close()
{
    stopReading();
    m_staleTimer->stop();
    m_fetch.reset();
    m_version.reset();
    m_begin.reset();
    m_commit.reset();
    m_order.reset();
    for (StmtHandle& part : m_parts)
        part.reset();
    m_lastValue.reset();
    m_inPlace = false;
    m_open = false;
    clear();
}

bool KeyedList::changedSinceOpen() const
{
    return schemaVersion() != m_schemaVersion;
}

void KeyedList::reopen()
{
    const QByteArray engineSql = m_engineSql;
    open(m_list, m_keyColumn, engineSql);
}

void KeyedList::clear()
{
    m_keys.clear();
    m_cache.clear();
}

qint64 KeyedList::schemaVersion() const
{
    Statement version(m_connection->handle(), QStringLiteral("PRAGMA schema_version"));
    return version.step() ? version.columnInt64(0) : -1;
}

qint64 KeyedList::dataVersion() const
{
    sqlite3_stmt* s = m_version.get();
    if (!s)
        return -1;
    const int rc = sqlite3_step(s);
    const qint64 version = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_reset(s);
    if (rc != SQLITE_ROW)
        throw DbError::fromEngine(sqlite3_db_handle(s), rc, m_sql);
    return version;
}

// ---- Reading the keys

void KeyedList::read(const std::function<void(sqlite3_stmt*)>& bind, const std::vector<QVariant>& params)
{
    stopReading();
    clear();
    sqlite3* db = m_connection->handle();
    m_readInTransaction = !sqlite3_get_autocommit(db);
    // Taken before the first row: another program's write after it makes the next part, fetch or re-query
    // read the list anew, whether this read saw that write or not.
    m_dataVersion = dataVersion();
    m_changesAtRead = sqlite3_total_changes64(db);
    m_hooksAtRead = m_connection->rowsWritten();
    m_written.clear();
    m_inTransaction.clear();
    m_tooManyWritten = false;
    m_rolledBack = false;
    m_readStale = false;
    m_boundParams = params;
    bind(m_fetch.get());
    m_reading = true;
    m_readClock.start();
    if (!m_order) {
        bind(m_list);
        readUnordered();
        m_shown = size();
        return;
    }
    for (StmtHandle& part : m_parts)
        bind(part.get());
    m_next = ListOrder::Part::First;
    // The first part takes the data version of its own snapshot: nothing can come between.
    if (readPart(kFirstRows) == Part::More) {
        // The rest after the views have painted the first screenful. The owner tells them of the new list
        // after this returns; a view then lays its rows out on a zero timer and paints from an event posted
        // at low priority. So the start of the rest waits for the next turn of posted events, then of
        // timers, and then queues behind the paint at the same low priority.
        QMetaObject::invokeMethod(
            m_afterPaint.get(),
            [this] {
                QTimer::singleShot(0, m_afterPaint.get(), [this] {
                    QCoreApplication::postEvent(m_afterPaint.get(), new QEvent(QEvent::User),
                                                Qt::LowEventPriority);
                });
            },
            Qt::QueuedConnection);
    }
    m_shown = size();
}

void KeyedList::readWhole(const std::function<void(sqlite3_stmt*)>& bind, const std::vector<QVariant>& params)
{
    sqlite3* db = m_connection->handle();
    // In parts, so another program's write waits for one part at most; a commit between two of them
    // starts the read again, and after a few such the rest is read in one snapshot.
    for (int attempt = 0;; ++attempt) {
        const bool inTransaction = !sqlite3_get_autocommit(db);
        std::optional<Snapshot> snapshot;
        if (attempt >= 3)
            snapshot.emplace(db, m_begin.get(), m_commit.get());
        read(bind, params);
        m_readTimer->stop();
        Part part = m_reading ? Part::More : Part::Complete;
        while (part == Part::More)
            part = readPart(kPartRows);
        m_readInTransaction = inTransaction;
        if (part != Part::Stale)
            break;
    }
    m_shown = size();
}

void KeyedList::readAll(bool tell)
{
    if (!m_reading)
        return;
    m_readTimer->stop();
    // One part after another, each its own snapshot; another program's commit between them reads the list
    // anew, whole (the owner is told).
    Part part = Part::More;
    while (part == Part::More)
        part = readPart(kPartRows);
    if (part == Part::Stale) {
        m_owner->keysStale();
        return;
    }
    tellRead(tell);
}

// The whole result of a list in no order the program knows, at once.
void KeyedList::readUnordered()
{
    sqlite3* db = sqlite3_db_handle(m_list);
    const int limit = m_connection->statementTimeLimit();
    StatementClock clock(db, limit);
    const HeldMutex held(db);
    const size_t sizeLimit = size_t(m_connection->resultSizeLimit());
    int rc;
    while ((rc = sqlite3_step(m_list)) == SQLITE_ROW) {
        if (m_keys.size() * sizeof(int64_t) > sizeLimit || m_keys.size() >= size_t(INT_MAX)) [[unlikely]] {
            sqlite3_reset(m_list);
            m_reading = false;
            clear();
            throw tooMuchData(sizeLimit, m_sql);
        }
        m_keys.push_back(sqlite3_column_int64(m_list, m_keyColumn));
    }
    sqlite3_reset(m_list);
    m_reading = false;
    if (rc != SQLITE_DONE) {
        clear();
        throw stepError(db, rc, clock, limit, m_sql, m_runsCondition);
    }
}

// Up to `maxRows` more keys, from after the last one read, in one snapshot of the file.
KeyedList::Part KeyedList::readPart(int maxRows)
{
    if (m_readStale) {
        m_reading = false;
        return Part::Stale;
    }
    sqlite3* db = m_connection->handle();
    const int limit = m_connection->statementTimeLimit();
    const int left = limit > 0 ? int(std::max<qint64>(1, limit - m_readClock.elapsed())) : 0;
    {
        const Snapshot snapshot(db, m_begin.get(), m_commit.get());
        const qint64 version = dataVersion();
        if (m_next == ListOrder::Part::First) {
            m_dataVersion = version;
        } else if (version != m_dataVersion) {
            // Another program committed since the first part: what comes now is of another list.
            m_reading = false;
            return Part::Stale;
        }
        StatementClock clock(db, left);
        const HeldMutex held(db);
        // The same bound on the list's memory as for whole rows, though keys take far less.
        const size_t sizeLimit = size_t(m_connection->resultSizeLimit());
        int n = 0;
        while (n < maxRows) {
            sqlite3_stmt* stmt = m_parts[int(m_next)].get();
            const ListOrder::Part part = m_next;
            if (part == ListOrder::Part::After && m_order->hasColumn())
                sqlite3_bind_value(stmt, 1001, m_lastValue.get());
            if (part != ListOrder::Part::First)
                sqlite3_bind_int64(stmt, 1002, m_lastKey);
            int rc;
            while (n < maxRows && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                if (m_keys.size() * sizeof(int64_t) > sizeLimit || m_keys.size() >= size_t(INT_MAX))
                    [[unlikely]] {
                    sqlite3_reset(stmt);
                    m_reading = false;
                    clear();
                    throw tooMuchData(sizeLimit, m_sql);
                }
                m_lastKey = sqlite3_column_int64(stmt, 0);
                m_keys.push_back(m_lastKey);
                ++n;
                m_next = m_order->hasColumn() && sqlite3_column_type(stmt, 1) == SQLITE_NULL
                             ? ListOrder::Part::AfterNull
                             : ListOrder::Part::After;
            }
            if (n >= maxRows) {
                // The next part starts after this row: its value is kept while the statement still has it.
                if (m_next == ListOrder::Part::After && m_order->hasColumn()) {
                    m_lastValue.reset(sqlite3_value_dup(sqlite3_column_value(stmt, 1)));
                    if (!m_lastValue) {
                        sqlite3_reset(stmt);
                        throw DbError::fromEngine(db, SQLITE_NOMEM, m_sql);
                    }
                }
                sqlite3_reset(stmt);
                break;
            }
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE) {
                m_reading = false;
                clear();
                throw stepError(db, rc, clock, limit, m_sql, m_runsCondition);
            }
            // The NULLs are over: every row that is not NULL comes next, from its start.
            if (part == ListOrder::Part::AfterNull) {
                m_next = ListOrder::Part::NotNull;
                continue;
            }
            m_reading = false; // the list's end
            break;
        }
    }
    if (!m_reading) {
#ifdef __GLIBC__
        // A list read again and again frees and takes its blocks of keys; handed back, the heap does not
        // keep the peak of the biggest.
        malloc_trim(0);
#endif
    }
    return m_reading ? Part::More : Part::Complete;
}

void KeyedList::tellRead(bool tell)
{
    if (!tell)
        return;
    // Views get the rest in one piece when it is all there (growing a view row by row costs it far more),
    // or the first rows as soon as there are any.
    const int n = size();
    if (n > m_shown && (!m_reading || m_shown == 0)) {
        const int shown = m_shown;
        m_shown = n;
        m_owner->keysAppended(shown, n - shown);
    }
    m_owner->keysRead(!m_reading);
}

void KeyedList::stopReading()
{
    m_readTimer->stop();
    if (!m_reading)
        return;
    m_reading = false;
    if (!m_order && m_list)
        sqlite3_reset(m_list);
}

// ---- Rows by key

const std::vector<QVariant>& KeyedList::row(int row) const
{
    const int64_t key = m_keys[size_t(row)];
    auto found = m_cache.find(key);
    if (found != m_cache.end())
        return found->second;
    if (m_cache.size() >= 4096)
        m_cache.clear();
    // The rows around it too: a view asks for a screenful.
    const int first = std::max(0, row - kFetchRows / 4);
    const int last = std::min(size(), first + kFetchRows);
    std::vector<int64_t> keys;
    keys.reserve(size_t(last - first));
    for (int r = first; r < last; ++r) {
        if (!m_cache.count(m_keys[size_t(r)]))
            keys.push_back(m_keys[size_t(r)]);
    }
    try {
        sqlite3* db = sqlite3_db_handle(m_fetch.get());
        const Snapshot snapshot(db, m_begin.get(), m_commit.get());
        if (dataVersion() != m_dataVersion) {
            // Another program committed: these keys may no longer be the list, nor these rows theirs. Rows
            // read before show as they were until the list is read anew, right after this paint.
            m_staleTimer->start();
            m_unread.assign(size_t(m_columns), QVariant());
            return m_unread;
        }
        fetchRows(keys.data(), int(keys.size()));
    } catch (const DbError&) {
        // Asked for by a view as it paints, where nothing may throw: the engine refused (another program
        // holds the file's lock), so the row shows empty now and is asked for again at the next paint.
        m_unread.assign(size_t(m_columns), QVariant());
        return m_unread;
    }
    found = m_cache.find(key);
    if (found == m_cache.end()) // gone since the list was read
        found = m_cache.emplace(key, std::vector<QVariant>(size_t(m_columns))).first;
    return found->second;
}

void KeyedList::setRow(int64_t key, std::vector<QVariant> values)
{
    m_cache[key] = std::move(values);
}

void KeyedList::fetchRows(const int64_t* keys, int count) const
{
    fetchRows(keys, count, m_cache);
}

void KeyedList::fetchRows(const int64_t* keys, int count,
                          std::unordered_map<int64_t, std::vector<QVariant>>& into) const
{
    sqlite3_stmt* stmt = m_fetch.get();
    if (!stmt || count <= 0)
        return;
    for (int i = 0; i < kFetchRows; ++i) {
        if (i < count)
            sqlite3_bind_int64(stmt, 1000 + i + 1, keys[i]);
        else
            sqlite3_bind_null(stmt, 1000 + i + 1);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row(static_cast<size_t>(m_columns));
        for (int c = 0; c < m_columns; ++c)
            row[size_t(c)] = columnValue(stmt, c);
        into[sqlite3_column_int64(stmt, m_keyColumn)] = std::move(row);
    }
    sqlite3_reset(stmt);
    // A refusal is not an answer: rows missing from it would be taken for rows gone.
    if (rc != SQLITE_DONE)
        throw DbError::fromEngine(sqlite3_db_handle(stmt), rc, m_sql);
    if (count > kFetchRows)
        fetchRows(keys + kFetchRows, count - kFetchRows, into);
}

void KeyedList::remove(int row, const std::function<void()>& remove)
{
    const int64_t key = m_keys[size_t(row)];
    {
        // A row already read and gone: the keys still to come are those of the same walk.
        const QScopedValueRollback removing(m_removing, true);
        remove();
    }
    m_owner->keyMoving(row, -1);
    m_cache.erase(key);
    m_keys.erase(size_t(row));
    if (m_reading)
        --m_shown; // views take the row off their end
}

size_t KeyedList::memoryUsage() const
{
    size_t bytes = m_keys.memoryUsage();
    for (const auto& [key, row] : m_cache)
        bytes += sizeof(key) + row.size() * sizeof(QVariant) + 32;
    return bytes;
}

// ---- Writes through the connection

void KeyedList::rowWritten(const char* table, int64_t key)
{
    if (!m_open || !table || m_table.compare(QString::fromUtf8(table), Qt::CaseInsensitive) != 0)
        return;
    // A row written while the keys are read may come again further on, or never: the walk is no longer
    // that of one list.
    if (m_reading && !m_removing)
        m_readStale = true;
    const bool inTransaction = !sqlite3_get_autocommit(m_connection->handle());
    if (m_written.size() >= kMostWritten || m_inTransaction.size() >= kMostWritten) {
        m_tooManyWritten = true;
        return;
    }
    m_written.push_back(key);
    if (inTransaction)
        m_inTransaction.push_back(key);
}

void KeyedList::committed()
{
    // Rows undone by a ROLLBACK TO since they were last placed are among these: placed again.
    m_written.insert(m_written.end(), m_inTransaction.begin(), m_inTransaction.end());
    m_inTransaction.clear();
    if (m_written.size() > kMostWritten)
        m_tooManyWritten = true;
}

void KeyedList::rolledBack()
{
    // The engine undid writes it told of, and does not say which: the next re-query reads the list anew.
    m_rolledBack = true;
    m_inTransaction.clear();
    if (m_reading)
        m_readStale = true;
}

bool KeyedList::placeWritten(const std::vector<QVariant>& params, int hint)
{
    if (!m_open || !m_inPlace || m_reading || m_tooManyWritten || m_rolledBack || m_readInTransaction ||
        m_boundParams != params)
        return false;
    sqlite3* db = m_connection->handle();
    // Another program's write, or a change the engine did not tell of (a delete of every row, say): read
    // the list anew.
    if (dataVersion() != m_dataVersion ||
        sqlite3_total_changes64(db) - m_changesAtRead > m_connection->rowsWritten() - m_hooksAtRead)
        return false;
    std::vector<int64_t> written = m_written;
    if (!sqlite3_get_autocommit(db))
        written.insert(written.end(), m_inTransaction.begin(), m_inTransaction.end());
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    if (written.size() > kMostWritten)
        return false;
    place(written, hint);
    m_changesAtRead = sqlite3_total_changes64(db);
    m_hooksAtRead = m_connection->rowsWritten();
    return true;
}

void KeyedList::place(const std::vector<int64_t>& written, int hint)
{
    m_order->forget();
    // Everything the written rows are read for, before anything changes: a failure here leaves the list
    // as it was, and the caller reads it anew.
    std::unordered_map<int64_t, std::vector<QVariant>> rows;
    fetchRows(written.data(), int(written.size()), rows);
    for (const int64_t key : written) {
        if (rows.count(key))
            m_order->read(key);
    }
    m_written.clear();
    for (const int64_t key : written)
        m_cache.erase(key);
    if (written.size() == 1) {
        // One row: it moves, or stays where it is, as a single change for the views.
        const int64_t key = written[0];
        const ptrdiff_t from = m_keys.find(key, hint);
        if (rows.count(key)) {
            const int to = int(m_order->position(m_keys, key, from));
            m_owner->keyMoving(int(from), to);
            if (from >= 0)
                m_keys.move(size_t(from), size_t(to));
            else
                m_keys.insert(size_t(to), key);
            m_cache[key] = std::move(rows[key]);
            m_placed = to;
            m_owner->keyMoved(int(from), to);
        } else if (from >= 0) {
            m_owner->keyMoving(int(from), -1);
            m_keys.erase(size_t(from));
            m_placed = int(from); // the row before it is where a cursor goes back to
            m_owner->keyMoved(int(from), -1);
        }
    } else {
        // Every written row out first: the rows left are then in order by what they hold now, and each
        // written row that belongs goes in among them. A failure from here on (reading a row to compare
        // with) makes the caller read the list anew, which tells the views of it.
        for (const int64_t key : written) {
            const ptrdiff_t from = m_keys.find(key);
            if (from < 0)
                continue;
            m_owner->keyMoving(int(from), -1);
            m_keys.erase(size_t(from));
            m_owner->keyMoved(int(from), -1);
        }
        for (const int64_t key : written) {
            const auto row = rows.find(key);
            if (row == rows.end())
                continue;
            const int to = int(m_order->position(m_keys, key));
            m_owner->keyMoving(-1, to);
            m_keys.insert(size_t(to), key);
            m_cache[key] = std::move(row->second);
            m_owner->keyMoved(-1, to);
        }
    }
    m_order->forget();
}

} // namespace data
