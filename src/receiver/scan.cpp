#include "scan.h"

#include "receiver.h"
#include "receivererror.h"
#include "settingsfile.h"

#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace receiver {

ScanSettings ScanSettings::load()
{
    return read(*data::openUserSettings());
}

void ScanSettings::save() const
{
    const auto s = data::openUserSettings();
    write(*s);
    s->sync();
}

ScanSettings ScanSettings::read(QSettings& s)
{
    ScanSettings r;
    s.beginGroup(QStringLiteral("scan"));
    bool ok = false;
    // A hand-edited file may say anything: a dwell of 50 ms to a minute, a delay up to ten minutes.
    if (const int dwell = s.value(QStringLiteral("dwell")).toInt(&ok); ok)
        r.dwell = std::clamp(dwell, 50, 60000);
    if (const double threshold = s.value(QStringLiteral("threshold")).toDouble(&ok); ok)
        r.threshold = std::clamp(threshold, -100.0, 100.0);
    if (const int delay = s.value(QStringLiteral("delay")).toInt(&ok); ok)
        r.delay = std::clamp(delay, 0, 600000);
    s.endGroup();
    return r;
}

void ScanSettings::write(QSettings& s) const
{
    s.beginGroup(QStringLiteral("scan"));
    s.setValue(QStringLiteral("dwell"), dwell);
    s.setValue(QStringLiteral("threshold"), threshold);
    s.setValue(QStringLiteral("delay"), delay);
    s.endGroup();
}

Scanner::Scanner(std::function<Receiver&()> receiver, std::function<void()> drop, QObject* parent)
    : QObject(parent), m_receiver(std::move(receiver)), m_drop(std::move(drop)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer); // a coarse timer may run 5 % over each dwell
    connect(m_timer, &QTimer::timeout, this, &Scanner::tick);
}

bool Scanner::isScanning() const
{
    return m_timer->isActive();
}

void Scanner::start(const ScanPlan& plan, int turn)
{
    m_timer->stop();
    m_plan = plan;
    m_tuned = false;
    m_turn = turn;
    if (m_plan.steps.isEmpty())
        return;
    tuneTo(std::clamp(m_plan.first, 0, int(m_plan.steps.size()) - 1));
}

void Scanner::stop()
{
    m_timer->stop();
}

template <class F> bool Scanner::attempt(F&& work)
{
    QString message;
    try {
        work();
        return true;
    } catch (const ReceiverError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    m_timer->stop();
    m_drop();
    emit ended(m_turn, message);
    return false;
}

void Scanner::tuneTo(int index)
{
    m_index = index % int(m_plan.steps.size());
    m_state = State::Dwelling;
    const ScanStep& step = m_plan.steps[m_index];
    // The modulation only where it changes: one exchange less on most steps of a list.
    const bool sameMode = m_tuned && step.mode.compare(m_lastMode, Qt::CaseInsensitive) == 0;
    // The dwell is the record's whole turn, the tune within it: the level is read a dwell after the step
    // began, or as soon as the tune is done when the receiver took longer.
    m_timer->start(m_plan.settings.dwell);
    if (!attempt([&] { m_receiver().tune(step.frequency, sameMode ? QString() : step.mode); }))
        return;
    m_tuned = true;
    m_lastMode = step.mode;
    emit at(step.key);
}

void Scanner::tick()
{
    // The level alone on each dwell; the frequency and the modulation only for a stop's reception.
    std::optional<double> level;
    if (!attempt([&] { level = m_receiver().level(); }))
        return;
    if (!level) {
        m_drop();
        emit ended(m_turn, QStringLiteral("приёмник не сообщает уровень сигнала (STRENGTH)"));
        return;
    }
    const bool signal = *level >= m_plan.settings.threshold;
    const int dwell = m_plan.settings.dwell;
    switch (m_state) {
    case State::Dwelling:
        if (!signal) {
            tuneTo(m_index + 1);
            return;
        }
        m_state = State::Held;
        {
            // What the scan tuned to: asking the receiver again would only delay the stop.
            const ScanStep& step = m_plan.steps[m_index];
            Reading r;
            r.frequency = step.frequency;
            r.mode = step.mode;
            r.level = level;
            emit held(step.key, r);
        }
        m_timer->start(dwell);
        return;
    case State::Held:
        if (!signal) {
            m_state = State::Fading;
            m_fading.start();
            if (m_plan.settings.delay == 0) {
                tuneTo(m_index + 1);
                return;
            }
        }
        m_timer->start(std::min(dwell, std::max(1, m_plan.settings.delay)));
        return;
    case State::Fading:
        if (signal) {
            m_state = State::Held; // the same stop: the signal came back within the delay
            m_timer->start(dwell);
            return;
        }
        if (m_fading.elapsed() >= m_plan.settings.delay) {
            tuneTo(m_index + 1);
            return;
        }
        m_timer->start(int(std::min<qint64>(dwell, m_plan.settings.delay - m_fading.elapsed())));
        return;
    }
}

} // namespace receiver
