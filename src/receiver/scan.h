#pragma once

// Scanning a list: the receiver stepped through records in frequency order, each with its modulation, a
// dwell on each, and a stop on a record whose signal level passes the threshold. The stop holds while the
// signal stays and for a delay after it has gone; then the scan goes on with the next record.

#include "reading.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QSettings;
class QTimer;

namespace receiver {

class Receiver;

// The scan's settings, kept with the user's other settings (group "scan").
struct ScanSettings {
    int dwell = 300; // milliseconds of each record's turn, the tune within it, before its level is read
    double threshold = -20; // dB over S9, as Hamlib's STRENGTH level: a level at or above it stops
    int delay = 2000;       // milliseconds held after the signal has gone

    bool operator==(const ScanSettings&) const = default;

    // The user's settings file, as the receiver's own settings.
    static ScanSettings load();
    void save() const;
    static ScanSettings read(QSettings& settings);
    void write(QSettings& settings) const;
};

struct ScanStep {
    qint64 key = 0;
    double frequency = 0; // hertz
    QString mode;         // the log's modulation
};

struct ScanPlan {
    QList<ScanStep> steps; // in the order scanned, round and round
    int first = 0;         // the step it starts on
    ScanSettings settings;
};

// Lives on the receiver's thread beside the Worker and asks the receiver through it.
class Scanner : public QObject {
    Q_OBJECT
public:
    // `receiver` opens the receiver (throws ReceiverError); `drop` closes it after a failure.
    Scanner(std::function<Receiver&()> receiver, std::function<void()> drop, QObject* parent);

    void start(const ScanPlan& plan, int turn);
    void stop();
    bool isScanning() const;

signals:
    // Tuned to the record, for the windows' cursor.
    void at(qint64 key);
    // Stopped on the record: the reading with its level; once a stop.
    void held(qint64 key, const receiver::Reading& reading);
    // The scan ended itself after a failure; `turn` is that of the start.
    void ended(int turn, const QString& reason);

private:
    enum class State { Dwelling, Held, Fading };
    void tick();
    void tuneTo(int index);
    template <class F> bool attempt(F&& work);

    std::function<Receiver&()> m_receiver;
    std::function<void()> m_drop;
    QTimer* m_timer;
    ScanPlan m_plan;
    int m_turn = 0;
    int m_index = 0;
    State m_state = State::Dwelling;
    QElapsedTimer m_fading;
    bool m_tuned = false; // since the start: m_lastMode is the receiver's
    QString m_lastMode;
};

} // namespace receiver

Q_DECLARE_METATYPE(receiver::ScanPlan)
