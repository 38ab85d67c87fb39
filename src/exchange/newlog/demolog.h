#pragma once

#include <QString>

namespace exchange {

// A new log with a few dozen observations from LF to SHF and a handful of filters, to try the program on.
void createDemoLog(const QString& path);

} // namespace exchange
