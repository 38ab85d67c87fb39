#pragma once

// The commands of the database tool, as functions, so that tests and benchmarks make their logs the
// way users do. Every command that writes builds the new file under a temporary name beside the target
// and renames it into place at the end: a failure leaves nothing behind, and an existing file is never
// overwritten.

#include "toolerror.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace logtool {

// The pick lists and the one setting every new log starts with.
QStringList defaultModes();
QStringList defaultTypes();
inline constexpr const char* kDefaultUnit = "МГц";
// The name of the filter that lists every record (its condition is NULL).
inline constexpr const char* kAllFilterName = "Все";

// An empty log: the schema, the "freq_in" setting, the pick lists and the filter "Все".
void createLog(const QString& path);

// The same with a few dozen observations from LF to SHF and a handful of filters.
void createDemoLog(const QString& path);

// A log of `count` synthetic observations, the same file for the same seed.
inline constexpr uint64_t kDefaultSeed = 1;
inline constexpr qint64 kMaxGenerated = 100'000'000;
void generateLog(const QString& path, qint64 count, uint64_t seed = kDefaultSeed);

// Opens the file as the program does and lists what is missing or wrong, in plain words; empty when
// the file is fine. Never writes to the file.
QStringList checkLog(const QString& path);

// Brings a log of an earlier schema version up to this one (the list's indexes rebuilt, in one
// transaction; the records are not touched). False when it was already current. Throws DbError.
bool upgradeLog(const QString& path);

} // namespace logtool
