/*
 * Both constructors keep one text, as UTF-8 for what() and as QString for message(); a line number
 * of 0 or less is left out of it.
 */
#include "exchangeerror.h"

namespace exchange {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

Error::Error(const QString& fileName, qint64 line, const QString& what)
    : Error(line > 0 ? QStringLiteral("Файл %1, строка %2: %3").arg(fileName).arg(line).arg(what)
                     : QStringLiteral("Файл %1: %2").arg(fileName, what))
{
}

} // namespace exchange
