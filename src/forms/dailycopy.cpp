#include "dailycopy.h"

#include "connection.h"
#include "messagebox.h"
#include "usersettings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace forms {

namespace {

int g_stepPages = 0;
std::function<bool(bool)> g_afterStep;

} // namespace

DailyCopy::DailyCopy(data::Connection& connection, QWidget* window)
    : QObject(window), m_connection(connection), m_window(window)
{
    setObjectName(QStringLiteral("dailyCopy"));
    m_thread.setMaxThreadCount(1);
    m_dayTurns.setSingleShot(true);
    connect(&m_dayTurns, &QTimer::timeout, this, [this] { logOpened(); });
    m_connection.setBeforeWriteHandler([this] { beforeWrite(); });
}

DailyCopy::~DailyCopy()
{
    m_connection.setBeforeWriteHandler({});
    discard();
}

void DailyCopy::setStepsForTests(int pages, std::function<bool(bool writeWaits)> afterStep)
{
    g_stepPages = pages;
    g_afterStep = std::move(afterStep);
}

void DailyCopy::logOpened()
{
    armDayTimer();
    if (!m_connection.isOpen())
        return;
    const QString log = m_connection.path();
    const QDate today = QDate::currentDate();
    if ((log == m_doneLog && today == m_doneDay) ||
        (m_copy && m_copy->log() == log && m_copy->day() == today))
        return;
    start(log, today);
}

void DailyCopy::logClosed()
{
    m_dayTurns.stop();
    discard();
}

void DailyCopy::armDayTimer()
{
    // A second after midnight, the next day's copy: the program may stay open for days.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    m_dayTurns.start(int(std::clamp<qint64>(now.msecsTo(midnight) + 1000, 1000, qint64(24) * 3600 * 1000)));
}

void DailyCopy::start(const QString& log, const QDate& day)
{
    discard();
    auto copy = std::make_shared<data::DayCopy>(log, day, platform::dailyCopySettings());
    if (g_stepPages > 0)
        copy->setStepPages(g_stepPages);
    if (g_afterStep)
        copy->setAfterStep(g_afterStep);
    m_copy = copy;
    m_watcher.setFuture(QtConcurrent::run(&m_thread, [copy] { copy->make(); }));
}

void DailyCopy::discard()
{
    if (!m_copy)
        return;
    m_copy->cancel();
    m_watcher.waitForFinished();
    // Its temporary goes with it.
    m_copy.reset();
}

void DailyCopy::beforeWrite()
{
    const QString log = m_connection.path();
    const QDate today = QDate::currentDate();
    if (log.isEmpty())
        return;
    // Every save comes here: after the day's first, nothing is read, not even the settings file.
    if (log == m_doneLog && today == m_doneDay) {
        m_last = {};
        return;
    }
    // Whatever comes of it, once a day: a copy that failed is not tried again on every save.
    m_doneLog = log;
    m_doneDay = today;
    // One bound for the wait of the copy and the write together: the write's wait for another program's
    // lock is what the copy left of it.
    QElapsedTimer waited;
    waited.start();
    const int bound = m_connection.busyTimeout();
    if (!m_copy || m_copy->log() != log || m_copy->day() != today)
        start(log, today);
    m_copy->hurry(QDeadlineTimer(bound));
    m_watcher.waitForFinished();
    m_last = m_copy->putInPlace();
    m_copy.reset();
    const int left = int(std::max<qint64>(0, bound - waited.elapsed()));
    if (left < bound) {
        m_connection.setBusyTimeout(left);
        // Back once the handler that writes is done.
        QTimer::singleShot(0, this, [this, bound] { m_connection.setBusyTimeout(bound); });
    }
    if (m_last.kind == data::DailyCopies::Outcome::Nothing || m_last.kind == data::DailyCopies::Outcome::Made)
        return;
    // Said once the write is done: a box now would run the window's events in the middle of it.
    QTimer::singleShot(
        0, this, [this, message = m_last.message] { platform::MessageBox::information(m_window, message); });
}

} // namespace forms
