/*
 * Builds the exception that carries a failure's kind and sentence, and picks the advice to give by
 * the port number.
 */
#include "receivererror.h"

namespace receiver {

// The text is kept twice: what() gives it as UTF-8 to a handler that knows only std::exception.
ReceiverError::ReceiverError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

QString programAdvice(int port)
{
    switch (port) {
    case 7356:
        return QStringLiteral(
            "включено ли в Gqrx удалённое управление («Remote control» в меню Tools) и тот ли порт "
            "в его настройках «Remote control settings»?");
    case 4532:
        return QStringLiteral("запущен ли rigctld или модуль «Rigctl Server» в SDR++?");
    default:
        return QStringLiteral("запущена ли программа приёмника и включено ли в ней управление по сети?");
    }
}

} // namespace receiver
