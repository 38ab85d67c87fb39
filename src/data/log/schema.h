#pragma once

#include <QString>
#include <QStringList>
#include <iterator>

struct sqlite3;

namespace data {

// The layout of log.mdb. This file is the only place that knows it; a later release that changes it
// raises kSchemaVersion and upgrades files that carry an older PRAGMA user_version.
// Version 2: the list's indexes begin with (freq_rx, k); version 1 had (freq_rx, qth, pr, ...).
inline constexpr int kSchemaVersion = 2;

struct TableLayout {
    const char* name;
    QStringList columns; // in the table's column order
};

// Tables and columns the program's statements rely on, in column order.
const QList<TableLayout>& requiredTables();

// Columns of `log` in table order: the key, the two frequencies, the texts and the spare column `none`.
// Whatever lists the log's columns (the editor's save, the readers and writers, the generator) takes them
// from here.
inline constexpr const char* kLogColumns[] = {"k",  "freq_rx", "freq_tx", "data", "qth_rx",  "mode", "qth",
                                              "sl", "pr",      "type",    "call", "comment", "none"};
inline constexpr int kLogColumnCount = int(std::size(kLogColumns));
QStringList logColumns();

// Statements that create the empty schema. `withIndexes` false leaves the indexes out so that a bulk
// load can build them once at the end (createIndexes()).
QStringList schemaStatements(bool withIndexes = true);
QStringList indexStatements();

// Runs schemaStatements() (or indexStatements()) on `db` and sets the schema version. Throws DbError.
void createSchema(sqlite3* db, bool withIndexes = true);
void createIndexes(sqlite3* db);

// The table of the records' times on air beside `log`, keyed by its k, with its indexes: by key, and by
// the hours for what is on air at a moment. A file of an earlier release has none until something writes a
// schedule (or `logdb upgrade`); the old tables are not touched. A record's rows go with it when the program
// deletes it.
QStringList scheduleStatements();
bool hasScheduleTable(sqlite3* db);
// Creates it when it is not there. Throws DbError.
void ensureScheduleTable(sqlite3* db);

// Whether the file carries the list's indexes of schema version 1, and their replacement in one
// transaction (nothing else changes; a file already current is left alone). Throws DbError.
bool hasOldListIndexes(sqlite3* db);
void upgradeSchema(sqlite3* db);

// Why a program that writes to the file could run what came with it: each trigger (the program makes
// none, and one runs on every edit), and each of the log's tables that is a view or a virtual table rather
// than a plain table. Empty for a file the program made.
QStringList foreignSchemaObjects(sqlite3* db);

// What is missing or wrong in an open database, in plain words; empty when the file is fine.
// `integrity` runs SQLite's integrity check as well (slow on big files). What reads the file's tables runs
// under the read-only checks and stops after `statementTimeLimit` milliseconds, as the lists do.
QStringList checkDatabase(sqlite3* db, bool integrity = true, int statementTimeLimit = 30000);

} // namespace data
