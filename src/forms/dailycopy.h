#pragma once

// The day's copy of the log beside it, made before the first write of each day through the main window's
// connection; a copy that could not be made is said once, as information, and the write goes on.

#include "dailycopies.h"

#include <QObject>
#include <QPointer>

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

private:
    data::Connection& m_connection;
    QPointer<QWidget> m_window;
    data::DailyCopies m_copies;
    data::DailyCopies::Outcome m_last;
};

} // namespace forms
