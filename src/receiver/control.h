#pragma once

// The windows' handle on the receiver: it starts the receiver's thread with its Worker and passes the
// requests to it; the Worker's signals arrive here on the GUI thread. Nothing here waits for the
// receiver: the destructor cuts the exchange under way short (AnswerDeadline) instead of waiting it out.

#include "reading.h"
#include "settings.h"
#include "worker.h"

#include <QObject>
#include <QThread>

namespace receiver {

// How often following reads the receiver (milliseconds).
constexpr int kFollowInterval = 250;

class Control : public QObject {
    Q_OBJECT
public:
    explicit Control(const Settings& settings = Settings::load(), QObject* parent = nullptr);
    ~Control() override;

    const Settings& settings() const { return m_settings; }
    void setSettings(const Settings& settings);

    void check();
    // `frequency` in hertz; `logMode` as the log writes it (may be empty or unknown to the table).
    void tune(double frequency, const QString& logMode);
    void read();
    void setFollowing(bool on, int intervalMs = kFollowInterval);
    bool isFollowing() const { return m_following; }
    // Reads the frequency, the modulation and the signal level: measured() or failed(Measure).
    void measure();
    void startScan(const ScanPlan& plan);
    void stopScan();
    bool isScanning() const { return m_scanning; }

signals:
    void checked(const receiver::Reading& reading);
    void tuned(double frequency, const QString& logMode, const QString& rigMode);
    void received(const receiver::Reading& reading);
    void followed(const receiver::Reading& reading);
    // Following went on or off: `reason` is empty when asked for, else the failure that stopped it.
    void followingChanged(bool on, const QString& reason);
    void failed(receiver::Request request, const QString& message);
    void measured(const receiver::Reading& reading);
    void scanAt(qint64 key);
    void scanHeld(qint64 key, const receiver::Reading& reading);
    // The scan went on or off: `reason` is empty when asked for, else the failure that stopped it.
    void scanningChanged(bool on, const QString& reason);

private:
    Settings m_settings;
    QThread m_thread;
    Worker* m_worker;
    bool m_following = false;
    bool m_scanning = false;
    int m_scanTurn = 0;
    int m_turn = 0; // of the last setFollowing(), so that a stop reported for an earlier one is passed over
};

// The sentence a window shows for a failure: "Не удалось настроить приёмник: …".
QString failureText(Request request, const QString& message);

} // namespace receiver
