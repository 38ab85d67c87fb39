#include "dailycopy.h"

#include "connection.h"
#include "messagebox.h"
#include "usersettings.h"

#include <QTimer>
#include <QWidget>

namespace forms {

DailyCopy::DailyCopy(data::Connection& connection, QWidget* window)
    : QObject(window), m_connection(connection), m_window(window)
{
    m_connection.setBeforeWriteHandler([this] { beforeWrite(); });
}

DailyCopy::~DailyCopy()
{
    m_connection.setBeforeWriteHandler({});
}

void DailyCopy::beforeWrite()
{
    const QString log = m_connection.path();
    const QDate today = QDate::currentDate();
    if (log.isEmpty())
        return;
    // Every save comes here: after the day's first, nothing is read, not even the settings file.
    if (m_copies.doneFor(log, today)) {
        m_last = {};
        return;
    }
    m_last = m_copies.beforeFirstWrite(log, today, platform::dailyCopySettings());
    if (m_last.kind != data::DailyCopies::Outcome::TooLarge &&
        m_last.kind != data::DailyCopies::Outcome::Failed)
        return;
    // Said once the write is done: a box now would run the window's events in the middle of it.
    QTimer::singleShot(
        0, this, [this, message = m_last.message] { platform::MessageBox::information(m_window, message); });
}

} // namespace forms
