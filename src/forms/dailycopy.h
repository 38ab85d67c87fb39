#pragma once

// The day's copy of the log beside it, before the first write of each day through the main window's
// connection, made without holding the window: on a worker thread as soon as the log is open (and again
// when the day turns), and given its name when the day's first write comes. A write that comes while the
// copy is still under way waits for its last step only; a copy that could not be made is said once, as
// information, and the write goes on.

#include "dailycopies.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

class QWidget;

namespace data {
class Connection;
}

namespace forms {

class DailyCopy : public QObject {
    Q_OBJECT
public:
    // Installs itself as the connection's before-write handler, for as long as it lives. The settings are
    // the user's (platform::dailyCopySettings()); the message boxes belong to `window`.
    DailyCopy(data::Connection& connection, QWidget* window);
    ~DailyCopy() override;
    DailyCopy(const DailyCopy&) = delete;
    DailyCopy& operator=(const DailyCopy&) = delete;

    // What the last write's call came to (for a test, or a status line).
    const data::DailyCopies::Outcome& lastOutcome() const { return m_last; }

    // What the connection runs before a write; also called before a write to the same log through another
    // connection (an add from a file).
    void beforeWrite();

    // The connection opened a log: its copy for today begins, unless today's first write has come.
    void logOpened();
    // The log is closed: a copy made on a day without a write is thrown away.
    void logClosed();
    // Whether a copy is being made now.
    bool isCopying() const { return m_watcher.isRunning(); }

    // For tests: the pages of each step of the copies made from now on, and what runs after each step on
    // the copy's thread, told whether a write waits; the copy is held while it returns true (0 and none:
    // as the program does it).
    static void setStepsForTests(int pages, std::function<bool(bool writeWaits)> afterStep);

private:
    void start(const QString& log, const QDate& day);
    void discard();
    void armDayTimer();

    data::Connection& m_connection;
    QPointer<QWidget> m_window;
    QThreadPool m_thread;                  // one copy at a time
    std::shared_ptr<data::DayCopy> m_copy; // made or being made, for the day of its first write
    QFutureWatcher<void> m_watcher;
    QTimer m_dayTurns;
    QString m_doneLog; // the log and the day whose first write came
    QDate m_doneDay;
    data::DailyCopies::Outcome m_last;
};

} // namespace forms
