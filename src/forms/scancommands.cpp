/*
 * Turns the receiver control's answers into receptions in the log and cursor moves in the main
 * list. A requested reception waits as a mark in a queue until its reading or failure arrives, and
 * a scan stop brings its reading along with its key; both are written by the same method. The scan
 * runs in the control from a plan built here out of the list's filter, and its signals come back
 * to move the cursor, record and report.
 */
#include "scancommands.h"

#include "connection.h"
#include "control.h"
#include "forms.h"
#include "guard.h"
#include "query.h"
#include "receptions.h"
#include "scan.h"
#include "sqlite.h"
#include "utf8.h"

#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QWidget>
#include <optional>

using data::utf8;
using receiver::Request;

ScanCommands::ScanCommands(receiver::Control* control, data::Query* list, std::function<void(qint64)> locate,
                           std::function<QString()> condition, std::function<void(const QString&)> status,
                           QWidget* window)
    : QObject(window), m_control(control), m_list(list), m_locate(std::move(locate)),
      m_condition(std::move(condition)), m_status(std::move(status)), m_window(window)
{
    // The answers come as signals, outside any handler of the window: each goes through the guard itself.
    const auto guarded = [this](auto&& handler) { platform::guarded(m_window, handler); };
    connect(m_control, &receiver::Control::measured, this,
            [this, guarded](const receiver::Reading& r) { guarded([&] { measured(r); }); });
    // Passing a step only moves the cursor; a reception is written when the scan holds. The list
    // may have been closed by the time the signal arrives, hence the check.
    connect(m_control, &receiver::Control::scanAt, this, [this, guarded](qint64 key) {
        guarded([&] {
            if (m_list && m_list->isActive())
                m_locate(key);
        });
    });
    connect(m_control, &receiver::Control::scanHeld, this,
            [this, guarded](qint64 key, const receiver::Reading& r) { guarded([&] { held(key, r); }); });
    connect(m_control, &receiver::Control::scanningChanged, this,
            [this, guarded](bool on, const QString& reason) { guarded([&] { scanSwitched(on, reason); }); });
    connect(m_control, &receiver::Control::failed, this,
            [this, guarded](Request request, const QString& message) {
                // Failures of other requests have no mark, and taking one for them would shift
                // every later answer to the wrong record.
                if (request != Request::Measure || m_marks.empty())
                    return;
                const Mark asked = std::move(m_marks.front());
                m_marks.pop_front();
                guarded([&] {
                    // The mark is already off the queue, so a closed context silences the message
                    // without disturbing the marks behind it.
                    if (!asked.context)
                        return;
                    auto* owner = qobject_cast<QWidget*>(asked.context.data());
                    tell(owner ? owner : m_window, receiver::failureText(request, message), true);
                });
            });
}

ScanCommands::~ScanCommands()
{
    // The control is not owned here, so its scan could otherwise run on with nobody to record its
    // stops.
    m_control->stopScan();
}

bool ScanCommands::isScanning() const
{
    return m_control->isScanning();
}

QString ScanCommands::scanListSql(const QString& condition, bool withLockout)
{
    // The list's own order, (freq_rx, k), so that the index that serves the list serves the scan.
    QString sql = QStringLiteral("select k, freq_rx, mode from log where freq_rx is not null");
    // The lockout table is named only on request, because the select would fail to prepare in a
    // log that lacks it.
    if (withLockout)
        sql += QStringLiteral(" and k not in (select k from scan_skip)");
    // The parentheses keep an "or" in the condition from undoing the tests before it, and the
    // newline keeps a trailing "--" comment from swallowing the closing one.
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and (") + condition + QStringLiteral("\n)");
    return sql + QStringLiteral(" order by freq_rx, k");
}

void ScanCommands::watchKeys(QWidget* grid)
{
    grid->installEventFilter(this);
}

bool ScanCommands::eventFilter(QObject* watched, QEvent* event)
{
    // The key goes on to the grid as well: Down stops the scan and moves the cursor.
    if (event->type() == QEvent::KeyPress && isScanning())
        platform::guarded(m_window, [this] { stopByKey(); });
    return QObject::eventFilter(watched, event);
}

void ScanCommands::markCurrent()
{
    if (!m_list || !m_list->isActive() || m_list->recordNumber() < 1) {
        tell(m_window, utf8("В списке нет записей — отмечать приём нечему."), false);
        return;
    }
    markReception(m_list->field(QStringLiteral("k")).asInteger(), m_window);
}

// Answers carry no key, so they are matched to marks by order: each call queues one mark and asks
// for one measurement. The mark goes in first, so that the answer finds it.
void ScanCommands::markReception(qint64 key, QObject* context, std::function<void()> done)
{
    m_marks.push_back({key, QPointer<QObject>(context), std::move(done)});
    m_control->measure();
}

void ScanCommands::measured(const receiver::Reading& reading)
{
    if (m_marks.empty())
        return;
    // The mark leaves the queue before anything is written, so a failing write cannot leave it to
    // be paired with the next reading, and done may ask for another reception.
    const Mark asked = std::move(m_marks.front());
    m_marks.pop_front();
    if (!asked.context)
        return;
    record(asked.key, reading);
    if (asked.done)
        asked.done();
}

// Writes to the given key, not to the row under the cursor, which may have moved since the
// request. The status text and the signal follow the write, so listeners that read the log find
// the new reception.
void ScanCommands::record(qint64 key, const receiver::Reading& reading)
{
    if (!m_list || !m_list->connection() || !m_list->connection()->isOpen())
        return;
    data::Connection* connection = m_list->connection();
    connection->requireWritable();
    data::Reception r;
    r.key = key;
    // Rebuilt from whole seconds, so the time carries no milliseconds.
    r.utc = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    r.level = reading.level;
    r.frequency = reading.frequency;
    // The receiver's own mode name stands in when the reading has no modulation of the log's kind.
    r.mode = reading.mode.isEmpty() ? reading.rigMode : reading.mode;
    data::addReception(connection->handle(), r);
    m_status(utf8("приём отмечен: ") + data::receptionText(r));
    emit receptionAdded(key);
}

void ScanCommands::toggleScan()
{
    if (isScanning()) {
        m_control->stopScan();
        return;
    }
    startScan();
}

void ScanCommands::startScan()
{
    if (!m_list || !m_list->isActive() || !m_list->connection()) {
        tell(m_window, utf8("Журнал не открыт — сканировать нечего."), false);
        return;
    }
    sqlite3* db = m_list->connection()->handle();
    receiver::ScanPlan plan;
    plan.settings = receiver::ScanSettings::load();
    data::Statement steps(db,
                          scanListSql(m_condition ? m_condition() : QString(), data::hasReceptionTable(db)));
    // From the record under the cursor on, as a user scanning up the band from where he is expects.
    const qint64 current = m_list->recordNumber() >= 1 ? m_list->field(QStringLiteral("k")).asInteger() : 0;
    std::optional<double> currentFrequency;
    if (current > 0) {
        data::Statement at(db, QStringLiteral("select freq_rx from log where k = ?1"));
        at.bind(1, current);
        if (at.step() && !at.isNull(0))
            currentFrequency = at.columnDouble(0);
    }
    bool placed = false;
    while (steps.step()) {
        const qint64 key = steps.columnInt64(0);
        const double hz = steps.columnDouble(1);
        // Finds the first step at or after the current record in (frequency, key) order. With
        // steps (7000000, 3), (7000000, 9), (7100000, 5) and the cursor on key 9, first becomes 1;
        // if key 9 is locked out, the step with key 5 takes that place. A current record without a
        // frequency, or one past the last step, leaves first at its default.
        if (!placed && currentFrequency &&
            (hz > *currentFrequency || (hz == *currentFrequency && key >= current))) {
            plan.first = int(plan.steps.size());
            placed = true;
        }
        plan.steps.push_back({key, hz, steps.columnText(2)});
    }
    if (plan.steps.isEmpty()) {
        tell(m_window,
             utf8("В списке нет записей с частотой приёма, кроме пропускаемых, — сканировать нечего."),
             false);
        return;
    }
    m_control->startScan(plan);
}

void ScanCommands::stopByKey()
{
    if (!isScanning())
        return;
    m_control->stopScan();
    m_status(utf8("сканирование остановлено клавишей"));
}

void ScanCommands::held(qint64 key, const receiver::Reading& reading)
{
    // A stop reported just before the scan was switched off can still arrive afterwards; it must
    // neither move the cursor nor add a reception.
    if (!isScanning())
        return;
    if (m_list && m_list->isActive())
        m_locate(key);
    record(key, reading);
}

// A non-empty reason means the scan ended by a failure: the status text is cleared and the message
// tells it instead. The signal goes out before the message, so listeners already know the scan's
// state when it appears.
void ScanCommands::scanSwitched(bool on, const QString& reason)
{
    if (on)
        m_status(utf8("сканирование…"));
    else if (reason.isEmpty())
        m_status(utf8("сканирование остановлено"));
    else
        m_status(QString());
    emit scanningChanged(on);
    if (!reason.isEmpty())
        tell(m_window, receiver::failureText(Request::Scan, reason), true);
}

void ScanCommands::tell(QWidget* owner, const QString& text, bool error)
{
    // One flag serves all messages from here, whichever window owns them.
    forms::tellOnce(m_telling, owner, text, error);
}
