#pragma once

#include <QString>
#include <stdexcept>

namespace exchange {

// A failure while reading or writing another program's list, worded for the user. Failures of the
// engine arrive as data::DbError.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    // A fault at a line of an input file: "Файл F, строка N: what".
    Error(const QString& fileName, qint64 line, const QString& what);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace exchange
