/*
 * Keeps the receiver's settings in one group of a QSettings store. load() and save() open the
 * user's file and pass it to read() and write(), which work on whichever store they are given.
 * Reading checks the numbers; writing stores the fields as they stand.
 */
#include "settings.h"

#include "settingsfile.h"

#include <QSettings>

namespace receiver {

namespace {

const QString kGroup = QStringLiteral("receiver");

} // namespace

Settings Settings::load()
{
    return read(*data::openUserSettings());
}

void Settings::save() const
{
    const auto s = data::openUserSettings();
    write(*s);
    s->sync();
}

Settings Settings::read(QSettings& s)
{
    Settings r;
    s.beginGroup(kGroup);
    bool ok = false;
    // A missing or unparsable number clears ok, and the default from Settings stays; so it does
    // for a model of 0 or below.
    if (const int model = s.value(QStringLiteral("model")).toInt(&ok); ok && model > 0)
        r.model = model;
    // The default stands in only for a missing key: an address stored empty stays empty.
    r.address = s.value(QStringLiteral("address"), r.address).toString().trimmed();
    r.device = s.value(QStringLiteral("device"), r.device).toString().trimmed();
    if (const int speed = s.value(QStringLiteral("speed")).toInt(&ok); ok && speed >= 0)
        r.speed = speed;
    // A hand-edited file may say anything; an answer is waited for 0.1 to 10 s.
    if (const int timeout = s.value(QStringLiteral("timeout")).toInt(&ok); ok)
        r.timeout = std::clamp(timeout, 100, 10000);
    s.endGroup();
    return r;
}

void Settings::write(QSettings& s) const
{
    s.beginGroup(kGroup);
    s.setValue(QStringLiteral("model"), model);
    s.setValue(QStringLiteral("address"), address);
    s.setValue(QStringLiteral("device"), device);
    s.setValue(QStringLiteral("speed"), speed);
    s.setValue(QStringLiteral("timeout"), timeout);
    s.endGroup();
}

} // namespace receiver
