#pragma once

// The receiver's own thread: every exchange with the receiver happens here, so a receiver that answers
// late or not at all holds up nothing but this thread. Requests arrive as queued calls and are done in
// order; each ends in one signal, a result or a failure with its message.
//
// The rig stays open between requests; after any failure it is closed and the next request opens it
// anew, so an answer that came late cannot be taken for the answer to a later question.

#include "reading.h"
#include "scan.h"
#include "settings.h"

#include <QObject>
#include <memory>

class QTimer;

namespace receiver {

class AnswerDeadline;
class Receiver;

// What a request was, for the failure signal.
enum class Request { Check, Tune, Read, Follow, Measure, Scan };

class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(const Settings& settings);
    ~Worker() override;

    // On the worker's thread, before its first request.
    void prepare();
    // From any thread: the request under way ends now, failed (the program closes).
    void cutShort();

public slots:
    void setSettings(const receiver::Settings& settings);
    // Connects afresh and reads: checked() or failed(Check).
    void check();
    void tune(double frequency, const QString& logMode);
    void read();
    // Reads every `intervalMs` while on; followed() each time the reading differs from the last. `turn`
    // numbers the request, for followingStopped().
    void setFollowing(bool on, int intervalMs, int turn = 0);
    // Reads the frequency, the modulation and the level: measured() or failed(Measure).
    void measure();
    // The scan of `plan`; `turn` numbers it for scanEnded().
    void startScan(const receiver::ScanPlan& plan, int turn);
    void stopScan();

signals:
    void checked(const receiver::Reading& reading);
    void tuned(double frequency, const QString& logMode, const QString& rigMode);
    void received(const receiver::Reading& reading);
    void followed(const receiver::Reading& reading);
    // Following stopped itself after a failure; `turn` is that of the request that started it.
    void followingStopped(int turn, const QString& reason);
    void measured(const receiver::Reading& reading);
    void scanAt(qint64 key);
    void scanHeld(qint64 key, const receiver::Reading& reading);
    void scanEnded(int turn, const QString& reason);
    void failed(receiver::Request request, const QString& message);

private:
    void poll();
    Receiver& opened();
    template <class F> bool attempt(Request request, F&& work);

    Settings m_settings;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<AnswerDeadline> m_deadline;
    QTimer* m_timer;
    Scanner* m_scanner;
    int m_turn = 0;
    bool m_haveLast = false;
    Reading m_last;
};

} // namespace receiver

Q_DECLARE_METATYPE(receiver::Request)
