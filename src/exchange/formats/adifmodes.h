#pragma once

#include <QString>

namespace exchange {

// ADIF's name of the log's modulation: a mode and, where ADIF has one, its submode (USB is SSB's submode
// USB). Empty for a modulation ADIF has no name for.
struct AdifMode {
    QString mode;
    QString submode;
};
AdifMode adifMode(const QString& logMode);

} // namespace exchange
