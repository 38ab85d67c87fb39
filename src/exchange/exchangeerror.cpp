/*
 * The text is kept twice, as UTF-8 for what() and as a QString; a line of zero or less is left
 * out.
 */
#include "exchangeerror.h"

namespace exchange {

ExchangeError::ExchangeError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

ExchangeError::ExchangeError(const QString& fileName, qint64 line, const QString& what)
    : ExchangeError(line > 0 ? QStringLiteral("Файл %1, строка %2: %3").arg(fileName).arg(line).arg(what)
                             : QStringLiteral("Файл %1: %2").arg(fileName, what))
{
}

} // namespace exchange
