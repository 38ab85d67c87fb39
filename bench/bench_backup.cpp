// The copy of a big log: through the engine's online backup as the «Резервная копия…» command makes it (in
// steps, the window going on) and as the daily copy makes it (one step), beside the floor measured in the
// same run: a plain copy of the same file with the copy written to disk, as `cp` and `sync` would do it.
// Also the copy made while another connection saves a record every 200 ms, and what the check before
// each write costs once the day's copy is there.
//
//   bench_backup [ROWS [FOLDER]]     (default 1000000; the log is made once in FOLDER and reused, as
//                                     bench_window makes it)

#include "backup.h"
#include "benchlog.h"
#include "benchutil.h"
#include "dailycopies.h"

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

    // The check before each write, once the day's copy is made.
    const QString log = work + QStringLiteral("/log.mdb");
    std::filesystem::copy_file(path.toStdString(), log.toStdString());
    data::DailyCopies daily;
    data::DailyCopySettings settings;
    settings.sizeLimit = qint64(1) << 40;
    const QDate today = QDate::currentDate();
    const double first = milliseconds([&] { daily.beforeFirstWrite(log, today, settings); });
    constexpr int kChecks = 1000000;
    const double later = milliseconds([&] {
        for (int i = 0; i < kChecks; ++i)
            daily.beforeFirstWrite(log, today, settings);
    });
    std::printf("daily copy: the day's first write waits %.1f ms; every later one %.1f ns\n", first,
                later * 1e6 / kChecks);
    QDir(work).removeRecursively();
    return 0;
}
