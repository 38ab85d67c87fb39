#include "slicedexport.h"

#include "connection.h"
#include "dberror.h"
#include "guardedread.h"
#include "hardening.h"
#include "query.h"
#include "sqlite.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace exchange {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr qint64 kSliceFrom = 100000;
constexpr int kMaxSlices = 4;

// The records of a range of keys, each made into text: their keys and where each one's text starts (one
// start more, where the last ends).
struct Slice {
    qint64 from = 0;
    qint64 to = 0;
    std::string text;
    std::vector<qint64> keys;
    std::vector<size_t> starts;
    QString error;
};

void readSlice(sqlite3* db, const QString& scan, int timeLimit, Writer& writer, Slice& slice)
{
    data::GuardedRead table(db, scan, timeLimit, QStringLiteral("Чтение записей журнала для выгрузки"));
    sqlite3_bind_int64(table.handle(), 1, slice.from);
    sqlite3_bind_int64(table.handle(), 2, slice.to);
    // Every sqlite3_column_* call takes the connection's mutex; held over the loop, each is a cheap re-entry.
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const auto release = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    while (table.step()) {
        slice.keys.push_back(table.columnInt64(0));
        slice.starts.push_back(slice.text.size());
        writer.format(Row(table.handle(), 1), slice.text);
    }
    slice.starts.push_back(slice.text.size());
}

} // namespace

void writeInListOrder(data::Connection& log, data::Query& list, Writer& writer)
{
    const QString refused = list.prepareError();
    if (!refused.isEmpty())
        throw data::DbError(refused, list.sql());
    const int timeLimit = log.statementTimeLimit();
    qint64 smallest = 0;
    qint64 largest = 0;
    quint64 records = 0;
    {
        // Its clock must be gone before the next statement on this connection takes its own.
        data::GuardedRead range(log.handle(), QStringLiteral("select min(k), max(k), count(*) from log"),
                                timeLimit, QStringLiteral("Чтение ключей журнала перед выгрузкой"));
        if (!range.step() || range.isNull(0))
            return;
        smallest = range.columnInt64(0);
        largest = range.columnInt64(1);
        records = quint64(range.columnInt64(2));
    }
    const QString scan =
        QStringLiteral("select k, ") + columnList() + QStringLiteral(" from log where k between ?1 and ?2");

    // Keys may lie anywhere in the 64-bit range (a log may bring its own), so the slices are cut in unsigned
    // arithmetic, and the room each slice's text takes is guessed from the count, not from the range.
    const quint64 widest = quint64(largest) - quint64(smallest); // the span less one, which cannot overflow
    const int threads =
        widest >= quint64(kSliceFrom) - 1 ? std::clamp(QThread::idealThreadCount(), 1, kMaxSlices) : 1;
    std::vector<Slice> slices(static_cast<size_t>(threads));
    const quint64 step = widest / quint64(threads) + 1;
    for (int t = 0; t < threads; ++t) {
        Slice& slice = slices[size_t(t)];
        slice.from = qint64(quint64(smallest) + quint64(t) * step);
        slice.to = t + 1 == threads ? largest : qint64(quint64(smallest) + quint64(t + 1) * step - 1);
        slice.text.reserve(size_t(records / quint64(threads) + 1) * 160); // about what a record takes
    }
    std::vector<qint64> order;
    if (threads == 1) {
        readSlice(log.handle(), scan, timeLimit, writer, slices[0]);
        list.forEachRow([&](sqlite3_stmt* stmt) { order.push_back(sqlite3_column_int64(stmt, 0)); });
    } else {
        {
            std::vector<std::jthread> workers; // joined when leaving the block, also by an exception
            for (Slice& slice : slices)
                workers.emplace_back([&, file = log.path(), timeout = log.busyTimeout(), timeLimit] {
                    try {
                        // Hardened as the main connection is: the file may come from anywhere.
                        data::DbHandle db = data::openForReading(file, timeout);
                        data::exec(db.get(), QStringLiteral("BEGIN"));
                        readSlice(db.get(), scan, timeLimit, writer, slice);
                    } catch (const data::DbError& e) {
                        slice.error = e.message();
                    } catch (const std::exception& e) {
                        slice.error = QString::fromLocal8Bit(e.what());
                    }
                });
            list.forEachRow([&](sqlite3_stmt* stmt) { order.push_back(sqlite3_column_int64(stmt, 0)); });
        }
        for (const Slice& slice : slices) {
            if (!slice.error.isEmpty())
                throw data::DbError(slice.error);
        }
    }

    // Keys are dense in practice (the engine hands them out in turn); a sparse log goes through a hash.
    const bool dense = widest < 4 * quint64(order.size()) + 1024;
    std::vector<uint32_t> placeOfKey(dense ? size_t(widest) + 1 : 0, kNone);
    QHash<qint64, uint32_t> sparsePlace;
    for (size_t i = 0; i < order.size(); ++i) {
        if (dense && order[i] >= smallest && order[i] <= largest)
            placeOfKey[size_t(order[i] - smallest)] = uint32_t(i);
        else if (!dense)
            sparsePlace.insert(order[i], uint32_t(i));
    }
    std::vector<std::string_view> pieces(order.size());
    for (const Slice& slice : slices) {
        for (size_t i = 0; i < slice.keys.size(); ++i) {
            const qint64 k = slice.keys[i];
            const uint32_t place = dense ? placeOfKey[size_t(k - smallest)] : sparsePlace.value(k, kNone);
            if (place != kNone)
                pieces[place] = std::string_view(slice.text)
                                    .substr(slice.starts[i], slice.starts[i + 1] - slice.starts[i]);
        }
    }
    // Every record the list shows was read from the table: the list's snapshot holds the lock that keeps
    // writers out, so a record missing means the file changed under us; nothing half is written.
    for (const std::string_view piece : pieces) {
        if (!piece.data())
            throw data::DbError(
                QStringLiteral("Журнал изменился во время выгрузки: другая программа записала в "
                               "него. Ничего не записано; повторите выгрузку."));
    }
    for (const std::string_view piece : pieces)
        writer.addFormatted(piece);
}

} // namespace exchange
