#pragma once

#include <QString>
#include <stdexcept>

namespace exchange {

// A failure of reading or writing a list, worded for the user: a file it cannot read or write, a fault in
// another program's list, a log it cannot make. Failures of the engine arrive as data::DbError.
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString& message);
    // A fault at a line of an input file: "Файл F, строка N: what".
    ExchangeError(const QString& fileName, qint64 line, const QString& what);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace exchange
