/*
 * Passes requests from the GUI thread to a Worker living on m_thread, as calls queued in that
 * thread's event loop, and does not wait for their results. Answers come back as queued signals,
 * several of them forwarded unchanged. Following and scanning also keep a flag and a turn number
 * here, and reports that no longer fit them are dropped. The constructor and the destructor are
 * the places that block until the worker's thread has run a call.
 */
#include "control.h"

#include "hamlibglobal.h"

namespace receiver {

Control::Control(const Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_worker(new Worker(settings))
{
    lockHamlib(); // its one-time setup, here on the GUI thread
    // The signals cross threads, and a queued connection can copy only argument types known to the
    // meta-object system.
    qRegisterMetaType<receiver::Settings>();
    qRegisterMetaType<receiver::Reading>();
    qRegisterMetaType<receiver::Request>();
    qRegisterMetaType<receiver::ScanPlan>();
    m_thread.setObjectName(QStringLiteral("receiver"));
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &Worker::checked, this, &Control::checked);
    connect(m_worker, &Worker::tuned, this, &Control::tuned);
    connect(m_worker, &Worker::received, this, &Control::received);
    connect(m_worker, &Worker::followed, this, &Control::followed);
    connect(m_worker, &Worker::failed, this, &Control::failed);
    connect(m_worker, &Worker::followingStopped, this, [this](int turn, const QString& reason) {
        if (turn != m_turn || !m_following)
            return;
        // Cleared before the signal, so that a slot may call setFollowing(true) at once; with the
        // flag still up that call would return as no change.
        m_following = false;
        emit followingChanged(false, reason);
    });
    connect(m_worker, &Worker::measured, this, &Control::measured);
    // Positions queued before stopScan() may still arrive after it; the flag keeps them from the
    // windows.
    connect(m_worker, &Worker::scanAt, this, [this](qint64 key) {
        if (m_scanning)
            emit scanAt(key);
    });
    connect(m_worker, &Worker::scanHeld, this, [this](qint64 key, const receiver::Reading& r) {
        if (m_scanning)
            emit scanHeld(key, r);
    });
    connect(m_worker, &Worker::scanEnded, this, [this](int turn, const QString& reason) {
        if (turn != m_scanTurn || !m_scanning)
            return;
        m_scanning = false;
        emit scanningChanged(false, reason);
    });
    // The thread has to run first: its event loop carries out the blocking call below, which would
    // otherwise never return.
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->prepare(); }, Qt::BlockingQueuedConnection);
}

Control::~Control()
{
    // Set before the blocking delete, so that loops polling the flag, as in probe.cpp, end early
    // and let the queue move on.
    m_thread.requestInterruption();
    // An exchange under way is not waited out: the window has closed.
    m_worker->cutShort();
    // The worker and its timer belong to the thread and are deleted there.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    // Only after the delete: once the event loop has ended, a blocking call to the worker would
    // wait for good.
    m_thread.quit();
    m_thread.wait();
}

void Control::setSettings(const Settings& settings)
{
    m_settings = settings;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, settings] { w->setSettings(settings); });
}

void Control::check()
{
    QMetaObject::invokeMethod(m_worker, &Worker::check);
}

void Control::tune(double frequency, const QString& logMode)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, frequency, logMode] { w->tune(frequency, logMode); });
}

void Control::read()
{
    QMetaObject::invokeMethod(m_worker, &Worker::read);
}

void Control::setFollowing(bool on, int intervalMs)
{
    if (on == m_following)
        return;
    m_following = on;
    // After on, off and on again the turn is 3; a stop still on its way from turn 1 then fails the
    // comparison and cannot switch the new following off.
    const int turn = ++m_turn;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, on, intervalMs, turn] { w->setFollowing(on, intervalMs, turn); });
    emit followingChanged(on, QString());
}

void Control::measure()
{
    QMetaObject::invokeMethod(m_worker, &Worker::measure);
}

void Control::startScan(const ScanPlan& plan)
{
    // Queued ahead of the scan, so the worker gets the order to stop following first.
    setFollowing(false);
    m_scanning = true;
    const int turn = ++m_scanTurn;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, plan, turn] { w->startScan(plan, turn); });
    emit scanningChanged(true, QString());
}

void Control::stopScan()
{
    if (!m_scanning)
        return;
    m_scanning = false;
    // A failure of the stopped scan may already be queued; with the number moved on, it cannot end
    // a scan started next.
    ++m_scanTurn;
    QMetaObject::invokeMethod(m_worker, &Worker::stopScan);
    emit scanningChanged(false, QString());
}

QString failureText(Request request, const QString& message)
{
    switch (request) {
    case Request::Check:
        return QStringLiteral("Проверка не прошла: ") + message;
    case Request::Tune:
        return QStringLiteral("Не удалось настроить приёмник: ") + message;
    case Request::Read:
        return QStringLiteral("Не удалось прочитать частоту приёмника: ") + message;
    case Request::Follow:
        return QStringLiteral("Слежение за приёмником остановлено — связь потеряна: ") + message;
    case Request::Measure:
        return QStringLiteral("Не удалось прочитать приёмник: ") + message;
    case Request::Scan:
        return QStringLiteral("Сканирование остановлено — связь с приёмником потеряна: ") + message;
    }
    return message;
}

} // namespace receiver
