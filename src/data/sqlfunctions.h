#pragma once

struct sqlite3;

namespace data {

// Registers the program's SQL functions on a connection: LIKE with the old engine's wildcards and
// case rules (both the two- and the three-argument form), and the old engine's functions that saved
// filter conditions call (jetfunctions.h).
void registerSqlFunctions(sqlite3* db);

} // namespace data
