#pragma once

#include <QString>

namespace data {

// Why nothing may be written at `target`: its name is one that a log beside it gives to a file of its own,
// a side file of the engine (log.mdb-journal, log.mdb-wal, log.mdb-shm) or a daily copy
// (log.mdb.2026-12-25.bak), for any log that is there. The engine would take a file written there for a part
// of that log (apply it, or delete it), and the copies' rotation would remove it. Empty when the name is
// free of that. Every writer of a new file asks before writing: backups, exports, new logs, imports. A log
// opened for writing asks with `sideFilesOnly`: a daily copy may be opened, to bring it back.
QString ownNameRefusal(const QString& target, bool sideFilesOnly = false);

} // namespace data
