// The main window's list query on big logs: open, re-query and locate through data::Query, side by side
// with the engine's floor (a bare prepare/step loop over the same statement, reading the same columns
// and storing nothing), and the memory the result set holds per row.
//
// Goals: open and re-query at most 1.5 times the floor; at most 100 bytes per row at a million rows.
// Usage: bench_list [ROWS...]   (default 10000 100000 1000000)

#include "benchutil.h"
#include "connection.h"
#include "dberror.h"
#include "exchangeerror.h"
#include "generatelog.h"
#include "query.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

using bench::median;
using bench::milliseconds;

namespace {

// The statement of the main window for the unit "МГц" without a filter condition.
const char* const kListQuery = "select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx, k ";

constexpr double kTimeGoal = 1.5;
constexpr double kMemoryGoal = 100;

// What the engine cannot go below: step through every row and read each column once.
double floorRun(sqlite3* db, qint64& rows)
{
    int64_t n = 0;
    const double ms = bench::floorMilliseconds(db, kListQuery, &n);
    rows = n;
    return ms;
}

QStringList queryPlan(sqlite3* db)
{
    QStringList lines;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArray("EXPLAIN QUERY PLAN ") + kListQuery;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw data::DbError::fromEngine(db, SQLITE_ERROR, QString::fromUtf8(sql));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return lines;
}

qint64 largestKey(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select max(k) from log", -1, &stmt, nullptr);
    const qint64 k = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return k;
}

struct Figures {
    qint64 rows = 0;
    double floor = 0, open = 0, reopen = 0, requery = 0, locate = 0, bytesPerRow = 0;
    int record = 0;
    bool coveringIndex = false;
};

Figures measure(const QString& dir, qint64 rows)
{
    Figures f;
    f.rows = rows;
    const QString path = QDir(dir).filePath(QStringLiteral("list-%1.mdb").arg(rows));
    const double made = milliseconds([&] { exchange::generateLog(path, rows, exchange::kDefaultSeed); });
    std::printf("%8lld rows: log made by generateLog in %.0f ms\n", qlonglong(rows), made);

    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    sqlite3* db = connection.handle();

    const QStringList plan = queryPlan(db);
    f.coveringIndex = plan.size() == 1 && plan.first().contains(QStringLiteral("COVERING INDEX log_list")) &&
                      !plan.join(QLatin1Char(' ')).contains(QStringLiteral("TEMP B-TREE"));
    std::printf("%8lld rows: query plan: %s (%s)\n", qlonglong(rows),
                qPrintable(plan.join(QStringLiteral("; "))),
                f.coveringIndex ? "covering index log_list, no sort" : "NOT the covering index");

    const qint64 lastKey = largestKey(db);
    const int runs = rows >= 1'000'000 ? 5 : 9;
    std::vector<double> floors, opens, requeries, locates, reopens;
    qint64 floorRows = 0;
    floorRun(db, floorRows); // warm the page cache before anything is timed
    for (int run = 0; run < runs; ++run) {
        floors.push_back(floorRun(db, floorRows));

        data::Query q(&connection);
        q.setSql(QString::fromUtf8(kListQuery));
        // A long list is read in parts while the event loop runs; here it is read whole, as a count asks.
        opens.push_back(milliseconds([&] {
            q.open();
            q.readAll();
        }));
        if (q.recordCount() != floorRows)
            throw data::DbError(QStringLiteral("the result set holds %1 rows, the engine gave %2")
                                    .arg(q.recordCount())
                                    .arg(floorRows));
        // A re-query after a save: one row written through the connection, changed in place.
        data::exec(db, QStringLiteral("UPDATE log SET qth=qth WHERE k=%1").arg(1 + run));
        requeries.push_back(milliseconds([&] { q.requery(); }));
        // The main window keeps one list query and opens it again for every filter or unit change.
        reopens.push_back(milliseconds([&] {
            q.setSql(QString::fromUtf8(kListQuery));
            q.open();
            q.readAll();
        }));
        bool found = false;
        locates.push_back(milliseconds([&] { found = q.locate(QStringLiteral("k"), lastKey); }));
        if (!found || q.field(QStringLiteral("k")).asInteger() != lastKey)
            throw data::DbError(QStringLiteral("locate did not find the largest key %1").arg(lastKey));
        f.record = q.recordNumber();
        f.bytesPerRow = rows ? double(q.memoryUsage()) / double(rows) : 0;
    }
    f.floor = median(floors);
    f.open = median(opens);
    f.requery = median(requeries);
    f.locate = median(locates);
    f.reopen = median(reopens);

    const auto ratio = [&](double t) { return f.floor > 0 ? t / f.floor : 0; };
    std::printf("%8lld rows: floor (prepare/step, no storing)  %9.2f ms\n", qlonglong(rows), f.floor);
    std::printf("%8lld rows: Query::open (a new query)         %9.2f ms  %5.2fx floor\n", qlonglong(rows),
                f.open, ratio(f.open));
    std::printf("%8lld rows: Query::open again (same query)    %9.2f ms  %5.2fx floor\n", qlonglong(rows),
                f.reopen, ratio(f.reopen));
    std::printf("%8lld rows: Query::requery after a save       %9.2f ms  %5.2fx floor\n", qlonglong(rows),
                f.requery, ratio(f.requery));
    std::printf("%8lld rows: Query::locate(\"k\", largest key)   %9.2f ms  (k %lld is record %d)\n",
                qlonglong(rows), f.locate, qlonglong(lastKey), f.record);
    std::printf("%8lld rows: memoryUsage                       %9.1f bytes/row (%.1f MB)\n", qlonglong(rows),
                f.bytesPerRow, f.bytesPerRow * double(rows) / 1e6);
    std::fflush(stdout);
    connection.close();
    QFile::remove(path);
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<qint64> sizes;
    for (const QString& a : app.arguments().mid(1)) {
        bool ok = false;
        const qint64 n = a.toLongLong(&ok);
        if (!ok || n < 1 || n > exchange::kMaxGenerated) {
            std::fprintf(stderr, "bench_list: a row count from 1 to %lld expected, not \"%s\"\n",
                         qlonglong(exchange::kMaxGenerated), qPrintable(a));
            return 2;
        }
        sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {10'000, 100'000, 1'000'000};

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_list: no temporary folder\n");
        return 1;
    }
    std::printf("list query: %s\n", kListQuery);
    std::vector<Figures> all;
    try {
        for (qint64 n : sizes)
            all.push_back(measure(dir.path(), n));
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "bench_list: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const exchange::ExchangeError& e) {
        std::fprintf(stderr, "bench_list: %s\n", qPrintable(e.message()));
        return 1;
    }

    bool met = true;
    std::printf(
        "\ngoals: open and requery <= %.1fx floor, <= %.0f bytes/row at 1,000,000 rows, covering index\n",
        kTimeGoal, kMemoryGoal);
    for (const Figures& f : all) {
        const bool time = std::max({f.open, f.reopen, f.requery}) <= kTimeGoal * f.floor;
        const bool memory = f.rows < 1'000'000 || f.bytesPerRow <= kMemoryGoal;
        std::printf("%8lld rows: open %.2fx, again %.2fx, requery %.2fx, %.1f bytes/row, %s: %s\n",
                    qlonglong(f.rows), f.open / f.floor, f.reopen / f.floor, f.requery / f.floor,
                    f.bytesPerRow, f.coveringIndex ? "covering index" : "no covering index",
                    time && memory && f.coveringIndex ? "met" : "MISSED");
        met = met && time && memory && f.coveringIndex;
    }
    return met ? 0 : 1;
}
