#pragma once

#include <QString>
#include <QStringList>

namespace data {

// Opens the file as the program does and lists what is missing or wrong, in plain words; empty when
// the file is fine. Never writes to the file.
QStringList checkLog(const QString& path);

// Brings a log of an earlier schema version up to this one (the list's indexes rebuilt, the schedule table
// made, in one transaction; the records are not touched). False when it was already current. Throws DbError,
// also for a log of a later version. `notice` gets what the open did beside the log (a journal rolled back).
bool upgradeLog(const QString& path, QString* notice = nullptr);

} // namespace data
