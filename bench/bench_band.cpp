// The window «Диапазон» on big logs: the first picture, a zoom step and a pan step at three zooms (the
// whole spectrum, shortwave, 2 m) and a click to the grid's cursor, each a real paint of the chart into an
// image, beside the floor: one seek of the list's index for each mark's edge on a bare connection, the
// least a picture counted column by column can cost.
//
// Goals: a pan or zoom step at most 16 ms at 100,000 records and 50 ms at 5,000,000; the first picture
// at most 300 ms; a click to the grid's cursor at most 50 ms.
// Usage: bench_band [ROWS...]   (default 100000 5000000)

#include "bandchart.h"
#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "listspectrum.h"
#include "liststatement.h"
#include "query.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

using bench::median;
using bench::milliseconds;

namespace {

constexpr int kWidth = 1000;
constexpr int kSteps = 15;

struct View {
    const char* name;
    double low;
    double high;
};

// One seek for each mark's edge: the first record at or above it.
double floorMilliseconds(sqlite3* db, const BandChart& chart)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select freq_rx from log where freq_rx >= ?1 order by freq_rx, k limit 1", -1,
                       &stmt, nullptr);
    const double ms = milliseconds([&] {
        for (int x = 0; x <= kWidth; x += BandChart::kMarkWidth) {
            sqlite3_bind_double(stmt, 1, chart.hzAt(x));
            if (sqlite3_step(stmt) == SQLITE_ROW)
                bench::g_sink = int64_t(sqlite3_column_double(stmt, 0));
            sqlite3_reset(stmt);
        }
    });
    sqlite3_finalize(stmt);
    return ms;
}

void run(qint64 rows, int argc, char** argv)
{
    char count[32];
    std::snprintf(count, sizeof count, "%lld", rows);
    char* args[] = {argv[0], count, argc > 2 ? argv[2] : nullptr};
    const bench::BenchLog log = bench::benchLog(argc > 2 ? 3 : 2, args, rows);

    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(log.path));
    connection.open();
    data::Query list(&connection);
    list.setSql(data::listQueryText(QStringLiteral("freq_rx/1000000"), QString()));
    list.open();
    list.readAll();
    data::ListSpectrum spectrum(list);
    BandChart chart;
    chart.resize(kWidth + 16, 300);
    chart.setUnit(QStringLiteral("МГц"));
    QImage image(chart.size(), QImage::Format_RGB32);
    const auto paint = [&] { chart.render(&image); };

    chart.setSpectrum(&spectrum);
    const double first = milliseconds(paint);
    std::printf("\n%lld records: first picture %.1f ms (goal 300)\n", rows, first);
    const double stepGoal = rows <= 100000 ? 16 : 50;
    const View views[] = {{"whole spectrum", BandChart::kLowest, BandChart::kHighest},
                          {"shortwave", 3e6, 30e6},
                          {"2 m", 144e6, 146e6}};
    for (const View& v : views) {
        chart.setView(v.low, v.high);
        paint();
        std::vector<double> zooms, pans, floors;
        for (int i = 0; i < kSteps; ++i) {
            const double x = 200 + 40 * i;
            zooms.push_back(milliseconds([&] {
                chart.zoomAbout(x, i % 2 ? 0.8 : 1.25);
                paint();
            }));
            pans.push_back(milliseconds([&] {
                chart.pan(i % 2 ? -kWidth / 8.0 : kWidth / 8.0);
                paint();
            }));
            floors.push_back(floorMilliseconds(connection.handle(), chart));
        }
        std::printf("  %-15s zoom step %6.2f ms, pan step %6.2f ms, floor %6.2f ms (goal %.0f), %zu marks\n",
                    v.name, median(zooms), median(pans), median(floors), stepGoal, chart.marks().size());
    }
    // A click: a press and a release on a mark, the list's cursor moved to its record, the chart painted.
    QObject::connect(&chart, &BandChart::markClicked, &chart, [&](int row) {
        list.moveTo(row + 1);
        chart.setCursorFrequency(spectrum.frequency(row));
    });
    chart.setView(144e6, 146e6);
    paint();
    std::vector<double> clicks;
    for (int i = 0; i < kSteps && !chart.marks().empty(); ++i) {
        const QPointF at(chart.marks()[size_t(i) % chart.marks().size()].x + 1, 100);
        clicks.push_back(milliseconds([&] {
            QMouseEvent press(QEvent::MouseButtonPress, at, chart.mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&chart, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, chart.mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&chart, &release);
            paint();
        }));
    }
    if (!clicks.empty())
        std::printf("  click to the grid's cursor %.2f ms (goal 50), the cursor on record %lld\n",
                    median(clicks), list.field(QStringLiteral("k")).asInteger());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<qint64> sizes;
    for (int i = 1; i < argc && i < 2; ++i)
        sizes.push_back(QByteArray(argv[i]).toLongLong());
    if (sizes.empty())
        sizes = {100000, 5000000};
    for (qint64 rows : sizes)
        run(rows, argc, argv);
    return 0;
}
