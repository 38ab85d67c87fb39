#pragma once

// logdb import as the command line runs it.

#include <QString>

namespace logtool {

// The usage lines of logdb import, naming the old file when one is known.
QString importUsage(const QString& source);

// Imports `source` into `target`, or converts it in place when `target` is empty (which needs `replace`).
// Ctrl+C stops it with nothing written; on a terminal a progress line shows once it takes a while; the
// summary goes to stdout. Failures arrive as exceptions.
void runImport(const QString& source, const QString& target, bool replace);

} // namespace logtool
