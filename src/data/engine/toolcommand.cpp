/*
 * Looks for the database tool on PATH and beside the program, either to name it in a message or to
 * run it. logdbCommand() prefers PATH, where the bare name is enough to type; logdbExecutable()
 * prefers the copy beside the program. The forms without arguments fill in the running program's
 * folder and PATH, and the others search only the places they are given.
 */
#include "toolcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace data {

namespace {

const QString& toolName()
{
    static const QString name = QStringLiteral("logdb");
    return name;
}

QString programDir()
{
    // The folder is known only once an application object exists; besideProgram() takes the empty
    // string as nowhere to look.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QStringList searchPath()
{
    return QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QString onPath(const QStringList& searchPath)
{
    // Given an empty list, findExecutable() would search the system's PATH by itself, so that case
    // is answered here.
    return searchPath.isEmpty() ? QString() : QStandardPaths::findExecutable(toolName(), searchPath);
}

QString besideProgram(const QString& programDir)
{
    if (programDir.isEmpty())
        return {};
    for (const QString& dir : {programDir, programDir + QStringLiteral("/tools")}) {
        const QFileInfo tool(dir + QLatin1Char('/') + toolName());
        if (tool.isFile() && tool.isExecutable())
            return tool.absoluteFilePath();
    }
    return {};
}

} // namespace

QString logdbCommand()
{
    return logdbCommand(programDir(), searchPath());
}

QString logdbCommand(const QString& programDir, const QStringList& searchPath)
{
    if (!onPath(searchPath).isEmpty())
        return toolName();
    const QString beside = besideProgram(programDir);
    return beside.isEmpty() ? toolName() : shellWord(QDir::toNativeSeparators(beside));
}

QString logdbExecutable()
{
    return logdbExecutable(programDir(), searchPath());
}

QString logdbExecutable(const QString& programDir, const QStringList& searchPath)
{
    const QString beside = besideProgram(programDir);
    return beside.isEmpty() ? onPath(searchPath) : beside;
}

QString shellWord(const QString& word)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./+:,@%-]+$"));
    if (safe.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace data
