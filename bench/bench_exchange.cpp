// Lists in and out, each beside its floor measured in the same run:
//   export of a whole log to each format beside the stock sqlite3 shell writing the same rows in list order
//   as CSV (sqlite3 -csv LOG 'select * from log order by freq_rx, k' > out.csv), and the peak memory of
//   `logdb export` of a bigger log to each format;
//   adding records from our CSV beside a bare prepared INSERT loop of the same records in one transaction,
//   and the same file again into the log that then holds them all (every record a duplicate);
//   adding an EiBi schedule of 13,000 lines;
//   `logdb add` of our CSV as a user runs it, its time and peak memory beside the stock sqlite3 shell's
//   `.import` of the same file and `insert into log select ...` of its rows.
//
// Goals: the CSV export at most the shell's time, every other format at most 1.5 times it, an export of
// 5,000,000 records in at most 64 MB; adding at most 1.3 times its floor, EiBi well under a second,
// `logdb add` at most the shell's time in at most 64 MB. Peak memory is the child's maximum resident set,
// as /usr/bin/time -v gives it.
// Usage: bench_exchange [EXPORT_ROWS [ADD_ROWS [SHELL_ROWS [MEMORY_ROWS]]]]
//        (default 1000000 100000 1000000 5000000; a MEMORY_ROWS of 0 leaves the export's memory out)

#include "adder.h"
#include "benchutil.h"
#include "connection.h"
#include "exporter.h"
#include "generatelog.h"
#include "liststatement.h"
#include "newlog.h"
#include "readers.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using bench::median;
using bench::milliseconds;

namespace {

constexpr int kRuns = 3;
constexpr int kAddRuns = 5; // the add and its floor move most from run to run on a shared machine

data::Connection& openLog(data::Connection& c, const QString& path)
{
    c.setConnectionString(data::connectionStringFor(path));
    c.open();
    return c;
}

// The floor of adding: the records already in memory, bound and inserted by one prepared statement.
double insertFloor(const QString& path, const std::vector<exchange::Record>& records)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into log (freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, "
        "none) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        -1, &stmt, nullptr);
    const double ms = milliseconds([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const exchange::Record& r : records) {
            r.freqRx ? sqlite3_bind_double(stmt, 1, *r.freqRx) : sqlite3_bind_null(stmt, 1);
            r.freqTx ? sqlite3_bind_double(stmt, 2, *r.freqTx) : sqlite3_bind_null(stmt, 2);
            for (int c = 2; c < exchange::kColumnCount; ++c) {
                const QString& text = r.*exchange::textColumn(c);
                if (text.isEmpty()) {
                    sqlite3_bind_null(stmt, c + 1);
                } else {
                    const QByteArray utf8 = text.toUtf8();
                    sqlite3_bind_text(stmt, c + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ms;
}

// Reading every column of every record once in the list's order, storing nothing: what any export of
// whole records cannot go below.
double tableFloor(sqlite3* db)
{
    return milliseconds([&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "select k, freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, none "
            "from log order by freq_rx, k",
            -1, &stmt, nullptr);
        int64_t acc = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            acc += sqlite3_column_int64(stmt, 0);
            acc += int64_t(sqlite3_column_double(stmt, 1) + sqlite3_column_double(stmt, 2));
            for (int c = 3; c < 13; ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                acc += text ? text[0] + sqlite3_column_bytes(stmt, c) : 0;
            }
        }
        sqlite3_finalize(stmt);
        bench::g_sink = acc;
    });
}

// A program run to its end, its output to `output` (thrown away by default): its time and peak resident
// memory. Run under
// /usr/bin/time, whose own small process starts it: a child of this one would count this process's
// memory as its own, as Linux carries the peak across exec.
struct ProcessRun {
    double ms = 0;
    double maxRssMb = 0;
    bool ok = false;
};

ProcessRun runProgram(const QStringList& arguments, const QString& figures,
                      const QString& output = QStringLiteral("/dev/null"))
{
    QStringList all = {QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"),
                       QStringLiteral("-o"), figures};
    all += arguments;
    std::vector<QByteArray> bytes;
    for (const QString& a : all)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputPath = QFile::encodeName(output);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    pid_t pid = 0;
    int status = 0;
    run.ms = milliseconds([&] {
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            run.ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    posix_spawn_file_actions_destroy(&actions);
    QFile out(figures);
    if (out.open(QIODevice::ReadOnly))
        // Kilobytes, on the last line: a program that failed has a line about it before.
        run.maxRssMb = out.readAll().trimmed().split('\n').last().toDouble() / 1024;
    return run;
}

qint64 logRows(const QString& path)
{
    data::Connection c;
    openLog(c, path);
    data::Statement count(c.handle(), QStringLiteral("select count(*) from log"));
    count.step();
    return count.columnInt64(0);
}

// A season's schedule as EiBi publishes it: Latin-1, CRLF, a header, eleven fields a line.
QByteArray eibiSchedule(int lines)
{
    static const char* const kStations[] = {"Radio Romania Int.",
                                            "China Radio Int.",
                                            "Voice of Turkey",
                                            "R\xE1"
                                            "dio Nacional",
                                            "BBC World Service",
                                            "Radio Taiwan Int."};
    static const char* const kItu[] = {"ROU", "CHN", "TUR", "B", "G", "TWN"};
    QByteArray s =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;"
        "Stop:60;\r\n";
    for (int i = 0; i < lines; ++i) {
        const int k = i % 6;
        s += QByteArray::number(2300 + (i * 7) % 23000) + (i % 4 ? "" : ".5") + ";" +
             QByteArray::number(i % 24 * 100).rightJustified(4, '0') + "-" +
             QByteArray::number((i % 24 + 1) * 100).rightJustified(4, '0') + ";" + (i % 3 ? "" : "Mo-Fr") +
             ";" + kItu[k] + ";" + kStations[k] + ";E,F;Eu;" + (i % 5 ? "" : "/ARM") + ";1;;\r\n";
    }
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); // as logdb does
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each figure as it comes, also into a file
    QCoreApplication app(argc, argv);
    const qint64 exportRows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 addRows = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100000;
    const qint64 shellRows = argc > 3 ? QByteArray(argv[3]).toLongLong() : 1000000;
    const qint64 memoryRows = argc > 4 ? QByteArray(argv[4]).toLongLong() : 5000000;
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return QDir(dir.path()).filePath(QString::fromUtf8(name)); };

    const QStringList writable = exchange::writableFormatNames();

    // The peak memory of the tool's export of a bigger log, each format in a process of its own.
    if (memoryRows > 0) {
        exchange::generateLog(at("huge.mdb"), memoryRows, exchange::kDefaultSeed);
        std::printf("peak memory of logdb export of %lld records (goal <= 64 MB):\n", qlonglong(memoryRows));
        for (const QString& name : writable) {
            const QString out = at("huge.out");
            QFile::remove(out);
            const ProcessRun run = runProgram({QStringLiteral(LOGDB_PATH), QStringLiteral("export"),
                                               at("huge.mdb"), out, QStringLiteral("--format"), name},
                                              at("figures"));
            // A sheet refuses more records than it holds, after its first 1,048,575.
            std::printf("  %-8s %5.1f MB in %6.0f ms%s\n", qPrintable(name), run.maxRssMb, run.ms,
                        run.ok ? "" : " (refused: more records than the format holds)");
        }
        QFile::remove(at("huge.out"));
        QFile::remove(at("huge.mdb"));
    }

    // Export.
    exchange::generateLog(at("big.mdb"), exportRows, exchange::kDefaultSeed);
    data::Connection big;
    openLog(big, at("big.mdb"));
    const QByteArray list = data::listQueryText(QStringLiteral("freq_rx"), {}).toUtf8();
    std::vector<exchange::Format> formats;
    for (const QString& name : writable) {
        const exchange::Format format = *exchange::formatByName(name);
        if (format != exchange::Format::Xlsx || exportRows <= 1048575)
            formats.push_back(format);
    }
    // The floors, the shell and the exports taken in turns, run after run, so that a machine that gets busier
    // or quieter meanwhile moves all alike.
    std::vector<double> floors, tables, shells;
    std::vector<std::vector<double>> exports(formats.size());
    std::vector<qint64> bytes(formats.size());
    qint64 shellBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        floors.push_back(bench::floorMilliseconds(big.handle(), list.constData()));
        tables.push_back(tableFloor(big.handle()));
        const ProcessRun shell = runProgram({QStringLiteral("sqlite3"), QStringLiteral("-csv"), at("big.mdb"),
                                             QStringLiteral("select * from log order by freq_rx, k")},
                                            at("figures"), at("sqlite3.csv"));
        if (!shell.ok) {
            std::printf("the sqlite3 shell did not run (are sqlite3 and /usr/bin/time installed?)\n");
            return 1;
        }
        shells.push_back(shell.ms);
        shellBytes = QFile(at("sqlite3.csv")).size();
        QFile::remove(at("sqlite3.csv"));
        for (size_t f = 0; f < formats.size(); ++f) {
            const QString out = at("out.list");
            QFile::remove(out);
            exports[f].push_back(milliseconds([&] { exchange::exportList(big, {}, formats[f], out); }));
            bytes[f] = QFile(out).size();
        }
    }
    QFile::remove(at("out.list"));
    const double shellExportTime = median(shells);
    std::printf(
        "%lld records; the list query's floor %.0f ms; every column in list order read once, bare: %.0f ms; "
        "the sqlite3 shell's CSV of the same rows in list order (%.0f MB): %.0f ms\n",
        qlonglong(exportRows), median(floors), median(tables), double(shellBytes) / 1e6, shellExportTime);
    if (exportRows > 1048575)
        std::printf("  xlsx: a sheet holds at most 1,048,575 records; not measured\n");
    for (size_t f = 0; f < formats.size(); ++f) {
        const double t = median(exports[f]);
        const double goal = formats[f] == exchange::Format::Csv ? 1.0 : 1.5;
        std::printf("  export to %-8s (%4.0f MB): %6.0f ms, %.2f us a record; ratio to the shell %.2f (goal "
                    "<= %.1f)\n",
                    qPrintable(exchange::formatName(formats[f])), double(bytes[f]) / 1e6, t,
                    t * 1000 / double(exportRows), t / shellExportTime, goal);
    }
    big.close();
    QFile::remove(at("big.mdb"));

    // Adding.
    exchange::generateLog(at("source.mdb"), addRows, 7);
    {
        data::Connection source;
        openLog(source, at("source.mdb"));
        exchange::exportList(source, {}, exchange::Format::Csv, at("add.csv"));
    }
    QFile csv(at("add.csv"));
    csv.open(QIODevice::ReadOnly);
    const std::vector<exchange::Record> records =
        exchange::readRecords(exchange::Format::Csv, csv.readAll(), QStringLiteral("add.csv"));
    std::vector<double> insertFloors, adds;
    qint64 added = 0;
    for (int run = 0; run < kAddRuns; ++run) {
        const QString floorLog = at("floor.mdb"), addLog = at("add.mdb");
        QFile::remove(floorLog);
        QFile::remove(addLog);
        exchange::createLog(floorLog);
        exchange::createLog(addLog);
        insertFloors.push_back(insertFloor(floorLog, records));
        data::Connection target;
        openLog(target, addLog);
        adds.push_back(milliseconds(
            [&] { added = exchange::addRecords(target, at("add.csv"), exchange::Format::Csv).added; }));
    }
    const double addFloor = median(insertFloors), addTime = median(adds);
    std::printf(
        "adding %lld records from CSV to an empty log (%lld added): %.0f ms; a bare prepared INSERT loop in "
        "one transaction %.0f ms; ratio %.2f (goal <= 1.3)\n",
        qlonglong(addRows), qlonglong(added), addTime, addFloor, addTime / addFloor);
    // The same file again, into the log that now holds every record of it: each is looked for, none added.
    std::vector<double> again;
    qint64 duplicates = 0;
    {
        data::Connection full;
        openLog(full, at("add.mdb"));
        for (int run = 0; run < kRuns; ++run)
            again.push_back(milliseconds([&] {
                duplicates = exchange::addRecords(full, at("add.csv"), exchange::Format::Csv).duplicates;
            }));
    }
    std::printf("adding them again to the log that holds them (%lld duplicates): %.0f ms\n",
                qlonglong(duplicates), median(again));

    // EiBi.
    {
        QFile f(at("sked-A26.csv"));
        f.open(QIODevice::WriteOnly);
        f.write(eibiSchedule(13000));
    }
    std::vector<double> eibi;
    for (int run = 0; run < kRuns; ++run) {
        const QString log = at("eibi.mdb");
        QFile::remove(log);
        exchange::createLog(log);
        data::Connection target;
        openLog(target, log);
        exchange::AddOptions all;
        all.withDuplicates = true;
        eibi.push_back(milliseconds(
            [&] { exchange::addRecords(target, at("sked-A26.csv"), exchange::Format::Eibi, all); }));
    }
    std::printf("adding an EiBi schedule of 13000 lines: %.0f ms (goal well under 1000)\n", median(eibi));

    // logdb add beside the shell, by turns, each into a new empty log.
    exchange::generateLog(at("shellsource.mdb"), shellRows, exchange::kDefaultSeed);
    {
        data::Connection source;
        openLog(source, at("shellsource.mdb"));
        exchange::exportList(source, {}, exchange::Format::Csv, at("shell.csv"));
    }
    QString columns, values;
    for (int c = 0; c < exchange::kColumnCount; ++c) {
        const QString name = QString::fromLatin1(exchange::columnName(c));
        columns += (c ? QStringLiteral(", ") : QString()) + name;
        values += (c ? QStringLiteral(", ") : QString()) + QStringLiteral("nullif(%1, '')").arg(name);
    }
    const QString insertSelect =
        QStringLiteral("insert into log (%1) select %2 from imported").arg(columns, values);
    std::vector<double> ours, shell, oursMb, shellMb;
    qint64 oursRows = 0, shellLogRows = 0;
    bool failed = false;
    for (int run = 0; run < kAddRuns; ++run) {
        const QString oursLog = at("ours.mdb"), shellLog = at("shell.mdb");
        QFile::remove(oursLog);
        QFile::remove(shellLog);
        exchange::createLog(oursLog);
        exchange::createLog(shellLog);
        const ProcessRun a = runProgram({QStringLiteral(LOGDB_PATH), QStringLiteral("add"), oursLog,
                                         at("shell.csv"), QStringLiteral("--format"), QStringLiteral("csv")},
                                        at("figures"));
        const ProcessRun b =
            runProgram({QStringLiteral("sqlite3"), shellLog,
                        QStringLiteral(".import --csv %1 imported").arg(at("shell.csv")), insertSelect},
                       at("figures"));
        failed = failed || !a.ok || !b.ok;
        ours.push_back(a.ms);
        oursMb.push_back(a.maxRssMb);
        shell.push_back(b.ms);
        shellMb.push_back(b.maxRssMb);
        oursRows = logRows(oursLog);
        shellLogRows = logRows(shellLog);
    }
    if (failed)
        std::printf("logdb add or the sqlite3 shell failed (are sqlite3 and /usr/bin/time installed?)\n");
    const double oursTime = median(ours), shellTime = median(shell);
    std::printf("logdb add of a %lld-record CSV (%.0f MB) to an empty log: %.0f ms, %.0f MB at most (%lld "
                "added); the sqlite3 shell's .import and insert ... select: %.0f ms, %.0f MB (%lld added); "
                "ratio %.2f (goal <= 1, at most 64 MB)\n",
                qlonglong(shellRows), double(QFile(at("shell.csv")).size()) / 1e6, oursTime,
                *std::max_element(oursMb.begin(), oursMb.end()), qlonglong(oursRows), shellTime,
                *std::max_element(shellMb.begin(), shellMb.end()), qlonglong(shellLogRows),
                oursTime / shellTime);
    return failed ? 1 : 0;
}
