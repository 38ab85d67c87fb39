#pragma once

#include <QString>

namespace forms {

// The folder a start from the desktop menu works in, since a menu entry has no working folder of its
// own: "radiolog" in the user's XDG data folder (~/.local/share/radiolog), made when missing.
QString userFolder();

// Makes the user's folder and, when it holds no log.mdb, creates one there with `logdb create`, so the
// first start shows an empty log. Returns the folder. Throws std::runtime_error with a message for the
// user when the folder cannot be made or the tool fails; an existing log is never touched.
QString prepareUserFolder(const QString& logdb);

} // namespace forms
