// What the scan and the receptions cost, each beside its goal in the same run:
//  - the scan's pace at a 150 ms dwell through a local rigctld (Hamlib's dummy receiver), in records a
//    second, beside the goal of 5 and the floor: the longer of the dwell and rigctld's own frequency set;
//  - how long after a signal comes up on the record the receiver is on the scan stops there, against a
//    receiver that reports a level on chosen frequencies (the suites' level server), beside one dwell;
//  - a reception written at the window's key (one key, F11: data::addReception as the window calls it)
//    and the tooltip's read of the last one, on a log of ROWS records, beside 20 ms.
//
//   bench_scan [ROWS [FOLDER]]      (ROWS by default 5,000,000; the log is made once and reused)

#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "control.h"
#include "levelserver.h"
#include "receptions.h"
#include "scan.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace {

constexpr int kDwell = 150;

// Runs the event loop until `done` or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

receiver::Settings settingsFor(const QString& address)
{
    receiver::Settings s;
    s.address = address;
    s.timeout = 5000;
    return s;
}

void pace()
{
    const int port = rigtest::freePort();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    QProcess rig;
    rig.setStandardOutputFile(QProcess::nullDevice());
    rig.setStandardErrorFile(QProcess::nullDevice());
    rig.start(QStringLiteral("rigctld"),
              {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
               QStringLiteral("-t"), QString::number(port)});
    if (!rig.waitForStarted(10000) || !waitFor([&] { return rigtest::accepts(port); }, 10000)) {
        std::printf("rigctld did not start: install libhamlib-utils\n");
        return;
    }
    // The floor: rigctld's own time for a frequency set, asked on a plain socket, beside the dwell.
    double setMs = 0;
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        socket.waitForConnected(5000);
        constexpr int kSets = 20;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kSets; ++i) {
            socket.write(QByteArray("F ") + QByteArray::number(144000000 + 25000 * i) + '\n');
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            socket.readLine();
        }
        setMs = t.nsecsElapsed() / 1e6 / kSets;
    }
    receiver::Control control(settingsFor(address));
    receiver::ScanPlan plan;
    for (int i = 0; i < 20; ++i) // above 50 MHz the dummy's level stays below -21 dB: no stop
        plan.steps.push_back({qint64(i + 1), 144e6 + 25e3 * i, QStringLiteral("FM")});
    plan.settings.dwell = kDwell;
    plan.settings.threshold = 0;
    int steps = 0;
    QElapsedTimer clock;
    qint64 firstAt = 0, lastAt = 0;
    QObject::connect(&control, &receiver::Control::scanAt, &control, [&](qint64) {
        if (steps++ == 0)
            firstAt = clock.nsecsElapsed();
        lastAt = clock.nsecsElapsed();
    });
    clock.start();
    control.startScan(plan);
    constexpr int kSteps = 41;
    waitFor([&] { return steps >= kSteps || !control.isScanning(); }, 60000);
    control.stopScan();
    if (steps < kSteps) {
        std::printf("the scan stopped after %d records\n", steps);
    } else {
        const double perSecond = (steps - 1) / ((lastAt - firstAt) / 1e9);
        // A dwell is the record's whole turn, the tune within it: the floor is the longer of the two.
        std::printf(
            "scan through rigctld -m 1 at a %d ms dwell: %.2f records/s over %d records (goal at least 5; "
            "floor: %.2f, the longer of the dwell and rigctld's own %.1f ms a frequency set)\n",
            kDwell, perSecond, steps - 1, 1000.0 / std::max<double>(kDwell, setMs), setMs);
    }
    rig.terminate();
    rig.waitForFinished(5000);
}

void stopLatency()
{
    rigtest::LevelServer server;
    receiver::Control control(settingsFor(server.address()));
    receiver::ScanPlan plan;
    for (int i = 0; i < 10; ++i)
        plan.steps.push_back({qint64(i + 1), 7e6 + 5e3 * i, QStringLiteral("AM")});
    plan.settings.dwell = kDwell;
    plan.settings.threshold = -20;
    plan.settings.delay = 0;
    // Each record in turn: its signal comes up as the receiver gets there, and goes after one read.
    QElapsedTimer clock;
    clock.start();
    int target = 1;
    qint64 upAt = 0;
    std::vector<double> latencies;
    QObject::connect(&control, &receiver::Control::scanAt, &control, [&](qint64 key) {
        if (key != target || upAt)
            return;
        server.loud(plan.steps[int(key) - 1].frequency, 0, 1);
        upAt = clock.nsecsElapsed();
    });
    QObject::connect(&control, &receiver::Control::scanHeld, &control,
                     [&](qint64 key, const receiver::Reading&) {
                         if (key != target || !upAt)
                             return;
                         latencies.push_back((clock.nsecsElapsed() - upAt) / 1e6);
                         upAt = 0;
                         target = target % 10 + 1;
                     });
    control.startScan(plan);
    waitFor([&] { return latencies.size() >= 20 || !control.isScanning(); }, 60000);
    control.stopScan();
    if (latencies.empty()) {
        std::printf("the scan never stopped\n");
        return;
    }
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    std::printf(
        "stop after the signal came up on the record tuned: median %.1f ms, worst %.1f ms of %zu "
        "(goal within one dwell, %d ms; the level is read at the dwell's end, then its answer comes)\n",
        bench::median(latencies), worst, latencies.size(), kDwell);
}

void receptionWrite(int argc, char** argv)
{
    const bench::BenchLog log = bench::benchLog(argc, argv, 5000000);
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(log.path));
    connection.open();
    sqlite3* db = connection.handle();
    const bool hadTable = data::hasReceptionTable(db);
    std::mt19937_64 random(1);
    std::uniform_int_distribution<qint64> key(1, log.rows);
    std::vector<double> write, read;
    std::vector<qint64> ids;
    for (int i = 0; i < 200; ++i) {
        data::Reception r;
        r.key = key(random);
        r.utc = QDateTime::currentDateTimeUtc();
        r.level = -12;
        r.frequency = 7.1e6;
        r.mode = QStringLiteral("AM");
        write.push_back(bench::milliseconds([&] { ids.push_back(data::addReception(db, r)); }));
        read.push_back(bench::milliseconds([&] { bench::g_sink = data::lastReception(db, r.key)->id; }));
    }
    for (const qint64 id : ids)
        data::removeReception(db, id);
    if (!hadTable)
        data::exec(db, QStringLiteral("DROP TABLE reception; DROP TABLE scan_skip"));
    std::printf("a reception written (one key, F11) on %lld records: median %.2f ms, worst %.2f ms of %zu; "
                "its last read for the tooltip: median %.3f ms, worst %.3f ms (goal at most 20 ms)\n",
                log.rows, bench::median(write), *std::max_element(write.begin(), write.end()), write.size(),
                bench::median(read), *std::max_element(read.begin(), read.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    pace();
    stopLatency();
    receptionWrite(argc, argv);
    return 0;
}
