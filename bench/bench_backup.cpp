// The copy of a big log: through the engine's online backup as the «Резервная копия…» command makes it (in
// steps, the window going on) and as the daily copy makes it (one step), beside the floor measured in the
// same run: a plain copy of the same file with the copy written to disk, as `cp` and `sync` would do it.
// Also the copy made while another connection saves a record every 200 ms; the day's copy made ahead, what
// the day's first write then waits for, and what it waits for when it comes right after the copy began; what
// the check before each later write costs; and the memory: the high-water mark of the process over all of
// the copies beside its steady state before them (the pages come through the engine's small cache, never a
// map of the file).
//
//   bench_backup [ROWS [FOLDER]]     (default 1000000; the log is made once in FOLDER and reused, as
//                                     bench_window makes it)

#include "backup.h"
#include "benchlog.h"
#include "benchutil.h"
#include "connection.h"
#include "dailycopies.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <vector>

using bench::median;
using bench::milliseconds;

namespace {

constexpr int kRuns = 3;

double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void fsyncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
}

void line(const char* what, double ms, double floor, double megabytes)
{
    std::printf("%-52s %8.1f ms  %6.0f MB/s   floor %8.1f ms\n", what, ms, megabytes / (ms / 1000), floor);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchLog bl = bench::benchLog(argc, argv);
    const qint64 rows = bl.rows;
    const QString& dir = bl.folder;
    const QString& path = bl.path;
    const QString work = QDir(dir).absoluteFilePath(QStringLiteral("backup-%1").arg(rows));
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const QString target = work + QStringLiteral("/copy.mdb");
    const double megabytes = QFileInfo(path).size() / 1048576.0;
    std::printf("rows: %lld, log %.0f MB\n", rows, megabytes);

    // The steady state: the process with a connection on the log, as the program always has one.
    data::Connection open;
    open.setConnectionString(data::connectionStringFor(path));
    open.setReadOnly(true);
    open.open();
    data::exec(open.handle(), QStringLiteral("SELECT count(*) FROM log WHERE k < 100"));
    bench::resetHighWater();
    const double steady = statusMegabytes("VmRSS:");

    std::vector<double> floor, stepped, whole, writing;
    int saves = 0;
    for (int run = 0; run < kRuns; ++run) {
        floor.push_back(milliseconds([&] {
            std::filesystem::copy_file(path.toStdString(), target.toStdString());
            fsyncFile(target);
        }));
        QFile::remove(target);

        stepped.push_back(milliseconds([&] { data::LogBackup(path, target).run(); }));
        QFile::remove(target);

        whole.push_back(milliseconds([&] {
            data::LogBackup b(path, target);
            b.setStepPages(-1);
            b.run();
        }));
        QFile::remove(target);

        // Another connection saves a record every 200 ms while the copy runs on a worker thread.
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            data::LogBackup(path, target).run();
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!done &&
                sqlite3_exec(db, "UPDATE log SET qth=qth WHERE k=1", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++saves;
        }
        worker.join();
        writing.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        sqlite3_close(db);
        QFile::remove(target);
    }
    const double f = median(floor);
    line("plain file copy and fsync (the floor)", f, f, megabytes);
    line("online backup, steps of 1024 pages (the command)", median(stepped), f, megabytes);
    line("online backup, one step (the daily copy)", median(whole), f, megabytes);
    line("online backup in steps, a save every 200 ms", median(writing), f, megabytes);
    std::printf("  (%d saves during %d copies; each starts the copy over)\n", saves, kRuns);

    // The day's copy: made ahead on a worker, then named before the day's first write.
    const QString log = work + QStringLiteral("/log.mdb");
    std::filesystem::copy_file(path.toStdString(), log.toStdString());
    data::DailyCopySettings settings;
    settings.sizeLimit = qint64(1) << 40;
    const QDate today = QDate::currentDate();
    std::vector<double> ahead, named, hurried;
    for (int run = 0; run < kRuns; ++run) {
        data::DayCopy copy(log, today.addDays(run * 2), settings);
        ahead.push_back(milliseconds([&] { copy.make(); }));
        named.push_back(milliseconds([&] {
            if (copy.putInPlace().kind != data::DailyCopies::Outcome::Made)
                std::printf("the day's copy was not made\n");
        }));
        // A write that comes right after the copy began waits for the rest, in one step.
        data::DayCopy during(log, today.addDays(run * 2 + 1), settings);
        std::atomic<bool> begun{false};
        during.setAfterStep([&](bool writeWaits) {
            begun = true;
            return !writeWaits;
        });
        std::thread worker([&] { during.make(); });
        while (!begun)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hurried.push_back(milliseconds([&] {
            during.hurry(QDeadlineTimer(5000));
            worker.join();
            during.putInPlace();
        }));
    }
    std::printf(
        "daily copy: made ahead on a worker in %.1f ms; the day's first write then waits %.2f ms; one "
        "that comes right after the copy began waits %.1f ms (its last step)\n",
        median(ahead), median(named), median(hurried));

    // The check before each later write.
    data::DailyCopies daily;
    daily.beforeFirstWrite(log, today, settings);
    constexpr int kChecks = 1000000;
    const double later = milliseconds([&] {
        for (int i = 0; i < kChecks; ++i)
            daily.beforeFirstWrite(log, today, settings);
    });
    std::printf("daily copy: the check before every later write %.1f ns\n", later * 1e6 / kChecks);

    const double high = statusMegabytes("VmHWM:");
    std::printf(
        "memory: steady %.1f MiB before the copies, high-water over all of them %.1f MiB (%.2f x)   goal "
        "1.25 x\n",
        steady, high, high / steady);
    QDir(work).removeRecursively();
    return 0;
}
