/*
 * Reads the daily-copy settings and keeps the list of recent logs, both in the user's settings.
 * Each call opens the settings afresh, so nothing is held here between calls. RecentLogs reads the
 * whole list, changes it in memory and writes it back through store(), matching entries by
 * identity() and not by their text.
 */
#include "usersettings.h"

#include "settingsfile.h"

#include <QFileInfo>
#include <limits>

namespace platform {

namespace {

const QString kKey = QStringLiteral("recent/logs");

// The same file reached through a link or a "..": the canonical path while the file is there.
QString identity(const QString& path)
{
    // canonicalFilePath() is empty for a file that is not there, so a missing log is matched by
    // its absolute path.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

void store(const QStringList& paths)
{
    const auto settings = data::openUserSettings();
    settings->setValue(kKey, paths);
    settings->sync();
}

} // namespace

data::DailyCopySettings dailyCopySettings()
{
    const auto settings = data::openUserSettings();
    data::DailyCopySettings d;
    d.enabled = settings->value(QStringLiteral("backup/daily"), d.enabled).toBool();
    bool ok = false;
    // A missing, unreadable or negative limit leaves the default; 100 gives 104857600 bytes.
    const qint64 megabytes = settings->value(QStringLiteral("backup/dailyLimitMB")).toLongLong(&ok);
    // A limit too large to count in bytes is no limit.
    if (ok && megabytes >= 0)
        d.sizeLimit = megabytes > std::numeric_limits<qint64>::max() >> 20
                          ? std::numeric_limits<qint64>::max()
                          : megabytes << 20;
    const int kept = settings->value(QStringLiteral("backup/kept")).toInt(&ok);
    if (ok && kept > 0)
        d.kept = kept;
    return d;
}

QStringList RecentLogs::paths()
{
    return data::openUserSettings()->value(kKey).toStringList();
}

void RecentLogs::add(const QString& path)
{
    const QString id = identity(path);
    // The new path counts towards kCount: with five other logs stored, the last of them falls off.
    QStringList list{QFileInfo(path).absoluteFilePath()};
    for (const QString& p : paths()) {
        if (list.size() < kCount && identity(p) != id)
            list << p;
    }
    store(list);
}

void RecentLogs::remove(const QString& path)
{
    const QString id = identity(path);
    QStringList list = paths();
    list.removeIf([&](const QString& p) { return identity(p) == id; });
    store(list);
}

} // namespace platform
