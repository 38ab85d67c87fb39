#pragma once

// The user's own settings, outside any log, in the settings file (data::openUserSettings()).

#include "dailycopies.h"

#include <QStringList>

namespace platform {

// The daily copies of the log as the user set them, under [backup]: daily (true or false), dailyLimitMB (the
// size in megabytes above which a log is copied only on request), kept (how many copies stay).
data::DailyCopySettings dailyCopySettings();

// The logs opened last, most recent first, at most kCount; one entry per file, whatever path led to it.
class RecentLogs {
public:
    static constexpr int kCount = 5;

    static QStringList paths();
    // `path` becomes the first entry (absolute); the same file under another path goes, and the oldest
    // entry beyond kCount.
    static void add(const QString& path);
    // For a log that can no longer be opened.
    static void remove(const QString& path);
};

} // namespace platform
