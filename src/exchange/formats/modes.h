#pragma once

// The log's modulations against each receiver program's own. A modulation a program has no counterpart
// for is written as its neutral value; a value of theirs the log has no name for reads as no modulation.

#include <QString>
#include <string_view>

namespace exchange {

// Each program's name of the log's modulation; the overloads of std::string_view take the engine's bytes
// (well-formed UTF-8) and give the same names without a QString.
int sdrppMode(const QString& logMode);
int sdrppMode(std::string_view logMode);
QString modeFromSdrpp(int mode);

QString sdrsharpMode(const QString& logMode);
std::string_view sdrsharpMode(std::string_view logMode);
QString modeFromSdrsharp(const QString& detector);

QString gqrxMode(const QString& logMode);
std::string_view gqrxMode(std::string_view logMode);
QString modeFromGqrx(const QString& modulation);

QString chirpMode(const QString& logMode);
std::string_view chirpMode(std::string_view logMode);
QString modeFromChirp(const QString& mode);

// Hamlib's name of the mode a receiver is tuned to (empty: the log's modulation has none, the receiver keeps
// its own), and the log's name for the mode a receiver reports (empty: none, such as a data mode).
QString hamlibMode(const QString& logMode);
QString modeFromHamlib(const QString& mode);

// A filter bandwidth that suits the modulation, for the formats that need one (hertz).
int bandwidthFor(const QString& logMode);
int bandwidthFor(std::string_view logMode);

} // namespace exchange
