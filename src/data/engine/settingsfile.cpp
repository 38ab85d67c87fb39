#include "settingsfile.h"

#include "files.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace data {

namespace {

QMutex noticeLock;
QString pendingNotice;
QString told; // the refusal the user was told of last, not told again

QString refusal(const QString& path)
{
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Missing || kind == PathKind::Regular)
        return {};
    const QString what = kind == PathKind::Folder ? QStringLiteral("папка") : pathKindWords(kind);
    return QStringLiteral("Файл настроек %1 — не обычный файл, а %2. Программа его не открывает (он задержал "
                          "бы её запуск) и работает с настройками по умолчанию, ничего в него не записывая. "
                          "Уберите %1 и запустите программу снова.")
        .arg(QDir::toNativeSeparators(path), what);
}

} // namespace

QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/radiolog/radiolog.ini");
}

std::unique_ptr<QSettings> openUserSettings()
{
    const QString path = userSettingsPath();
    const QString why = refusal(path);
    if (why.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    {
        const QMutexLocker locker(&noticeLock);
        if (why != told)
            pendingNotice = why;
    }
    // A name under a device can never be a file: nothing is read from it, and nothing written (nor a lock).
    return std::make_unique<QSettings>(QStringLiteral("/dev/null/radiolog.ini"), QSettings::IniFormat);
}

QString takeUserSettingsNotice()
{
    const QMutexLocker locker(&noticeLock);
    if (pendingNotice.isEmpty())
        return {};
    told = pendingNotice;
    return std::exchange(pendingNotice, QString());
}

} // namespace data
