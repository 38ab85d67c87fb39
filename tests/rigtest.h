#pragma once

// What the receiver suites share: Hamlib's own dummy receiver (rigctld -m 1) on a free port of this
// machine, rigctl to look at it and change it from outside, and a server of the test's own that fails in
// the ways a receiver program can (no answer, an answer that is not the protocol, a closed connection,
// an answer too late).

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace rigtest {

// A port of 127.0.0.1 held by a socket bound to it that does not listen: while it lives, a connection to
// it is refused and no other program can listen there. Bound without SO_REUSEADDR, so that the system
// never hands it to another socket; `shared` binds with it, where a closed connection of a server that
// was there waits out its time on the port.
class HeldPort {
public:
    explicit HeldPort(int port = 0, bool shared = false)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        socklen_t size = sizeof a;
        if ((shared && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ||
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_port = ntohs(a.sin_port);
    }
    ~HeldPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return m_port; } // 0: not held
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port nobody listens on right now, the system's choice. Only a choice: another program may take it
// before the caller does.
inline int freePort()
{
    return HeldPort().port();
}

// Whether process `pid` holds the socket that listens on TCP port `port` of this machine.
inline bool listensOn(qint64 pid, int port)
{
    QSet<QByteArray> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // the heading
        while (!f.atEnd()) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
            const QList<QByteArray> fields = f.readLine().simplified().split(' ');
            if (fields.size() < 10 || fields[3] != "0A") // LISTEN
                continue;
            bool ok = false;
            if (fields[1].mid(fields[1].indexOf(':') + 1).toInt(&ok, 16) == port && ok)
                sockets.insert("socket:[" + fields[9] + ']');
        }
    }
    if (sockets.isEmpty())
        return false;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(pid) + "/fd",
             std::filesystem::directory_options::skip_permission_denied, error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
        if (!error && sockets.contains(QByteArray::fromStdString(target.string())))
            return true;
    }
    return false;
}

inline bool accepts(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// The wait for rigctld's answers where the test expects them: on a loaded machine rigctld may answer
// later than the settings' usual half second, and Hamlib then fails the request (as a timeout, an IO
// error or a garbled answer, by where in the exchange the wait ran out).
constexpr int kRigctldWait = 5000;

// rigctld with Hamlib's dummy receiver on 127.0.0.1. A machine without Hamlib's tools fails the suite.
class Rigctld {
public:
    Rigctld()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        QVERIFY2(!program.isEmpty(), "rigctld is missing: install libhamlib-utils (scripts/install-deps.sh)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("rigctl")).isEmpty(),
                 "rigctl is missing: install libhamlib-utils (scripts/install-deps.sh)");
        // The port chosen may be taken by another program (another suite's rigctld) before this rigctld
        // binds it; rigctld then ends at once, and a connection to the port would reach the other one.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        for (int attempt = 0; attempt < 10; ++attempt) {
            m_port = freePort();
            QVERIFY(m_port > 0);
            m_process.start(program,
                            {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(m_port)});
            QVERIFY2(m_process.waitForStarted(10000), "rigctld did not start");
            const qint64 pid = m_process.processId();
            QTRY_VERIFY_WITH_TIMEOUT(m_process.state() != QProcess::Running || listensOn(pid, m_port), 20000);
            if (m_process.state() == QProcess::Running)
                break;
            m_process.waitForFinished(5000);
        }
        QVERIFY2(m_process.state() == QProcess::Running, "rigctld found no port of its own");
        QTRY_VERIFY_WITH_TIMEOUT(accepts(m_port), 10000);
    }
    ~Rigctld() { stop(); }
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;

    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

    // Runs rigctl against it ("f", or "F", "7100000", ...) and gives its output, lines joined by ' '.
    QString rigctl(const QStringList& command) const
    {
        QString error;
        // On a machine running many tests at once rigctld now and then drops a client in its opening
        // exchange (rig_open: Broken pipe); nothing has been asked of the rig then, so it is asked again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess p;
            p.start(QStringLiteral("rigctl"),
                    QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"), address()} +
                        command);
            const bool finished = p.waitForFinished(10000);
            if (finished && p.exitCode() == 0)
                return QString::fromLocal8Bit(p.readAllStandardOutput()).simplified();
            error = QString::fromLocal8Bit(p.readAllStandardError());
            if (!finished || !error.contains(QStringLiteral("rig_open")))
                break;
        }
        return QStringLiteral("<rigctl failed: ") + error + QLatin1Char('>');
    }

    // Ends rigctld and starts it again on the same port, as a user restarts the receiver's program.
    void restart()
    {
        m_process.terminate();
        QVERIFY(m_process.waitForFinished(5000));
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        m_process.start(program,
                        {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(m_port)});
        QVERIFY2(m_process.waitForStarted(10000), "rigctld did not start again");
        const qint64 pid = m_process.processId();
        QTRY_VERIFY_WITH_TIMEOUT(m_process.state() != QProcess::Running || listensOn(pid, m_port), 20000);
        QVERIFY2(m_process.state() == QProcess::Running, "rigctld did not get its port back");
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Held, so that no other program listens there while the test expects the port to refuse.
        m_held = std::make_unique<HeldPort>(m_port);
        if (m_held->port() == 0)
            m_held = std::make_unique<HeldPort>(m_port, true);
    }

private:
    QProcess m_process;
    int m_port = 0;
    std::unique_ptr<HeldPort> m_held;
};

// A server of the test's own on 127.0.0.1, on a thread of its own, so that it answers (or not) whatever the
// test's thread is doing: each connection is given to `serve` there.
class ThreadedServer {
public:
    explicit ThreadedServer(std::function<void(QTcpSocket*)> serve)
    {
        m_thread.start();
        auto* server = new QTcpServer;
        server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            server,
            [this, server, serve = std::move(serve)] {
                server->listen(QHostAddress::LocalHost, 0);
                m_port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, server, [server, serve] {
                    while (QTcpSocket* s = server->nextPendingConnection())
                        serve(s);
                });
            },
            Qt::BlockingQueuedConnection);
        m_server = server;
    }
    ~ThreadedServer()
    {
        QMetaObject::invokeMethod(
            m_server, [s = m_server] { delete s; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedServer(const ThreadedServer&) = delete;
    ThreadedServer& operator=(const ThreadedServer&) = delete;

    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

private:
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    int m_port = 0;
};

// A server that takes connections and then fails as told.
class BadServer {
public:
    enum class Way { Hang, Garbage, Close, Slow, Drip };
    static constexpr int kSlowDelay = 1200;   // milliseconds before each answer of a slow server
    static constexpr int kDripInterval = 100; // milliseconds between the digits of an answer that never ends

    explicit BadServer(Way way) : m_server([way](QTcpSocket* s) { serve(s, way); }) {}

    QString address() const { return m_server.address(); }

private:
    static void serve(QTcpSocket* s, Way way)
    {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        switch (way) {
        case Way::Hang:
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            break;
        case Way::Close:
            s->close();
            break;
        case Way::Garbage:
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 400 Bad Request\r\n\r\n");
            });
            break;
        case Way::Drip:
            // A digit now and then, each well within the wait for an answer, and never the line's end.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                auto* drip = new QTimer(s);
                QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("1"); });
                drip->start(kDripInterval);
            });
            break;
        case Way::Slow:
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                const QByteArray got = s->readAll();
                for (qsizetype i = 0; i < got.count('\n'); ++i)
                    QTimer::singleShot(kSlowDelay, s, [s] { s->write("145000000\n"); });
            });
            break;
        }
    }

    ThreadedServer m_server;
};

// A go-between in front of a rigctld that closes, as rigctld itself now and then does while other clients
// come and go, a connection when the first command after Hamlib's opening exchange (the lines beginning
// with a backslash) comes over it: on the first `drops` connections that get that far.
class DroppingProxy {
public:
    DroppingProxy(int targetPort, int drops)
        : m_drops(drops), m_server([this, targetPort](QTcpSocket* s) { pass(s, targetPort); })
    {
    }

    QString address() const { return m_server.address(); }
    int dropped() const { return m_dropped.load(); }

private:
    void pass(QTcpSocket* client, int targetPort)
    {
        auto* target = new QTcpSocket(client);
        target->connectToHost(QHostAddress::LocalHost, quint16(targetPort));
        auto pending = std::make_shared<QByteArray>(); // what the client sent before the target answered
        auto atLineStart = std::make_shared<bool>(true);
        const auto closeBoth = [client, target] {
            target->abort();
            client->abort();
            client->deleteLater();
        };
        QObject::connect(client, &QTcpSocket::disconnected, client, closeBoth);
        QObject::connect(target, &QTcpSocket::disconnected, client, closeBoth);
        QObject::connect(target, &QTcpSocket::readyRead, client,
                         [client, target] { client->write(target->readAll()); });
        QObject::connect(target, &QTcpSocket::connected, client, [target, pending] {
            target->write(*pending);
            pending->clear();
        });
        QObject::connect(client, &QTcpSocket::readyRead, client, [=, this] {
            const QByteArray got = client->readAll();
            for (const char c : got) {
                if (*atLineStart && c != '\\' && c != '\n' && m_dropped < m_drops) {
                    ++m_dropped;
                    closeBoth();
                    return;
                }
                *atLineStart = c == '\n';
            }
            if (target->state() == QAbstractSocket::ConnectedState)
                target->write(got);
            else
                pending->append(got);
        });
    }

    const int m_drops;
    std::atomic<int> m_dropped = 0;
    ThreadedServer m_server; // last: it takes connections from its first moment
};

// A receiver on Hamlib's network protocol that serves one client at a time, as Gqrx does: a new connection
// takes the place of the one before, which is closed. Each line is answered on the server's thread, under
// mutex(): first by the stand-in's own `answer` (nothing: not its own), then by the commands every stand-in
// answers alike (f, F, m, M, v, V, q, \chk_vfo, \dump_state) and `RPRT 1` to any other. A null answer
// closes the connection. It keeps every line it was sent; RIGTEST_TRACE in the environment prints them.
// Its owner declares it last, so that it stops serving before the owner's own state goes.
class OneClientRig {
public:
    using Answer = std::function<std::optional<QByteArray>(const QList<QByteArray>& words)>;

    OneClientRig(QByteArray mode, qint64 passband, Answer answer)
        : m_mode(std::move(mode)), m_passband(passband), m_answer(std::move(answer)),
          m_server([this](QTcpSocket* s) { take(s); })
    {
    }

    QString address() const { return m_server.address(); }
    QMutex& mutex() const { return m_mutex; }
    int connections() const { return m_connections.load(); }
    QList<QByteArray> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    double frequency() const
    {
        QMutexLocker lock(&m_mutex);
        return m_frequency;
    }
    QByteArray mode() const
    {
        QMutexLocker lock(&m_mutex);
        return m_mode;
    }
    // For the stand-in's own answer, which runs under mutex().
    double frequencyLocked() const { return m_frequency; }

private:
    void take(QTcpSocket* s)
    {
        ++m_connections;
        if (m_client)
            m_client->close();
        m_client = s;
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            while (s->canReadLine()) {
                const QByteArray line = s->readLine().trimmed();
                QByteArray answer;
                {
                    QMutexLocker lock(&m_mutex);
                    m_lines << line;
                    answer = answerTo(line);
                    if (qEnvironmentVariableIsSet("RIGTEST_TRACE"))
                        qDebug() << line << answer;
                }
                if (answer.isNull()) {
                    s->close();
                    return;
                }
                s->write(answer);
            }
        });
    }

    QByteArray answerTo(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        if (std::optional<QByteArray> own = m_answer(words))
            return *own;
        const QByteArray& command = words[0];
        if (command == "f")
            return QByteArray::number(qint64(m_frequency)) + '\n';
        if (command == "F" && words.size() >= 2) {
            m_frequency = words[1].toDouble();
            return "RPRT 0\n";
        }
        if (command == "m")
            return m_mode + '\n' + QByteArray::number(m_passband) + '\n';
        if (command == "M" && words.size() >= 2) {
            m_mode = words[1];
            if (words.size() >= 3)
                m_passband = words[2].toLongLong();
            return "RPRT 0\n";
        }
        if (command == "v")
            return "VFOA\n";
        if (command == "V")
            return "RPRT 0\n";
        if (command == "q")
            return QByteArray();
        if (command == "\\chk_vfo")
            return "0\n";
        if (command == "\\dump_state")
            return kDumpState;
        return "RPRT 1\n";
    }

    // The receiver's description in the protocol's first version: ranges, modes, filters, no functions,
    // the STRENGTH level among the levels it reads.
    static constexpr const char* kDumpState = "0\n2\n2\n"
                                              "150000.000000 1500000000.000000 0x1ff -1 -1 0x10000003 0x3\n"
                                              "0 0 0 0 0 0 0\n"
                                              "0 0 0 0 0 0 0\n"
                                              "0x1ff 1\n0x1ff 0\n0 0\n"
                                              "0x1e 2400\n0x2 500\n0x1 8000\n0x1 2400\n0x20 15000\n"
                                              "0x20 8000\n0x40 230000\n0 0\n"
                                              "0\n0\n0\n0\n0\n0\n"
                                              "0\n0\n0x40000020\n0x20\n0\n0\n";

    mutable QMutex m_mutex;
    QList<QByteArray> m_lines;
    double m_frequency = 145500000;
    QByteArray m_mode;
    qint64 m_passband;
    Answer m_answer;
    std::atomic<int> m_connections = 0;
    QPointer<QTcpSocket> m_client; // the server's thread's own
    ThreadedServer m_server;       // last: it takes connections from its first moment
};

// A stand-in for Gqrx's remote control, as a client meets it: one client at a time, Gqrx's commands (f, F,
// m, M in its own mode names, v, V, q, \chk_vfo, \dump_state, \get_powerstat) and `RPRT 1` to any other,
// \get_lock_mode among them. It keeps every line it was sent.
class GqrxLike {
public:
    explicit GqrxLike(const QByteArray& mode = "AM", qint64 passband = 10000)
        : m_rig(mode, passband, [](const QList<QByteArray>& words) { return answerTo(words); })
    {
    }

    QString address() const { return m_rig.address(); }
    QList<QByteArray> lines() const { return m_rig.lines(); }
    // The lines of `command` ("M", "F") sent so far.
    QList<QByteArray> linesOf(const QByteArray& command) const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : lines()) {
            if (line == command || line.startsWith(command + ' '))
                found << line;
        }
        return found;
    }
    int connections() const { return m_rig.connections(); }
    double frequency() const { return m_rig.frequency(); }
    QByteArray mode() const { return m_rig.mode(); }

private:
    static std::optional<QByteArray> answerTo(const QList<QByteArray>& words)
    {
        static const QList<QByteArray> modes = {"OFF", "RAW", "AM", "AMS", "LSB", "USB",    "CWL",
                                                "CWR", "CWU", "CW", "FM",  "WFM", "WFM_ST", "WFM_ST_OIRT"};
        if (words[0] == "M" && (words.size() < 2 || !modes.contains(words[1])))
            return QByteArray("RPRT 1\n");
        if (words[0] == "\\get_powerstat")
            return QByteArray("1\n");
        return std::nullopt; // Hamlib's lock mode, the split and the levels get `RPRT 1` there
    }

    OneClientRig m_rig;
};

} // namespace rigtest
