/*
 * Carries out requests to one receiver and answers them with signals. Each request outside a scan
 * runs in attempt(), which bounds its time, lets it get the receiver through opened() and discards
 * that receiver on an exception, so the next request starts on a new one. Following is a read
 * repeated by a timer and passed on only when it changed. The scanner shares the same receiver,
 * and its signals are forwarded.
 */
#include "worker.h"

#include "answerdeadline.h"
#include "receiver.h"
#include "receivererror.h"

#include <QScopeGuard>
#include <QTimer>

namespace receiver {

Worker::Worker(const Settings& settings)
    : m_settings(settings), m_timer(new QTimer(this)),
      m_scanner(new Scanner([this]() -> Receiver& { return opened(); }, [this] { m_receiver.reset(); }, this))
{
    connect(m_timer, &QTimer::timeout, this, &Worker::poll);
    connect(m_scanner, &Scanner::at, this, &Worker::scanAt);
    connect(m_scanner, &Scanner::held, this, &Worker::scanHeld);
    connect(m_scanner, &Scanner::ended, this, &Worker::scanEnded);
}

Worker::~Worker() = default;

void Worker::prepare()
{
    m_deadline = std::make_unique<AnswerDeadline>();
}

void Worker::cutShort()
{
    if (m_deadline)
        m_deadline->cutNow();
}

void Worker::setSettings(const Settings& settings)
{
    if (settings == m_settings)
        return;
    // Changed settings close the old connection; the next request opens one with the new.
    m_settings = settings;
    m_receiver.reset();
}

Receiver& Worker::opened()
{
    if (!m_receiver)
        m_receiver = std::make_unique<Receiver>(m_settings);
    // Returns at once when the receiver is already open, so requests share one connection.
    m_receiver->open();
    return *m_receiver;
}

// Runs one exchange; on failure the rig is closed and the failure reported. True when it went well.
template <class F> bool Worker::attempt(Request request, F&& work)
{
    QString message;
    if (m_deadline)
        m_deadline->arm(requestBound(m_settings.timeout));
    // Runs when the function returns, so a failed receiver is closed below with the deadline still
    // armed.
    const auto disarm = qScopeGuard([this] {
        if (m_deadline)
            m_deadline->disarm();
    });
    try {
        work();
        return true;
    } catch (const ReceiverError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        // Nothing above this thread's event loop could take it.
        message = QString::fromUtf8(e.what());
    }
    m_receiver.reset();
    // A failed poll ends following, or a receiver that is gone would be asked again at every
    // interval.
    if (request == Request::Follow) {
        m_timer->stop();
        emit followingStopped(m_turn, message);
    }
    emit failed(request, message);
    return false;
}

void Worker::check()
{
    // Starts from nothing, so that opening is tested too, not a connection left from before.
    m_receiver.reset();
    Reading r;
    if (attempt(Request::Check, [&] { r = opened().read(); }))
        emit checked(r);
}

void Worker::tune(double frequency, const QString& logMode)
{
    QString rigMode;
    if (attempt(Request::Tune, [&] { rigMode = opened().tune(frequency, logMode); }))
        emit tuned(frequency, logMode, rigMode);
}

void Worker::read()
{
    Reading r;
    if (attempt(Request::Read, [&] { r = opened().read(); }))
        emit received(r);
}

void Worker::setFollowing(bool on, int intervalMs, int turn)
{
    m_turn = turn;
    if (!on) {
        m_timer->stop();
        return;
    }
    // Makes the first poll report its reading even if it equals the last one sent.
    m_haveLast = false;
    m_timer->start(intervalMs);
    poll();
}

void Worker::measure()
{
    Reading r;
    // One deadline covers both questions. A receiver that refuses the level still gives a reading,
    // with level empty.
    if (attempt(Request::Measure, [&] {
            Receiver& receiver = opened();
            r = receiver.read();
            r.level = receiver.level();
        }))
        emit measured(r);
}

void Worker::startScan(const ScanPlan& plan, int turn)
{
    m_timer->stop(); // the scan moves the receiver itself: following would only follow it
    m_scanner->start(plan, turn);
}

void Worker::stopScan()
{
    m_scanner->stop();
}

void Worker::poll()
{
    if (!m_timer->isActive())
        return;
    Reading r;
    if (!attempt(Request::Follow, [&] { r = opened().read(); }))
        return;
    if (m_haveLast && r == m_last)
        return;
    m_haveLast = true;
    m_last = r;
    emit followed(r);
}

} // namespace receiver
