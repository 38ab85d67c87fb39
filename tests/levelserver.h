#pragma once

// A receiver that reports a signal level on chosen frequencies, for the scan's suites: Hamlib's network
// protocol as rigctld speaks it (f, F, m, M, s, v, V, l STRENGTH, \chk_vfo, \dump_state, \get_lock_mode,
// q; `RPRT 1` to anything else), one client at a time, on a thread of its own. A loud frequency stays loud
// for a number of level reads made there and is quiet from then on, so that a signal comes, stays and goes.
// LEVELSERVER_TRACE in the environment prints every exchange.

#include "rigtest.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpSocket>
#include <QTime>

namespace rigtest {

class LevelServer {
public:
    static constexpr int kQuiet = -54; // S0, dB over S9

    LevelServer() : m_server([this](QTcpSocket* s) { take(s); }) {}

    QString address() const { return m_server.address(); }

    // `hz` reports `level` for the next `reads` level reads made while tuned there.
    void loud(double hz, int level, int reads)
    {
        QMutexLocker lock(&m_mutex);
        m_loud[qint64(hz)] = {level, reads};
    }
    // The frequencies tuned to, in order.
    QList<qint64> tunes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_tunes;
    }
    int levelReads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_levelReads;
    }

private:
    struct Signal {
        int level;
        int reads;
    };

    void take(QTcpSocket* s)
    {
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
                    answer = answerTo(line);
                    if (qEnvironmentVariableIsSet("LEVELSERVER_TRACE"))
                        qDebug() << QTime::currentTime().toString(QStringLiteral("ss.zzz")) << line << answer;
                }
                if (answer.isNull()) {
                    s->close();
                    return;
                }
                s->write(answer);
            }
        });
    }

    // Under the mutex; a null answer closes the connection.
    QByteArray answerTo(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray& command = words[0];
        if (command == "f")
            return QByteArray::number(qint64(m_frequency)) + '\n';
        if (command == "F" && words.size() >= 2) {
            m_frequency = words[1].toDouble();
            m_tunes << qint64(m_frequency);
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
        if (command == "l" && words.size() >= 2 && words.last() == "STRENGTH") {
            ++m_levelReads;
            auto it = m_loud.find(qint64(m_frequency));
            if (it == m_loud.end() || it->reads <= 0)
                return QByteArray::number(kQuiet) + '\n';
            --it->reads;
            return QByteArray::number(it->level) + '\n';
        }
        if (command == "s")
            return "0\nVFOA\n";
        if (command == "v")
            return "VFOA\n";
        if (command == "V")
            return "RPRT 0\n";
        if (command == "q")
            return QByteArray();
        if (command == "\\chk_vfo")
            return "0\n";
        // As rigctld: the mode is not locked, so Hamlib sends every mode asked for.
        if (command == "\\get_lock_mode")
            return "0\n";
        if (command == "\\dump_state")
            return kDumpState;
        return "RPRT 1\n";
    }

    // The receiver's description in the protocol's first version: ranges, modes, filters, the STRENGTH
    // level among those it reads.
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
    QMap<qint64, Signal> m_loud;
    QList<qint64> m_tunes;
    int m_levelReads = 0;
    double m_frequency = 145500000;
    QByteArray m_mode = "FM";
    qint64 m_passband = 15000;
    QPointer<QTcpSocket> m_client; // the server's thread's own
    ThreadedServer m_server;       // last: it takes connections from its first moment
};

} // namespace rigtest
