#pragma once

// The user's settings file, ~/.config/radiolog/radiolog.ini (under $XDG_CONFIG_HOME when that is set), an
// INI file a person can read and mend. It is opened here and nowhere else: the receiver's settings, the
// daily copies' and the logs opened last all go through openUserSettings(). It lives in the data layer,
// the lowest that both the receiver and the windows reach, beside the file kinds it is judged by.

#include <QSettings>
#include <QString>
#include <memory>

namespace data {

// The settings file's path.
QString userSettingsPath();

// The settings file, opened. A name there that is not a regular file is refused by kind, as a log is,
// without opening it (a FIFO would hold the start for good, a device give bytes without end): the settings
// are then the defaults and nothing is saved.
std::unique_ptr<QSettings> openUserSettings();

// Why the settings file was refused, the first time this is asked after a refusal; empty otherwise, so
// that the user is told once of each (a file refused again for the same reason is not told again).
QString takeUserSettingsNotice();

} // namespace data
