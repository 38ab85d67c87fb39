#pragma once

// The one way the suites make a log of their own: a new file with the program's schema and nothing else,
// left open for what a test puts in. (Tests of the tool's create command use exchange::createLog, the
// program's own.)

#include "dberror.h"
#include "schema.h"
#include "sqlite.h"

#include <QFile>
#include <QString>
#include <sqlite3.h>

namespace testutil {

inline data::DbHandle makeLog(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    data::DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw data::DbError(QStringLiteral("cannot create ") + path, {}, rc);
    // What a test writes beside the program it writes as another well-behaved program would: waiting out
    // the program's short reads (the day's copy is read in steps in the background once the log opens).
    sqlite3_busy_timeout(raw, 5000);
    data::createSchema(db.get());
    return db;
}

} // namespace testutil
