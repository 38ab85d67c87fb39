#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

namespace receiver {

// What the receiver is tuned to.
struct Reading {
    double frequency = 0; // hertz
    QString mode;         // the log's name of its modulation; empty when the log has none for it
    QString rigMode;      // Hamlib's name ("FM", "USB", "PKTUSB"...)
    qint64 passband = 0;  // hertz; 0 when the receiver does not say
    std::optional<double>
        level; // signal strength, dB over S9; read only when asked for (not while following)

    bool operator==(const Reading&) const = default;
};

} // namespace receiver

Q_DECLARE_METATYPE(receiver::Reading)
