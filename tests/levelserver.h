#pragma once

// A receiver that reports a signal level on chosen frequencies, for the scan's suites: Hamlib's network
// protocol as rigctld speaks it (the common commands of OneClientRig, and s, l STRENGTH, \get_lock_mode),
// one client at a time, on a thread of its own. A loud frequency stays loud for a number of level reads
// made there and is quiet from then on, so that a signal comes, stays and goes.

#include "rigtest.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace rigtest {

class LevelServer {
public:
    static constexpr int kQuiet = -54; // S0, dB over S9

    LevelServer() : m_rig("FM", 15000, [this](const QList<QByteArray>& words) { return answerTo(words); }) {}

    QString address() const { return m_rig.address(); }

    // `hz` reports `level` for the next `reads` level reads made while tuned there.
    void loud(double hz, int level, int reads)
    {
        QMutexLocker lock(&m_rig.mutex());
        m_loud[qint64(hz)] = {level, reads};
    }
    // The frequencies tuned to, in order.
    QList<qint64> tunes() const
    {
        QMutexLocker lock(&m_rig.mutex());
        return m_tunes;
    }
    int levelReads() const
    {
        QMutexLocker lock(&m_rig.mutex());
        return m_levelReads;
    }

private:
    struct Signal {
        int level;
        int reads;
    };

    // Under the rig's mutex: the level, the tunes kept, and what rigctld says of the split and the lock.
    std::optional<QByteArray> answerTo(const QList<QByteArray>& words)
    {
        const QByteArray& command = words[0];
        if (command == "F" && words.size() >= 2)
            m_tunes << qint64(words[1].toDouble()); // the rig itself then takes the frequency
        if (command == "l" && words.size() >= 2 && words.last() == "STRENGTH") {
            ++m_levelReads;
            auto it = m_loud.find(qint64(m_rig.frequencyLocked()));
            if (it == m_loud.end() || it->reads <= 0)
                return QByteArray::number(kQuiet) + '\n';
            --it->reads;
            return QByteArray::number(it->level) + '\n';
        }
        if (command == "s")
            return QByteArray("0\nVFOA\n");
        // As rigctld: the mode is not locked, so Hamlib sends every mode asked for.
        if (command == "\\get_lock_mode")
            return QByteArray("0\n");
        return std::nullopt;
    }

    QMap<qint64, Signal> m_loud;
    QList<qint64> m_tunes;
    int m_levelReads = 0;
    OneClientRig m_rig; // last: it stops serving before the state above goes
};

} // namespace rigtest
