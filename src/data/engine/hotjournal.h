#pragma once

#include <QString>

struct sqlite3;

namespace data {

// A rollback journal beside the file that no live writer owns is rolled back into the file by the first
// read. It may well not belong to this file (copied in with it by a user, a sync tool or a restore from
// backup), and then the rollback cuts the file and damages it. Called on a freshly opened connection
// before anything has read the file:
// - with `readOnly` false, it keeps copies of the file and of the journal beside them first, and returns
//   the message that says where (empty when there was no such journal); when the copies cannot be made
//   it throws DbError and the caller must not read the file;
// - with `readOnly` true, it changes nothing and throws DbError with a report of the journal.
// `busyTimeout` is how long it waits for another program's lock (milliseconds).
QString keepHotJournal(sqlite3* db, const QString& displayPath, bool readOnly, int busyTimeout);

} // namespace data
