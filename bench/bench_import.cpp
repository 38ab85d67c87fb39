// Import of an old-engine log (log_big.mdb: 100,000 observations) beside the reader's floor: the time
// `mdb-export FILE log > /dev/null` takes to dump the same table to text with the same library.
//
// Goal: the whole import (reading, writing, indexes, renaming into place) at most 1.25 times the floor.
// Usage: bench_import [FILE.mdb] [RUNS]   (default: the shared fixture log_big.mdb, 5 runs)

#include "benchutil.h"
#include "exchangeerror.h"
#include "jetimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using bench::median;
using bench::milliseconds;

namespace {

constexpr double kGoal = 1.25;

double exportRun(const QString& program, const QString& file)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return milliseconds([&] {
        p.start(program, {file, QStringLiteral("log")});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("mdb-export failed");
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString source = args.size() > 1 ? args[1] : QStringLiteral(FIXTURES "/jet/log_big.mdb");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (!QFile::exists(source) || mdbExport.isEmpty()) {
        std::fprintf(stderr, "bench_import: needs %s and mdb-export (package mdbtools)\n",
                     qPrintable(source));
        return 1;
    }
    QTemporaryDir dir;

    try {
        // One warm-up of each, so that both read the file from the page cache.
        exportRun(mdbExport, source);
        std::vector<double> imports, exports;
        qint64 rows = 0, logRows = 0;
        for (int i = 0; i < runs; ++i) {
            exports.push_back(exportRun(mdbExport, source));
            const QString target = dir.filePath(QStringLiteral("log%1.mdb").arg(i));
            imports.push_back(milliseconds([&] {
                const exchange::ImportSummary s = exchange::importJet(source, target);
                rows = s.rows;
                logRows = s.tables.isEmpty() ? 0 : s.tables.first().rows;
            }));
            QFile::remove(target);
        }
        const double imp = median(imports), exp = median(exports);
        const double best = *std::min_element(imports.begin(), imports.end());
        const double bestExport = *std::min_element(exports.begin(), exports.end());
        std::printf("import of %s: %lld rows (log %lld), %d runs\n",
                    qPrintable(QDir::toNativeSeparators(QDir::cleanPath(source))),
                    static_cast<long long>(rows), static_cast<long long>(logRows), runs);
        std::printf("  import           median %8.1f ms  best %8.1f ms  %9.0f rows/s\n", imp, best,
                    double(rows) / (imp / 1000));
        std::printf("  mdb-export log   median %8.1f ms  best %8.1f ms  %9.0f rows/s (the reader's floor)\n",
                    exp, bestExport, double(logRows) / (exp / 1000));
        std::printf("  ratio            median %8.2f     best %8.2f     goal <= %.2f: %s\n", imp / exp,
                    best / bestExport, kGoal, imp / exp <= kGoal ? "met" : "NOT met");
    } catch (const exchange::ExchangeError& e) {
        std::fprintf(stderr, "bench_import: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
        return 1;
    }
    return 0;
}
