#include "receivercommands.h"

#include "connection.h"
#include "control.h"
#include "dberror.h"
#include "forms.h"
#include "frequencydistance.h"
#include "guard.h"
#include "modes.h"
#include "nearestrecord.h"
#include "query.h"
#include "querymodel.h"
#include "sqlite.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>

using receiver::Request;

ReceiverCommands::ReceiverCommands(receiver::Control* control, data::Query* list,
                                   std::function<void(qint64)> locate, std::function<QString()> condition,
                                   std::function<void(const QString&)> status, QWidget* window)
    : QObject(window), m_control(control), m_list(list), m_locate(std::move(locate)),
      m_condition(std::move(condition)), m_status(std::move(status)), m_window(window)
{
    // The answers come as signals, outside any handler of the window: each goes through the guard itself.
    const auto guarded = [this](auto&& handler) { platform::guarded(m_window, handler); };
    connect(m_control, &receiver::Control::followed, this,
            [this, guarded](const receiver::Reading& r) { guarded([&] { followed(r.frequency); }); });
    connect(
        m_control, &receiver::Control::followingChanged, this,
        [this, guarded](bool on, const QString& reason) { guarded([&] { followingSwitched(on, reason); }); });
    connect(m_control, &receiver::Control::received, this,
            [this, guarded](const receiver::Reading& r) { guarded([&] { received(r); }); });
    connect(m_control, &receiver::Control::failed, this,
            [this, guarded](Request request, const QString& message) {
                guarded([&] { failed(request, message); });
            });
    // A tune asked for here is told beside the list's position: F5 has no other sign that it worked.
    connect(m_control, &receiver::Control::tuned, this,
            [this](double frequency, const QString& logMode, const QString& rigMode) {
                if (m_tunes == 0)
                    return;
                --m_tunes;
                m_status(forms::tunedText(frequency, rigMode.isEmpty() ? logMode : rigMode));
            });
    // A list opened anew may be another filter's or another log's; a closed one must not keep the file open.
    connect(m_list, &data::Query::rowsChanged, this, [this] { forgetStatements(); });
}

ReceiverCommands::~ReceiverCommands() = default;

bool ReceiverCommands::isFollowing() const
{
    return m_control->isFollowing();
}

// Each refusal returns before the count goes up, so m_tunes rises only for a request that is sent.
void ReceiverCommands::tuneToCurrent()
{
    const QString nothing = QStringLiteral(" — настроить приёмник не на что.");
    if (!m_list || !m_list->isActive() || m_list->recordNumber() < 1) {
        tell(m_window, QStringLiteral("В списке нет записей") + nothing, false);
        return;
    }
    const qint64 key = m_list->field(QStringLiteral("k")).asInteger();
    // The list shows the frequency in the display unit, and not the modulation: the record has both.
    data::Statement record(m_list->connection()->handle(),
                           QStringLiteral("select freq_rx, mode from log where k=?1"));
    record.bind(1, key);
    if (!record.step()) {
        tell(m_window, QStringLiteral("Этой записи уже нет в журнале") + nothing, false);
        return;
    }
    if (record.isNull(0)) {
        tell(m_window, QStringLiteral("У записи нет частоты приёма") + nothing, false);
        return;
    }
    // Counted before the call, so that the answer finds it counted however soon it comes.
    ++m_tunes;
    m_control->tune(record.columnDouble(0), record.columnText(1));
}

void ReceiverCommands::setFollowing(bool on)
{
    m_control->setFollowing(on);
}

// Does nothing until a first reading has come since following was switched on.
void ReceiverCommands::refollow()
{
    if (isFollowing() && m_lastFrequency)
        followed(*m_lastFrequency);
}

// The entry is queued before the read is asked for. Answers are matched to entries in order, so
// every read must end in one received() or failed(); a request whose context is gone keeps its
// place until its answer removes it.
void ReceiverCommands::take(QObject* context, Taken done)
{
    m_takes.push_back({QPointer<QObject>(context), std::move(done)});
    m_control->read();
}

QString ReceiverCommands::frequencyText(double hertz)
{
    return platform::displayText(QVariant(hertz));
}

// Spelling is tried over the whole list before meaning, so an exact name wins over an earlier
// synonym. For "FM" and the list "AM", "NFM", the first pass finds nothing and the second returns
// "NFM". A name with no match comes back as it is.
QString ReceiverCommands::modeText(const QString& logMode, const QStringList& modes)
{
    if (logMode.isEmpty())
        return {};
    for (const QString& name : modes) {
        if (name.trimmed().compare(logMode, Qt::CaseInsensitive) == 0)
            return name;
    }
    // The log may call it by another name that means the same to the receiver (FM for NFM).
    const QString rigMode = exchange::hamlibMode(logMode);
    for (const QString& name : modes) {
        // Without the test for empty, a mode that has no receiver name would match the first list
        // entry that has none either.
        if (!rigMode.isEmpty() && exchange::hamlibMode(name) == rigMode)
            return name;
    }
    return logMode;
}

void ReceiverCommands::followed(double frequency)
{
    // A reading already on its way when following stopped.
    if (!isFollowing())
        return;
    m_lastFrequency = frequency;
    emit receiverFrequency(frequency);
    if (!m_list || !m_list->isActive()) {
        m_status(QString());
        return;
    }
    std::optional<data::Nearest> found;
    try {
        found = nearest().find(frequency);
    } catch (const data::DbError& e) {
        // Every reading would fail the same way: one message, and following stops.
        m_control->setFollowing(false);
        throw e.within(QStringLiteral("Слежение за приёмником остановлено. "));
    }
    // Of records at the same frequency the cursor stays on the one it is on (the one just tuned to).
    if (found && currentFrequency() != found->frequency)
        m_locate(found->key);
    m_status(forms::nearestDistanceText(found ? std::optional<double>(found->distance) : std::nullopt));
}

void ReceiverCommands::followingSwitched(bool on, const QString& reason)
{
    if (!on) {
        m_lastFrequency.reset();
        m_status(QString());
    }
    // The toggle is brought up to date before the message, which may stay on the screen for long.
    emit followingChanged(on);
    if (!reason.isEmpty())
        tell(m_window, receiver::failureText(Request::Follow, reason), true);
}

void ReceiverCommands::received(const receiver::Reading& reading)
{
    if (m_takes.empty())
        return;
    // Taken off the queue before the callback runs, so a callback that calls take() again finds
    // the queue in order.
    const Take asked = std::move(m_takes.front());
    m_takes.pop_front();
    if (asked.context)
        asked.done(frequencyText(reading.frequency), modeText(reading.mode, pickList()));
}

void ReceiverCommands::failed(Request request, const QString& message)
{
    switch (request) {
    case Request::Tune:
        if (m_tunes == 0)
            return;
        --m_tunes;
        tell(m_window, receiver::failureText(request, message), true);
        return;
    case Request::Read: {
        if (m_takes.empty())
            return;
        const Take asked = std::move(m_takes.front());
        m_takes.pop_front();
        if (asked.context) {
            auto* owner = qobject_cast<QWidget*>(asked.context.data());
            tell(owner ? owner : m_window, receiver::failureText(request, message), true);
        }
        return;
    }
    case Request::Follow:  // followingChanged() tells it, with the reason
    case Request::Measure: // the reception's own
    case Request::Scan:    // the scan's own
    case Request::Check:   // the settings window's
        return;
    }
}

void ReceiverCommands::tell(QWidget* owner, const QString& text, bool error)
{
    forms::tellOnce(m_telling, owner, text, error);
}

// Rebuilds both statements when the connection's handle or the filter's condition differs from the
// ones they were prepared for. The reference is good only until the next forgetStatements().
data::NearestRecord& ReceiverCommands::nearest()
{
    sqlite3* db = m_list->connection()->handle();
    const QString condition = m_condition ? m_condition() : QString();
    if (!m_nearest || db != m_nearestDb || condition != m_nearestCondition) {
        forgetStatements();
        m_nearest = std::make_unique<data::NearestRecord>(db, condition, kNearestTimeLimit);
        m_frequencyOf =
            std::make_unique<data::Statement>(db, QStringLiteral("select freq_rx from log where k=?1"));
        m_nearestDb = db;
        m_nearestCondition = condition;
    }
    return *m_nearest;
}

// Relies on nearest() having prepared the statement; before that there is no answer.
std::optional<double> ReceiverCommands::currentFrequency()
{
    if (!m_frequencyOf || m_list->recordNumber() < 1)
        return std::nullopt;
    data::Statement& s = *m_frequencyOf;
    // SQLite refuses to bind to a statement that is still being stepped.
    s.reset();
    s.bind(1, m_list->field(QStringLiteral("k")).asInteger());
    std::optional<double> hz;
    if (s.step() && !s.isNull(0))
        hz = s.columnDouble(0);
    // Ends the read at once; a statement left on its row would hold SQLite's read lock until the
    // next reading.
    s.reset();
    return hz;
}

// With the log closed the list is empty, and modeText() then gives the mode as the receiver
// reported it.
QStringList ReceiverCommands::pickList()
{
    QStringList names;
    if (!m_list || !m_list->connection() || !m_list->connection()->isOpen())
        return names;
    // The editor's pick list, in its order.
    data::Statement s(m_list->connection()->handle(), QStringLiteral("select name from modes order by npp"));
    while (s.step())
        names << s.columnText(0);
    return names;
}

// The last frequency is kept, so the next search prepares the statements anew and goes on from it.
void ReceiverCommands::forgetStatements()
{
    m_nearest.reset();
    m_frequencyOf.reset();
    m_nearestDb = nullptr;
    m_nearestCondition.clear();
}
