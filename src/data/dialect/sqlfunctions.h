#pragma once

#include <QStringList>

struct sqlite3;

namespace data {

// Registers the program's SQL functions on a connection: LIKE with the old engine's wildcards and
// case rules (both the two- and the three-argument form), and the old engine's functions that saved
// filter conditions call (jetfunctions.h).
void registerSqlFunctions(sqlite3* db);
// The names registerSqlFunctions() gives. Some are SQLite's own (like, instr, trim, ltrim, rtrim, iif): an
// index, CHECK constraint or generated column of a file that calls one of them must not be computed
// with the program's meaning, or the file no longer agrees with itself for other tools.
QStringList sqlFunctionNames();

} // namespace data
