#pragma once

// The big log a benchmark runs on: `bench_x [ROWS [FOLDER]]` makes it once, as `logdb generate` does, in
// FOLDER (by default benchlogs beside the build's bench folder), and reuses it.

#include "generatelog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace bench {

struct BenchLog {
    qint64 rows;
    QString folder;
    QString path;
};

inline BenchLog benchLog(int argc, char** argv, qint64 defaultRows = 1000000)
{
    BenchLog log;
    log.rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : defaultRows;
    log.folder = argc > 2 ? QString::fromLocal8Bit(argv[2])
                          : QCoreApplication::applicationDirPath() + QStringLiteral("/../benchlogs");
    QDir().mkpath(log.folder);
    log.path = QDir(log.folder).absoluteFilePath(QStringLiteral("log-%1.mdb").arg(log.rows));
    if (!QFile::exists(log.path)) {
        std::printf("making a log of %lld observations in %s\n", log.rows, qPrintable(log.path));
        exchange::generateLog(log.path, log.rows);
    }
    return log;
}

} // namespace bench
