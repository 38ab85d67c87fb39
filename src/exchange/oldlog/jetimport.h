#pragma once

// Bringing over a log kept by the old database engine: a Jet file (Access 2000-2003, or Access 97),
// named "log.mdb" like ours. Its five tables are read with mdbtools' libmdb and written into a new log
// with our schema: every row, keys kept, text in UTF-8, empty text and NULL alike as NULL, dates as our
// ISO text. The old file is only ever read.
//
// The file is read by a program of its own that streams the rows to this one through a pipe. A damaged file
// can make the reading library crash or loop; in the child that costs nothing but the child, and a
// watchdog here stops a reader that has gone silent. The new log is built under a temporary name beside
// the target and renamed into place at the end, so a failure leaves nothing behind.

#include "exchangeerror.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace exchange {

struct ImportOptions {
    // An existing target file is replaced (otherwise the import refuses to start).
    bool replaceTarget = false;
    // The reader is stopped when it has sent nothing for this long.
    int stallTimeoutMs = 30000;
    // Asked now and then while the import runs; true stops it with nothing written.
    std::function<bool()> cancelled;
    // The program that reads the old file; empty: radiolog-jetread, installed with this program. Tests give
    // one that hangs or crashes on purpose.
    QString readerProgram;
};

// Rows written so far and rows the old file declares for the tables being read.
using ImportProgress = std::function<void(qint64 done, qint64 total)>;

struct ImportedTable {
    QString name;
    qint64 rows = 0;
};

struct ImportSummary {
    QString source, target;      // as given
    QString backup;              // where the old file went, for a conversion in place
    QString format;              // the old file's format, e.g. "Jet 4 (Access 2000–2003)"
    QList<ImportedTable> tables; // the tables of the new log, in the order they were written
    QStringList skipped;         // what the new log leaves out, and why
    QStringList notes;           // values changed on the way, filters to rewrite, warnings of the reader
    qint64 rows = 0;             // all rows written
};

// Imports `source` into a new log at `target`. Throws ExchangeError (or data::DbError) with a message for
// the user; the target is then untouched and no temporary file remains.
ImportSummary importJet(const QString& source, const QString& target, const ImportOptions& options = {},
                        const ImportProgress& progress = {});

// Converts `source` where it lies: the old file is renamed to data::oldLogKeptPath() ("log (Access).mdb",
// which must not exist yet) and the new log takes its name. Fails like importJet, leaving both names as they
// were.
ImportSummary importJetInPlace(const QString& source, const ImportOptions& options = {},
                               const ImportProgress& progress = {});

// The summary as the tool prints it.
QString summaryText(const ImportSummary& summary);

// The summary of a conversion in place for the windows, in a listener's words: how many records and
// filters came over, the display unit (`unit`, as the new log holds it), where the old file is, and
// what to look at.
QString broughtOverText(const ImportSummary& summary, const QString& unit);

} // namespace exchange
