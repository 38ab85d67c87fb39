#pragma once

// What the receiver suites share: Hamlib's own dummy receiver (rigctld -m 1) on a free port of this
// machine, rigctl to look at it and change it from outside, and a server of the test's own that fails in
// the ways a receiver program can (no answer, an answer that is not the protocol, a closed connection,
// an answer too late).

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace rigtest {

// A port nobody listens on right now: the system's choice for a server bound to port 0.
inline int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

inline bool accepts(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// rigctld with Hamlib's dummy receiver on 127.0.0.1. A machine without Hamlib's tools fails the suite.
class Rigctld {
public:
    Rigctld()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
        QVERIFY2(!program.isEmpty(), "rigctld is missing: install libhamlib-utils (scripts/install-deps.sh)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("rigctl")).isEmpty(),
                 "rigctl is missing: install libhamlib-utils (scripts/install-deps.sh)");
        m_port = freePort();
        QVERIFY(m_port > 0);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program,
                        {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(m_port)});
        QVERIFY2(m_process.waitForStarted(5000), "rigctld did not start");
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
        QProcess p;
        p.start(QStringLiteral("rigctl"),
                QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"), address()} +
                    command);
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return QStringLiteral("<rigctl failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) +
                   QLatin1Char('>');
        return QString::fromLocal8Bit(p.readAllStandardOutput()).simplified();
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
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A server that takes connections and then fails as told. It runs on a thread of its own, so that it
// answers (or not) whatever the test's thread is doing.
class BadServer {
public:
    enum class Way { Hang, Garbage, Close, Slow };
    static constexpr int kSlowDelay = 1200; // milliseconds before each answer of a slow server

    explicit BadServer(Way way)
    {
        m_thread.start();
        auto* server = new QTcpServer;
        server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            server,
            [this, server, way] {
                server->listen(QHostAddress::LocalHost, 0);
                m_port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, server, [server, way] {
                    while (QTcpSocket* s = server->nextPendingConnection())
                        serve(s, way);
                });
            },
            Qt::BlockingQueuedConnection);
        m_server = server;
    }
    ~BadServer()
    {
        QMetaObject::invokeMethod(
            m_server, [s = m_server] { delete s; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    BadServer(const BadServer&) = delete;
    BadServer& operator=(const BadServer&) = delete;

    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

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
        case Way::Slow:
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                const QByteArray got = s->readAll();
                for (qsizetype i = 0; i < got.count('\n'); ++i)
                    QTimer::singleShot(kSlowDelay, s, [s] { s->write("145000000\n"); });
            });
            break;
        }
    }

    QThread m_thread;
    QTcpServer* m_server = nullptr;
    int m_port = 0;
};

} // namespace rigtest
