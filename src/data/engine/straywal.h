#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace data {

// The write-ahead log (`-wal`) and its index (`-shm`) beside a database file. The program never puts a
// file in WAL mode, yet the engine applies any `-wal` it finds at the first read, whatever file it came
// from: one copied in beside a log replaces the log's records with another's, for good at the next write.
struct WalFiles {
    QString path;         // the database file, as the engine opens it
    bool walMode = false; // the file's header says WAL (bytes 18 and 19 are 2)
    bool wal = false;     // a -wal is there
    qint64 walSize = 0;
    bool shm = false; // a -shm is there

    // Whether an open could read or make one of them (a read-only open must then not let the engine look).
    bool any() const { return walMode || wal || shm; }
};

// What lies beside `path`, whose first bytes are `head`. Throws DbError when a -wal, -shm or -journal there
// is not a regular file (the engine would wait on a FIFO for good).
WalFiles findWalFiles(const QString& path, const QByteArray& head);

// Before the engine opens the file for writing: a -wal beside a file not in WAL mode is not its own, and is
// moved aside (with its -shm) under a new name, so that the log keeps its records; beside a file in WAL
// mode it is the file's, and copies of the file, the -wal and the -shm are kept before the engine applies
// it. Returns what the user must be told (empty when nothing was done); throws DbError when the files
// cannot be moved or copied, and then nothing was applied.
QString keepStrayWal(const WalFiles& found);

// What a read-only check found and left alone, in plain words; empty when there is nothing.
QStringList walFindings(const WalFiles& found);

} // namespace data
