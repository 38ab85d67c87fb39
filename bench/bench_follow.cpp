// What one step of following the receiver costs on a big log: finding the record nearest the receiver's
// frequency within the list's filter (NearestRecord's two seeks, a third on a tie), as the window does
// each time the receiver reports a new frequency, and the window's whole step: that seek and the main
// list's cursor moved to the record found, in the list as the window holds it. Beside them the floor measured
// in the same run: one bare single-row seek on the frequency index, prepared once. Goal: under 10 ms a step.
//
//   bench_follow ROWS [FOLDER]
//
// The log of ROWS observations is made once, as `logdb generate` makes it, in FOLDER (by default benchlogs
// beside the build's bench folder) and reused.

#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "generatelog.h"
#include "liststatement.h"
#include "nearestrecord.h"
#include "query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

using bench::median;

namespace {

struct Figures {
    double median = 0;
    double max = 0;
};

Figures figures(const std::vector<double>& ms)
{
    return {median(ms), *std::max_element(ms.begin(), ms.end())};
}

// Tuning across the band in 5 kHz steps from 3 to 30 MHz, then random jumps over the whole range.
std::vector<double> frequencies()
{
    std::vector<double> f;
    for (double hz = 3e6; hz < 30e6; hz += 5000)
        f.push_back(hz);
    std::mt19937_64 random(25);
    std::uniform_real_distribution<double> anywhere(10e3, 3e9);
    for (int i = 0; i < 5000; ++i)
        f.push_back(std::round(anywhere(random)));
    return f;
}

Figures floorSeek(sqlite3* db, const std::vector<double>& hz)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select k from log where freq_rx >= ?1 order by freq_rx limit 1", -1, &s, nullptr);
    std::vector<double> ms;
    for (double f : hz) {
        ms.push_back(bench::milliseconds([&] {
            sqlite3_bind_double(s, 1, f);
            if (sqlite3_step(s) == SQLITE_ROW)
                bench::g_sink = sqlite3_column_int64(s, 0);
            sqlite3_reset(s);
        }));
    }
    sqlite3_finalize(s);
    return figures(ms);
}

Figures steps(sqlite3* db, const QString& condition, const std::vector<double>& hz, qint64* found)
{
    data::NearestRecord nearest(db, condition);
    std::vector<double> ms;
    *found = 0;
    for (double f : hz) {
        std::optional<data::Nearest> n;
        ms.push_back(bench::milliseconds([&] { n = nearest.find(f); }));
        *found += n ? 1 : 0;
    }
    return figures(ms);
}

// The nearest record found and the cursor of the opened list moved to it, as following does in the window.
Figures windowSteps(const QString& path, const QString& condition, const std::vector<double>& hz, int* moved)
{
    data::Connection connection;
    connection.setReadOnly(true);
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    data::Query list(&connection);
    list.setSql(data::listQueryText(QStringLiteral("freq_rx"), condition));
    list.open();
    list.readAll();
    data::NearestRecord nearest(connection.handle(), condition);
    std::vector<double> ms;
    *moved = 0;
    for (double f : hz) {
        ms.push_back(bench::milliseconds([&] {
            if (const std::optional<data::Nearest> n = nearest.find(f))
                *moved += list.locate(QStringLiteral("k"), n->key) ? 1 : 0;
        }));
    }
    return figures(ms);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchLog made = bench::benchLog(argc, argv, 5000000);
    const qint64 rows = made.rows;
    const QString dir = made.folder;
    const QString path = made.path;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<double> hz = frequencies();
    std::printf("%lld observations, %zu steps (a sweep of 3-30 MHz in 5 kHz steps and random jumps)\n", rows,
                hz.size());
    const Figures floor = floorSeek(db, hz);
    std::printf("%-44s median %7.3f ms   max %7.3f ms\n", "floor: one bare index seek", floor.median,
                floor.max);
    const struct {
        const char* filter;
        QString condition;
    } lists[] = {
        {"no filter", QString()},
        {"filter mode='USB'", QStringLiteral("mode='USB'")},
        {"filter mode like '%FM%'", QStringLiteral("mode like '%FM%'")},
    };
    for (const auto& list : lists) {
        qint64 found = 0;
        const Figures seek = steps(db, list.condition, hz, &found);
        int moved = 0;
        const Figures window = windowSteps(path, list.condition, hz, &moved);
        std::printf("%-44s median %7.3f ms   max %7.3f ms   goal < 10 ms   (%lld found)\n",
                    qPrintable(QStringLiteral("nearest record, ") + QLatin1String(list.filter)), seek.median,
                    seek.max, found);
        std::printf("%-44s median %7.3f ms   max %7.3f ms   goal < 10 ms   (%d moves)\n",
                    qPrintable(QStringLiteral("window's step, ") + QLatin1String(list.filter)), window.median,
                    window.max, moved);
    }
    sqlite3_close(db);
    return 0;
}
