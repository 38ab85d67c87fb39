#pragma once

#include "format.h"
#include "writers.h"

#include <QString>

namespace data {
class Connection;
}

namespace exchange {

// Writes the records the saved filter `filterName` admits (every record when it is empty) to a new file
// `path` in `format`, in the order the main list shows them. The filter's condition runs in the main
// list's own statement, with the same checks; a condition the engine refuses writes nothing.
WriteReport exportList(data::Connection& log, const QString& filterName, Format format, const QString& path);

} // namespace exchange
