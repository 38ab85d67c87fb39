#pragma once

// What every connection to a log gets, the program's own and the helpers that read beside it: the file may
// come from anywhere, so nothing it brings along may run code the program did not choose.

#include "sqlite.h"

#include <QString>

namespace data {

// No writes to the schema through pragmas, only harmless functions in the file's views and triggers, no
// tokenizer addresses handed in from SQL, no extensions, no virtual table modules, and the engine's limits
// on values, statements and LIKE patterns.
void hardenConnection(sqlite3* db);

// A further connection that only reads `path` (the engine's name of an open file). `asItLies` reads the
// file alone, without locks, journal or WAL, and makes no -shm beside it. Hardened; throws DbError.
DbHandle openForReading(const QString& path, int busyTimeout, bool asItLies = false);

// The name to hand the engine for reading `path` as it lies (a URI with immutable=1).
QByteArray asItLiesName(const QString& path);

} // namespace data
