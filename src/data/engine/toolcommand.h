#pragma once

#include <QString>
#include <QStringList>

namespace data {

// How the database tool is started from a terminal, for the advice in messages: "logdb" when it is on
// PATH, else its full path beside the program (installed side by side, or in tools/ of a build), so
// that the command works as it is pasted. Plain "logdb" when it is found nowhere.
QString logdbCommand();
QString logdbCommand(const QString& programDir, const QStringList& searchPath);

// The tool's executable, to run it: beside the program (or in tools/ of a build), else on PATH; empty
// when it is nowhere.
QString logdbExecutable();
QString logdbExecutable(const QString& programDir, const QStringList& searchPath);

// A word as a POSIX shell is to read it: unchanged when it holds nothing the shell would take apart,
// else in single quotes.
QString shellWord(const QString& word);

} // namespace data
