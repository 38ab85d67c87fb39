// The find line's engine on a big log: how long until the cursor's next record with a typed text is known,
// for a text found at once, one found only near the end of the list, one found by wrapping, and one found
// nowhere (the worst case: the whole list read). Beside each, the floor measured in the same run: the list
// statement itself stepped through to the end, reading every row and storing nothing. First, a text of
// Latin letters only the list's last record holds, found from the first: the program's LIKE beside the
// engine's own on the same statement, and the same find as the find line runs it, on a connection of its own.
//
//   bench_find [ROWS [FOLDER]]      (default 1000000; the log is made once in FOLDER and reused, as
//                                    bench_window makes it)
//   BENCH_FIND_LAST_ONLY=1          only the first part

#include "benchfind.h"
#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "listorder.h"
#include "liststatement.h"
#include "recordfind.h"
#include "sqlite.h"
#include "utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using bench::median;
using bench::milliseconds;
using data::RecordFinder;
using data::utf8;

namespace {

constexpr int kRuns = 5;

qint64 keyAt(sqlite3* db, const QString& listSql, qint64 offset)
{
    data::Statement s(db, QStringLiteral("SELECT k FROM (") + listSql + QStringLiteral(") LIMIT 1 OFFSET ") +
                              QString::number(offset));
    return s.step() ? s.columnInt64(0) : -1;
}

struct Case {
    const char* what;
    QString text;
    std::optional<qint64> cursor;
    RecordFinder::From from;
};

// «QZXQJ» written into the last record of the list of every record (committed, for the find's own connection
// to see it, and put back after), then found from the first record on.
void lastRecordBesideEngine(data::Connection& connection, const QString& path, const QString& expression)
{
    sqlite3* db = connection.handle();
    const QString list = data::listQueryText(expression, {});
    data::Statement count(db, QStringLiteral("SELECT count(*) FROM (") + list + QStringLiteral(")"));
    count.step();
    const qint64 listed = count.columnInt64(0);
    const qint64 first = keyAt(db, list, 0), last = keyAt(db, list, listed - 1);
    data::Statement owner(db, QStringLiteral("SELECT pr FROM log WHERE k=%1").arg(last));
    owner.step();
    const QVariant kept = owner.value(0);
    data::exec(db, QStringLiteral("UPDATE log SET pr='Маяк QZXQJ' WHERE k=%1").arg(last));
    const QString text = QStringLiteral("QZXQJ");
    const RecordFinder finder(connection, expression, {});
    const std::atomic<bool> runOn{false};
    std::vector<double> ours, apart, engine;
    RecordFinder::Found found, foundApart;
    qint64 engineKey = -1;
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(milliseconds([&] { found = finder.find(text, first, RecordFinder::From::Current); }));
        apart.push_back(milliseconds(
            [&] { foundApart = finder.job(text, first, RecordFinder::From::Current)(runOn).value(); }));
        const bench::EngineFind e = bench::engineFind(path, finder, text, first);
        engine.push_back(e.ms);
        engineKey = e.key;
    }
    data::Statement restore(db, QStringLiteral("UPDATE log SET pr=?1 WHERE k=%1").arg(last));
    restore.bind(1, kept);
    restore.step();
    if (found.key != last || foundApart.key != last || engineKey != last) {
        std::printf("unexpected: the last record is %lld, found %lld, %lld apart, %lld by the engine\n", last,
                    found.key.value_or(-1), foundApart.key.value_or(-1), engineKey);
        std::exit(1);
    }
    const double floor = median(engine);
    std::printf("«QZXQJ» only in the last of %lld records, from the first (the engine's own LIKE on the same "
                "statement, a bare connection: %.1f ms)\n",
                listed, floor);
    std::printf("  %-46s %8.1f ms   floor %8.1f ms   %.2f x   goal 1.2 x\n", "the program's LIKE",
                median(ours), floor, median(ours) / floor);
    std::printf("  %-46s %8.1f ms   floor %8.1f ms   %.2f x   goal 1.2 x\n",
                "the same as the find line runs it (own connection)", median(apart), floor,
                median(apart) / floor);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const bench::BenchLog bl = bench::benchLog(argc, argv);
    const qint64 rows = bl.rows;
    const QString& path = bl.path;
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    sqlite3* db = connection.handle();

    const QString mhz = data::displayUnit(utf8("МГц")).expression;
    std::printf("rows: %lld\n", rows);
    lastRecordBesideEngine(connection, path, mhz);
    if (qEnvironmentVariableIsSet("BENCH_FIND_LAST_ONLY"))
        return 0;
    for (const QString& condition : {QString(), utf8("mode='FM'")}) {
        const QString list = data::listQueryText(mhz, condition);
        const RecordFinder finder(connection, mhz, condition);
        std::vector<double> floors;
        qint64 listed = 0;
        for (int i = 0; i < kRuns; ++i) {
            int64_t n = 0;
            floors.push_back(bench::floorMilliseconds(db, list.toUtf8().constData(), &n));
            listed = n;
        }
        const double floor = median(floors);
        const qint64 first = keyAt(db, list, 0), middle = keyAt(db, list, listed / 2),
                     nearEnd = keyAt(db, list, listed - 10), last = keyAt(db, list, listed - 1);
        // A text only one record has, near the end of the list; put there inside a transaction that is
        // rolled back, so the log stays as it was.
        data::exec(db, QStringLiteral("BEGIN"));
        data::exec(db, utf8("UPDATE log SET pr='Маяк Зюйд' WHERE k=%1").arg(nearEnd));
        const std::vector<Case> cases = {
            {"common text, cursor at the start", utf8("москва"), first, RecordFinder::From::Current},
            {"common text, cursor in the middle", utf8("москва"), middle, RecordFinder::From::AfterCurrent},
            {"frequency digits, cursor in the middle", utf8("145,5"), middle,
             RecordFinder::From::AfterCurrent},
            {"only near the end, cursor at the start", utf8("зюйд"), first, RecordFinder::From::Current},
            {"only near the end, cursor past it (wraps)", utf8("зюйд"), last,
             RecordFinder::From::AfterCurrent},
            {"nowhere, cursor at the start", utf8("нет такого"), first, RecordFinder::From::Current},
            {"nowhere, cursor in the middle", utf8("нет такого"), middle, RecordFinder::From::AfterCurrent},
        };
        std::printf("list %s: %lld records, floor (the list statement stepped through) %.1f ms\n",
                    condition.isEmpty() ? "of every record" : qPrintable(condition), listed, floor);
        for (const Case& c : cases) {
            std::vector<double> times;
            RecordFinder::Found found;
            for (int i = 0; i < kRuns; ++i)
                times.push_back(milliseconds([&] { found = finder.find(c.text, c.cursor, c.from); }));
            std::printf("  %-46s %8.1f ms   floor %8.1f ms   goal 300 ms   (%s%s)\n", c.what, median(times),
                        floor,
                        found.key ? qPrintable(QStringLiteral("found %1").arg(*found.key)) : "not found",
                        found.wrapped ? ", wrapped" : "");
        }
        data::exec(db, QStringLiteral("ROLLBACK"));
        const QStringList order = data::listOrderColumns();
        const std::vector<QVariant> place(size_t(order.size()), QVariant(1.0));
        const QString after = order[0] + QStringLiteral(" >= :at0 AND ") +
                              data::besidePlace(order, place, data::Side::After, false);
        for (const QString& step : data::planOf(db, finder.statementText(order, after).toUtf8()))
            std::printf("  plan after the cursor: %s\n", qPrintable(step));
    }
    return 0;
}
