#pragma once

// Which receiver the program talks to, kept with the user's other settings (not in the log): Hamlib's
// model, and for a model reached over the network its host:port, for one on a serial or USB port the
// device and the speed.

#include <QMetaType>
#include <QString>

class QSettings;

namespace receiver {

// Hamlib's NET rigctl: the protocol of Gqrx's remote control, SDR++'s rigctl server and rigctld.
constexpr int kNetRigctl = 2;

struct Settings {
    int model = kNetRigctl;
    QString address = QStringLiteral("127.0.0.1:7356"); // host:port, for a network model
    QString device = QStringLiteral("/dev/ttyUSB0");    // for a serial or USB model
    int speed = 0;                                      // serial bits per second; 0: the model's own
    int timeout = 500;                                  // how long one answer is waited for (milliseconds)

    bool operator==(const Settings&) const = default;

    // The user's settings file (data::openUserSettings()), group "receiver".
    static Settings load();
    void save() const;

    static Settings read(QSettings& settings);
    void write(QSettings& settings) const;
};

} // namespace receiver

Q_DECLARE_METATYPE(receiver::Settings)
