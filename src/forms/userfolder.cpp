/*
 * Locates the user's log folder and makes sure it holds a log.mdb, running the external logdb tool
 * when there is none. The caller gets either the folder or a std::runtime_error whose text is
 * meant for the user.
 */
#include "userfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace forms {

namespace {

// The text is UTF-8 in what(), so a catcher must decode it as such.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/radiolog");
}

QString prepareUserFolder(const QString& logdb)
{
    const QString folder = userFolder();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        fail(QStringLiteral("Не удалось создать папку журнала %1.").arg(QDir::toNativeSeparators(folder)));
    const QString log = QStringLiteral("log.mdb");
    // An existing log returns here without being opened, so an empty logdb path matters only when
    // a log has to be created.
    if (QFileInfo::exists(QDir(folder).filePath(log)))
        return folder;

    const QString createCommand = QStringLiteral("logdb create %1").arg(log);
    if (logdb.isEmpty())
        fail(QStringLiteral("В папке %1 нет журнала, а программа logdb, которая создаёт его, не найдена. "
                            "Установите её и создайте журнал командой «%2» в этой папке.")
                 .arg(QDir::toNativeSeparators(folder), createCommand));
    QProcess tool;
    // The tool gets the bare file name, which resolves against this folder.
    tool.setWorkingDirectory(folder);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(logdb, {QStringLiteral("create"), log});
    // Creating an empty log takes milliseconds; the limit only keeps a stuck tool from hiding the window.
    const bool finished = tool.waitForFinished(60000);
    // A tool that could not start also makes the wait return false, so this branch handles failed
    // start, timeout, crash and nonzero exit code alike.
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (!finished)
            tool.kill();
        QString said = QString::fromLocal8Bit(tool.readAll()).trimmed();
        // A program that never started has printed nothing, so the message names its path instead.
        if (said.isEmpty() && tool.error() == QProcess::FailedToStart)
            said = QStringLiteral("Программа %1 не запускается.").arg(logdb);
        fail(QStringLiteral("Не удалось создать журнал в папке %1 командой «%2».%3")
                 .arg(QDir::toNativeSeparators(folder), createCommand,
                      said.isEmpty() ? QString() : QLatin1Char('\n') + said));
    }
    return folder;
}

} // namespace forms
