#pragma once

#include <QString>
#include <stdexcept>

namespace logtool {

// A failure of a command, worded for the user: a file it cannot read or write, a fault in another
// program's list, a log it cannot make. Failures of the engine arrive as data::DbError.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& message);
    // A fault at a line of an input file: "Файл F, строка N: what".
    ToolError(const QString& fileName, qint64 line, const QString& what);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace logtool
