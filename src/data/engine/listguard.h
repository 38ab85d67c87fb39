#pragma once

// What a statement must pass before a list or a command runs it: one statement, whole (no NUL, no comment
// left open), and for a list reading only, with no recursion, no attached files, no pragmas and none of
// the functions that work with memory addresses, files or the engine's own storage.

#include "sqlite.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace data {

// Functions a statement on a file's contents may not call: they work with memory addresses, files or the
// engine's own storage.
bool isRefusedFunction(const char* name);

struct ListAuthorization {
    QString refusedFunction;
};
// The read-only authorizer of those checks; `context` is a ListAuthorization that learns a refused
// function's name.
int readOnlyAuthorizer(void* context, int action, const char*, const char* function, const char*,
                       const char*);

// Prepares the user's text (Jet function names allowed) on `db`; `forResultSet`: as a list, under the
// checks above. Throws DbError with the message the user is shown.
StmtHandle prepareStatement(sqlite3* db, const QString& sql, bool forResultSet);

// Prepares a statement the program built around a list's text, under the same read-only checks; null
// when the engine or the checks refuse it.
StmtHandle prepareReadOnly(sqlite3* db, const QByteArray& sql);

} // namespace data
