#include "slicedexport.h"

#include "connection.h"
#include "dberror.h"
#include "guardedread.h"
#include "hardening.h"
#include "query.h"
#include "sqlite.h"

#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <numeric>
#include <span>
#include <sqlite3.h>
#include <thread>

namespace exchange {

namespace {

constexpr qint64 kThreadsFrom = 100000;
// Past eight readers the list's own read and the writing are the slower sides.
constexpr int kMaxThreads = 8;
// Records made into text at a time: the text of three windows (about 100 to 430 bytes a record) is what
// the export holds.
constexpr size_t kWindow = size_t(1) << 13;

// One reader of records by key: the log's own connection, whose list statement runs meanwhile under its
// checks and its clock, or a connection of its own in its read transaction, whose reads of each window
// run under the checks and a clock of their own.
struct Reader {
    data::DbHandle own;
    sqlite3* db = nullptr;
    std::unique_ptr<data::Statement> byKey; // on the log's own connection
};

struct Piece {
    uint32_t reader = 0;
    uint32_t length = 0;
    size_t start = SIZE_MAX; // none: the record was not found
};

// The places of a window taken by its readers a few at a time, in key order: a reader slowed by the
// machine's other work takes fewer, and the others are not left waiting for it at the window's end.
struct Shares {
    std::span<const uint32_t> places;
    std::atomic<size_t> next{0};
    static constexpr size_t kTake = 256;
    std::span<const uint32_t> take()
    {
        const size_t from = std::min(places.size(), next.fetch_add(kTake));
        return places.subspan(from, std::min(kTake, places.size() - from));
    }
};

// Makes records of `shares` (positions in `keys`, in the order of their keys, so the table is read
// forward) into text, until none is left.
template <typename Read>
void readRecords(Read& s, sqlite3* db, uint32_t index, Writer& writer, const std::vector<qint64>& keys,
                 Shares& shares, std::vector<Piece>& pieces, std::string& text)
{
    text.clear();
    // Every sqlite3_column_* call takes the connection's mutex; held over the loop, each is a cheap re-entry.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const auto release = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    for (std::span<const uint32_t> mine = shares.take(); !mine.empty(); mine = shares.take()) {
        for (const uint32_t place : mine) {
            sqlite3_bind_int64(s.handle(), 1, keys[place]);
            if (s.step()) {
                const size_t start = text.size();
                writer.format(Row(s.handle()), text);
                pieces[place] = {index, uint32_t(text.size() - start), start};
            }
            sqlite3_reset(s.handle());
        }
    }
}

void readRecords(Reader& reader, const QString& byKey, int timeLimit, uint32_t index, Writer& writer,
                 const std::vector<qint64>& keys, Shares& shares, std::vector<Piece>& pieces,
                 std::string& text)
{
    if (reader.byKey) {
        readRecords(*reader.byKey, reader.db, index, writer, keys, shares, pieces, text);
        return;
    }
    data::GuardedRead s(reader.db, byKey, timeLimit, QStringLiteral("Чтение записей журнала для выгрузки"));
    readRecords(s, reader.db, index, writer, keys, shares, pieces, text);
}

// One reader a thread: the log's own connection when there is one thread, else a connection each.
std::vector<Reader> openReaders(data::Connection& log, const QString& byKey, int threads)
{
    std::vector<Reader> readers(static_cast<size_t>(threads));
    for (Reader& reader : readers) {
        if (threads == 1) {
            reader.db = log.handle();
            reader.byKey = std::make_unique<data::Statement>(reader.db, byKey);
        } else {
            // Hardened as the main connection is: the file may come from anywhere.
            reader.own = data::openForReading(log.path(), log.busyTimeout());
            reader.db = reader.own.get();
            // Each reads its share of a window forward: a small page cache does, and four of them stay small.
            data::exec(reader.db, QStringLiteral("PRAGMA cache_size = -512"));
            // The caller's read transaction holds the lock that keeps writers out, so this one sees the same.
            data::exec(reader.db, QStringLiteral("BEGIN"));
        }
    }
    return readers;
}

} // namespace

void writeInListOrder(data::Connection& log, data::Query& list, Writer& writer)
{
    const QString refused = list.prepareError();
    if (!refused.isEmpty())
        throw data::DbError(refused, list.sql());
    const int timeLimit = log.statementTimeLimit();
    qint64 records = 0;
    {
        // Only whether there are enough to share: counting them all would read the whole key index.
        // Its clock must be gone before the next statement on this connection takes its own.
        data::GuardedRead count(
            log.handle(),
            QStringLiteral("select count(*) from (select 1 from log limit %1)").arg(kThreadsFrom), timeLimit,
            QStringLiteral("Чтение ключей журнала перед выгрузкой"));
        if (count.step())
            records = count.columnInt64(0);
    }
    const QString byKey = QStringLiteral("select ") + columnList() + QStringLiteral(" from log where k = ?1");

    // Each window of the list is read by key from several connections at once, each its share of the
    // window's keys in key order; its text is then written in the list's order on a thread of its own,
    // while the next window is read and the keys of the one after come from the list.
    const int threads = records >= kThreadsFrom ? std::clamp(QThread::idealThreadCount(), 1, kMaxThreads) : 1;
    std::vector<Reader> readers = openReaders(log, byKey, threads);

    struct Window {
        std::vector<qint64> keys;
        std::vector<uint32_t> places;
        Shares shares;
        std::vector<Piece> pieces;
        std::vector<std::string> texts; // one for each reader
        std::vector<QString> errors;
        std::vector<std::jthread> workers;
    };
    // Three windows in turn: one taking keys from the list, one being read, one being written.
    Window windows[3];
    for (Window& w : windows) {
        w.keys.reserve(kWindow);
        w.texts.resize(readers.size());
        w.errors.resize(readers.size());
    }
    const auto start = [&](Window& w) {
        w.places.resize(w.keys.size());
        std::iota(w.places.begin(), w.places.end(), 0u);
        std::sort(w.places.begin(), w.places.end(),
                  [&](uint32_t a, uint32_t b) { return w.keys[a] < w.keys[b]; });
        w.pieces.assign(w.keys.size(), Piece());
        w.shares.places = w.places;
        w.shares.next = 0;
        if (threads == 1) {
            readRecords(readers[0], byKey, timeLimit, 0, writer, w.keys, w.shares, w.pieces, w.texts[0]);
            return;
        }
        for (int t = 0; t < threads; ++t)
            w.workers.emplace_back([&, &w = w, t] {
                try {
                    readRecords(readers[size_t(t)], byKey, timeLimit, uint32_t(t), writer, w.keys, w.shares,
                                w.pieces, w.texts[size_t(t)]);
                } catch (const data::DbError& e) {
                    w.errors[size_t(t)] = e.message();
                } catch (const std::exception& e) {
                    w.errors[size_t(t)] = QString::fromLocal8Bit(e.what());
                }
            });
    };
    const auto join = [](Window& w) {
        w.workers.clear(); // each jthread joins as it goes
        for (const QString& error : w.errors) {
            if (!error.isEmpty())
                throw data::DbError(error);
        }
    };
    const auto write = [&writer](Window& w) {
        // Every record the list shows is in the table: the caller's snapshot holds the lock that keeps
        // writers out, so a record missing means the file changed under us; the file is not committed.
        for (const Piece& piece : w.pieces) {
            if (piece.start == SIZE_MAX)
                throw data::DbError(
                    QStringLiteral("Журнал изменился во время выгрузки: другая программа записала в "
                                   "него. Ничего не записано; повторите выгрузку."));
            writer.addFormatted(std::string_view(w.texts[piece.reader]).substr(piece.start, piece.length));
        }
        w.keys.clear();
        w.pieces.clear();
    };
    // The writing of a window: only this thread touches the writer's own state, one window after the other.
    std::future<void> writing;
    const auto written = [&] {
        if (writing.valid())
            writing.get();
    };
    // Whatever throws, the writing under way ends before the windows go, and the workers (joined by the
    // windows' destructors) before the readers' connections are closed.
    const auto waitForWriting = qScopeGuard([&] {
        if (writing.valid())
            writing.wait();
    });
    int filling = 0;
    bool pending = false; // the window before the filling one is being read
    const auto windowFull = [&] {
        Window& full = windows[filling];
        Window& before = windows[(filling + 2) % 3];
        if (threads == 1) {
            start(full);
            write(full);
            return;
        }
        if (pending) {
            join(before);
            written();
            writing = std::async(std::launch::async, write, std::ref(before));
        }
        start(full);
        pending = true;
        filling = (filling + 1) % 3; // written before the window before was handed over
    };
    list.forEachRow([&](sqlite3_stmt* stmt) {
        windows[filling].keys.push_back(sqlite3_column_int64(stmt, 0));
        if (windows[filling].keys.size() == kWindow)
            windowFull();
    });
    if (!windows[filling].keys.empty())
        windowFull();
    if (pending) {
        Window& last = windows[(filling + 2) % 3];
        join(last);
        written();
        write(last);
    }
    written();
}

} // namespace exchange
