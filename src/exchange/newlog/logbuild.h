#pragma once

// How the tool's commands write a new log: under a temporary name beside the target, renamed into place
// at the end, so that a failure leaves nothing behind and an existing file is never overwritten.

#include "outputfile.h"
#include "record.h"
#include "sqlite.h"
#include "utf8.h"

#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

namespace exchange {

data::DbHandle openForBuilding(const QString& path);

// Writes a new log at `path` through `fill`, which gets the open, empty file inside one transaction.
// The target name stays free until the log is complete, and on failure nothing is left.
template <typename Fill> void buildLog(const QString& path, Fill fill)
{
    OutputFile file(path, OutputFile::Content::Log);
    {
        data::DbHandle db = openForBuilding(file.tempPath());
        // Nobody else can see the temporary file, and a failed build is thrown away whole: the rollback
        // journal may as well stay in memory.
        data::exec(db.get(), data::utf8("PRAGMA journal_mode = MEMORY"));
        data::exec(db.get(), data::utf8("BEGIN"));
        fill(db.get());
        data::exec(db.get(), data::utf8("COMMIT"));
        data::exec(db.get(), data::utf8("PRAGMA journal_mode = DELETE"));
    }
    file.commit();
}

struct Filter {
    const char* name;
    const char* condition; // nullptr: every record
};

// What every new log holds besides its observations: the unit setting, the pick lists and `filters`.
void fillBasics(sqlite3* db, const std::vector<Filter>& filters);

// The filter that lists every record.
extern const Filter kAllFilter;

// The list's indexes of a log just loaded, sorted on worker threads (the page cache is made small for
// it: the engine sorts in runs of the cache's size, and only runs go to the workers).
void buildIndexes(sqlite3* db);

// INSERT of `rows` observations at once, in the log's column order without the key and the spare
// column; parameter (row * kInsertColumns + column + 1).
inline constexpr int kInsertColumns = kColumnCount - 1;
QString insertStatement(int rows);

} // namespace exchange
