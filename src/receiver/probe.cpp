/*
 * Tests the address of a receiver program over a plain TCP socket and turns what goes wrong into a
 * ReceiverError with a message for the user. checkReachable() and diagnose() both go through
 * connect(), which either returns with the socket connected or throws. diagnose() then sends one
 * query, gathers bytes until a line end, a close or the time limit, and sorts the outcome from no
 * bytes at all to a proper but late answer. Between waits of 50 ms the loops look for an
 * interruption of the thread.
 */
#include "probe.h"

#include "receivererror.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

namespace receiver {

namespace {

using Kind = ReceiverError::Kind;

// A connect to a host that does not answer may take long even on a quick network.
constexpr int kMinimumConnectWait = 2000;

bool interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

QString seconds(qint64 ms)
{
    return QLocale().toString(ms / 1000.0, 'f', 1) + QStringLiteral(" с");
}

// Only a connected socket returns. Running out of time and an interruption also end in a throw,
// chosen by the last error the socket holds.
void connect(QTcpSocket& socket, const Address& a, int timeoutMs)
{
    socket.connectToHost(a.host, quint16(a.port));
    QElapsedTimer t;
    t.start();
    // The longer of the two: a timeout of 500 ms still allows 2000 here, and the message names the
    // 2000.
    const int wait = std::max(timeoutMs, kMinimumConnectWait);
    while (socket.state() != QAbstractSocket::ConnectedState && !t.hasExpired(wait) && !interrupted()) {
        if (socket.waitForConnected(50))
            break;
        if (socket.error() != QAbstractSocket::SocketTimeoutError &&
            socket.error() != QAbstractSocket::UnknownSocketError)
            break;
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return;
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        throw ReceiverError(Kind::HostNotFound,
                            QStringLiteral("адрес «%1» не найден — проверьте имя компьютера "
                                           "или IP-адрес в настройках приёмника")
                                .arg(a.host));
    case QAbstractSocket::ConnectionRefusedError:
        throw ReceiverError(Kind::Refused, QStringLiteral("%1 отклоняет соединение: на этом порту никто не "
                                                          "слушает — %2")
                                               .arg(a.text(), programAdvice(a.port)));
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::UnknownSocketError:
        throw ReceiverError(Kind::Unreachable,
                            QStringLiteral("не удалось соединиться с %1 за %2 — включён ли "
                                           "компьютер с приёмником и верен ли адрес?")
                                .arg(a.text(), seconds(wait)));
    default:
        throw ReceiverError(
            Kind::Unreachable,
            QStringLiteral("не удалось соединиться с %1: %2").arg(a.text(), socket.errorString()));
    }
}

// What came back, cut short and with control characters shown as dots.
QString shown(const QByteArray& bytes)
{
    // Latin-1 gives one character for each byte, so the cut at 40 cannot split one. Bytes from
    // 0x7f up become dots as well.
    QString s = QString::fromLatin1(bytes.left(40)).trimmed();
    for (QChar& c : s) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            c = QLatin1Char('.');
    }
    return s;
}

// A rigctl answer to "f": a frequency in hertz, or "RPRT n" when the program refuses.
bool isProtocolAnswer(const QByteArray& line)
{
    // A refusal counts as an answer, since it shows that the other end speaks the protocol:
    // "145000000" and "RPRT -11" both match, while an empty line does not.
    static const QRegularExpression answer(QStringLiteral("^(\\d+(\\.\\d*)?|RPRT -?\\d+)$"));
    return answer.match(QString::fromLatin1(line.trimmed())).hasMatch();
}

} // namespace

void checkReachable(const Address& address, int timeoutMs)
{
    QTcpSocket socket;
    connect(socket, address, timeoutMs);
    // Closed as a client closes, not reset: a server may take a reset badly.
    socket.disconnectFromHost();
    // The socket may be unconnected already, and waitForDisconnected() must not be called in that
    // state.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(200);
}

void diagnose(const Address& address, int timeoutMs)
{
    QTcpSocket socket;
    connect(socket, address, timeoutMs);
    socket.write("f\n");
    QElapsedTimer t;
    t.start();
    QByteArray got;
    // Waiting goes on past the timeout so that a late answer can be told from none: with a timeout
    // of 1000 ms, one that comes after 2500 is still read and reported as slow.
    const int patience = timeoutMs + kSlowAnswerWindow;
    while (!got.contains('\n') && !t.hasExpired(patience) && !interrupted()) {
        socket.waitForReadyRead(50);
        got += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // Bytes may come in together with the close; this second read keeps such an answer
            // from being taken for silence.
            got += socket.readAll();
            break;
        }
    }
    const qint64 elapsed = t.elapsed();
    socket.abort();
    // Silence that ended before the time was up, with no interruption, leaves the other end's
    // close as the cause. The two tests for an empty answer must keep this order, as the next one
    // takes in the rest.
    if (got.isEmpty() && elapsed < patience && !interrupted())
        // Gqrx closes a connection from a host not in its list of allowed ones, saying nothing.
        throw ReceiverError(
            Kind::Closed,
            QStringLiteral("%1 закрывает соединение, не ответив, — если это Gqrx, добавьте адрес "
                           "этого компьютера (127.0.0.1, если Gqrx на нём же) в «Allowed hosts» "
                           "его настроек «Remote control settings»; иначе к программе приёмника "
                           "уже подключена другая программа, или на этом порту не она")
                .arg(address.text()));
    if (got.isEmpty())
        throw ReceiverError(
            Kind::NoAnswer,
            QStringLiteral("нет ответа от %1 — %2").arg(address.text(), programAdvice(address.port)));
    // Only the first line is judged. Without a line end, whatever came before the close or the
    // limit is taken as the line.
    const QByteArray line = got.left(got.indexOf('\n') < 0 ? got.size() : got.indexOf('\n'));
    if (!isProtocolAnswer(line))
        throw ReceiverError(Kind::Garbage, QStringLiteral("%1 отвечает не как программа приёмника («%2») — "
                                                          "проверьте порт: там другая программа")
                                               .arg(address.text(), shown(got)));
    // Tested last, so that only a proper answer is called slow. One that takes exactly the timeout
    // still passes.
    if (elapsed > timeoutMs)
        throw ReceiverError(Kind::Slow, QStringLiteral("%1 отвечает через %2, а программа ждёт ответа %3 — "
                                                       "увеличьте ожидание в настройках приёмника или "
                                                       "разгрузите компьютер с приёмником")
                                            .arg(address.text(), seconds(elapsed), seconds(timeoutMs)));
}

} // namespace receiver
