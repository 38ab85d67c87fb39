#pragma once

// The log's modulations against each receiver program's own. A modulation a program has no counterpart
// for is written as its neutral value; a value of theirs the log has no name for reads as no modulation.

#include <QString>

namespace exchange {

// Each program's name of the log's modulation.
int sdrppMode(const QString& logMode);
QString modeFromSdrpp(int mode);

QString sdrsharpMode(const QString& logMode);
QString modeFromSdrsharp(const QString& detector);

QString gqrxMode(const QString& logMode);
QString modeFromGqrx(const QString& modulation);

QString chirpMode(const QString& logMode);
QString modeFromChirp(const QString& mode);

// Hamlib's name of the mode a receiver is tuned to (empty: the log's modulation has none, the receiver keeps
// its own), and the log's name for the mode a receiver reports (empty: none, such as a data mode).
QString hamlibMode(const QString& logMode);
QString modeFromHamlib(const QString& mode);

// A filter bandwidth that suits the modulation, for the formats that need one (hertz).
int bandwidthFor(const QString& logMode);

} // namespace exchange
