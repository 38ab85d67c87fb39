#pragma once

#include <QString>
#include <stdexcept>

namespace logtool {

// A failure of a command, worded for the user. Failures of the engine arrive as data::DbError.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace logtool
