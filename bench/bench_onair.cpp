// «В эфире сейчас» and the panel «Что на этой частоте» on a big log with many records on a schedule:
// the list of the records on air this minute (its first rows as the window shows them, then its count),
// and the panel's read after a cursor move or a receiver step, each beside its floor: the bare engine
// stepping the same rows with nothing kept, or one seek of the list's index for the panel.
//
// Goals: on 1,000,000 records with 100,000 on a schedule, the first rows at most 50 ms, the count at most
// 0.5 s, the panel at most 20 ms.
// Usage: bench_onair [ROWS [FOLDER]]   (default 1000000; a tenth of the records get a schedule)

#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "dberror.h"
#include "liststatement.h"
#include "nearbyrecords.h"
#include "query.h"
#include "schedule.h"
#include "scheduletable.h"
#include "schema.h"
#include "sqlite.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <sqlite3.h>

using bench::median;
using bench::milliseconds;

namespace {

// Every tenth record gets one to three slots of broadcast-like hours, days and seasons.
void addSchedules(const QString& path)
{
    data::DbHandle db;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db.reset(raw);
    data::exec(db.get(), QStringLiteral("BEGIN"));
    data::ensureScheduleTable(db.get());
    QRandomGenerator random(34);
    const char* const days[] = {"", "", "", "Mo-Fr", "Sa,Su", "135", "irr", "1.Sa", "We-Mo", "Su"};
    const char* const seasons[][2] = {{"", ""}, {"", ""}, {"2503", "2510"}, {"2510", "2503"}, {"0106", ""}};
    data::SlotWriter writer(db.get());
    qint64 scheduled = 0;
    data::Statement keys(db.get(), QStringLiteral("SELECT k FROM log WHERE k % 10 = 0"));
    while (keys.step()) {
        QList<data::Slot> times;
        const int count = 1 + int(random.bounded(3));
        for (int i = 0; i < count; ++i) {
            const int start = int(random.bounded(96)) * 15;
            const int end = (start + 15 * (1 + int(random.bounded(16)))) % 1440;
            const auto& season = seasons[random.bounded(5)];
            const QString time = QStringLiteral("%1%2-%3%4")
                                     .arg(start / 60, 2, 10, QLatin1Char('0'))
                                     .arg(start % 60, 2, 10, QLatin1Char('0'))
                                     .arg(end / 60, 2, 10, QLatin1Char('0'))
                                     .arg(end % 60, 2, 10, QLatin1Char('0'));
            times.push_back(data::Slot{
                *data::parseSchedule(time, QString::fromLatin1(days[random.bounded(10)]),
                                     QString::fromLatin1(season[0]), QString::fromLatin1(season[1])),
                QStringLiteral("E"),
                QStringLiteral("Eu"),
                {},
                1});
        }
        writer.add(keys.columnInt64(0), times);
        ++scheduled;
    }
    data::exec(db.get(), QStringLiteral("COMMIT"));
    data::exec(db.get(), QStringLiteral("ANALYZE"));
    std::printf("scheduled %lld records\n", scheduled);
}

// The bare engine through the same statement: the first `limit` rows (all when 0).
double floorRows(sqlite3* db, const QString& sql, int limit, qint64* rows = nullptr)
{
    const QByteArray text = sql.toUtf8();
    return milliseconds([&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr);
        qint64 n = 0;
        while ((limit == 0 || n < limit) && sqlite3_step(stmt) == SQLITE_ROW) {
            bench::g_sink = sqlite3_column_int64(stmt, 0);
            ++n;
        }
        sqlite3_finalize(stmt);
        if (rows)
            *rows = n;
    });
}

// What the engine does for a statement, its plan's lines joined.
QString plan(sqlite3* db, const QString& sql)
{
    data::Statement explain(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList lines;
    while (explain.step())
        lines << explain.columnText(3);
    return lines.join(QStringLiteral("; "));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchLog base = bench::benchLog(argc, argv);
    const QString path = QString(base.path).replace(QStringLiteral(".mdb"), QStringLiteral("-onair.mdb"));
    if (!QFile::exists(path)) {
        QFile::copy(base.path, path);
        addSchedules(path);
    }
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    sqlite3* db = connection.handle();

    // Three moments: a weekday afternoon, a weekend night past midnight, a summer morning.
    const QDateTime moments[] = {QDateTime(QDate(2027, 1, 4), QTime(16, 40), Qt::UTC),
                                 QDateTime(QDate(2027, 1, 10), QTime(0, 30), Qt::UTC),
                                 QDateTime(QDate(2026, 7, 1), QTime(7, 5), Qt::UTC)};
    const int runs = 5;
    std::vector<double> firsts, counts, firstFloors, countFloors;
    qint64 onAir = 0, total = 0;
    for (int run = 0; run < runs; ++run) {
        for (const QDateTime& moment : moments) {
            const QString sql =
                data::listQueryText(QStringLiteral("freq_rx/1000"), data::onAirCondition(moment));
            data::Query list(&connection);
            list.setSql(sql);
            firsts.push_back(milliseconds([&] { list.open(); }));
            counts.push_back(firsts.back() + milliseconds([&] { list.readAll(); }));
            onAir = list.recordCount();
            firstFloors.push_back(floorRows(db, sql, 50));
            countFloors.push_back(floorRows(db, sql, 0, &total));
            if (total != onAir)
                throw data::DbError(
                    QStringLiteral("the list holds %1 records, the engine gave %2").arg(onAir).arg(total));
        }
    }
    std::printf("\n%lld records, a tenth on a schedule; %lld on air at the last moment\n", base.rows, onAir);
    std::printf("plan of «В эфире сейчас»: %s\n",
                qPrintable(plan(db, data::listQueryText(QStringLiteral("freq_rx/1000"),
                                                        data::onAirCondition(moments[0])))));
    std::printf("«В эфире сейчас» first rows   %8.2f ms (goal 50)   floor (first 50 rows) %8.2f ms\n",
                median(firsts), median(firstFloors));
    std::printf("«В эфире сейчас» count        %8.2f ms (goal 500)  floor (every row)     %8.2f ms\n",
                median(counts), median(countFloors));

    // The panel: a cursor move reads the record's frequency and the window about it; a receiver step the
    // window alone.
    data::NearbyRecords nearby(db, QStringLiteral("freq_rx/1000"), QString());
    QRandomGenerator random(9);
    const qint64 lastKey = [&] {
        data::Statement last(db, QStringLiteral("SELECT max(k) FROM log"));
        last.step();
        return last.columnInt64(0);
    }();
    std::vector<double> moves, steps, seeks;
    qint64 shown = 0;
    data::Statement seek(db,
                         QStringLiteral("SELECT k FROM log WHERE freq_rx BETWEEN ?1 AND ?2 ORDER BY freq_rx, "
                                        "k LIMIT 200"));
    for (int i = 0; i < 400; ++i) {
        const qint64 key = 1 + qint64(random.bounded(quint64(lastKey)));
        moves.push_back(milliseconds([&] {
            if (const std::optional<double> hz = nearby.frequencyOf(key))
                shown += nearby.find(*hz, data::NearbyRecords::defaultHalfWidth(*hz)).size();
        }));
        const double hz = 3e6 + random.bounded(27e6);
        steps.push_back(milliseconds([&] { shown += nearby.find(hz, 5e3).size(); }));
        seeks.push_back(milliseconds([&] {
            seek.bind(1, hz - 5e3);
            seek.bind(2, hz + 5e3);
            while (seek.step())
                bench::g_sink = seek.columnInt64(0);
            seek.reset();
        }));
    }
    std::printf("plan of the panel's read: %s\n", qPrintable(plan(db, nearby.sql())));
    std::sort(moves.begin(), moves.end());
    std::sort(steps.begin(), steps.end());
    std::printf("panel after a cursor move     %8.3f ms median, %8.3f ms worst (goal 20)\n", median(moves),
                moves.back());
    std::printf("panel after a receiver step   %8.3f ms median, %8.3f ms worst (goal 20)   floor (one seek) "
                "%8.3f ms\n",
                median(steps), steps.back(), median(seeks));
    std::printf("(%lld records shown in all)\n", shown);
    return 0;
}
