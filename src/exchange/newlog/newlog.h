#pragma once

// A new, empty log as the tool's create command makes it, and what every new log starts with.

#include <QString>
#include <QStringList>

namespace exchange {

// The pick lists and the one setting every new log starts with.
QStringList defaultModes();
QStringList defaultTypes();
inline constexpr const char* kDefaultUnit = "МГц";
// The name of the filter that lists every record (its condition is NULL).
inline constexpr const char* kAllFilterName = "Все";

// An empty log: the schema, the "freq_in" setting, the pick lists and the filter "Все".
void createLog(const QString& path);

} // namespace exchange
