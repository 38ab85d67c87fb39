/*
 * Works out how to write a call of `logdb` in a shell: the bare name if the search path has it,
 * else the quoted full path of an executable in the program's folder or its `tools`, else the bare
 * name again.
 */
#include "toolcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace data {

QString logdbCommand()
{
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return logdbCommand(
        programDir, QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts));
}

QString logdbCommand(const QString& programDir, const QStringList& searchPath)
{
    const QString name = QStringLiteral("logdb");
    // findExecutable() searches the system's PATH when given an empty list, hence the test before
    // it.
    if (!searchPath.isEmpty() && !QStandardPaths::findExecutable(name, searchPath).isEmpty())
        return name;
    if (!programDir.isEmpty()) {
        for (const QString& dir : {programDir, programDir + QStringLiteral("/tools")}) {
            const QFileInfo tool(dir + QLatin1Char('/') + name);
            // A folder can count as executable too, so isFile() is asked as well.
            if (tool.isFile() && tool.isExecutable())
                return shellWord(QDir::toNativeSeparators(tool.absoluteFilePath()));
        }
    }
    return name;
}

QString shellWord(const QString& word)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./+:,@%-]+$"));
    if (safe.match(word).hasMatch())
        return word;
    QString quoted = word;
    // No escape works within single quotes, so each one closes, adds \' and reopens: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace data
