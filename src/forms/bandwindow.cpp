/*
 * Shows the main list's records on a BandChart and keeps the chart in step with the list.
 * openSpectrum builds a ListSpectrum over the list's query and lends it to the chart; hiding the
 * window drops it again. Signals of the query refresh the marks, the cursor line and the status
 * text, while a click on a mark moves the list to that record. The chart holds a plain pointer to
 * the spectrum, so it has to be cleared before the spectrum is replaced or destroyed.
 */
#include "bandwindow.h"

#include "bandchart.h"
#include "connection.h"
#include "forms.h"
#include "listspectrum.h"
#include "mainlist.h"
#include "query.h"
#include "receivercommands.h"
#include "sqlite.h"
#include "ui_bandwindow.h"

#include <QKeyEvent>
#include <QLocale>

using platform::connectGuarded;

// Wires the list and the receiver to the chart. The list is kept by reference and must outlive the
// window; receiverCommands may be null, and then no receiver line is shown.
BandWindow::BandWindow(MainList& list, ReceiverCommands* receiverCommands, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::BandWindow>()), m_list(list),
      m_receiverCommands(receiverCommands)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("bandWindow"));
    chart = ui->chart;
    statusLabel = ui->statusLabel;
    forms::applyFormFont(this);
    chart->setFont(forms::formFont(12));

    data::Query& query = m_list.list();
    connect(&query, &data::Query::rowsChanged, this, &BandWindow::listChanged);
    connect(&query, &data::Query::rowMoved, this, &BandWindow::listChanged);
    connect(&query, &data::Query::rowsAppended, this, [this] {
        // Rows at the end: what was read of the rows before stays right.
        chart->refresh();
        updateStatus();
    });
    connect(&query, &data::Query::dataChanged, this, &BandWindow::cursorMoved);
    connect(chart, &BandChart::viewChanged, this, &BandWindow::updateStatus);
    connectGuarded(chart, &BandChart::markClicked, this, [this](int row) { markClicked(row); });
    if (m_receiverCommands) {
        connect(m_receiverCommands, &ReceiverCommands::receiverFrequency, chart,
                [this](double hz) { chart->setReceiverFrequency(hz); });
        // A line left behind after following ends would show a frequency that is no longer being
        // updated.
        connect(m_receiverCommands, &ReceiverCommands::followingChanged, chart, [this](bool on) {
            if (!on)
                chart->setReceiverFrequency(std::nullopt);
        });
    }
}

BandWindow::~BandWindow() = default;

void BandWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { openSpectrum(); });
    // Gives the chart the keyboard, so its zoom and pan keys work without a click first.
    chart->setFocus(Qt::ActiveWindowFocusReason);
}

void BandWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised, and keeps
    // the spectrum; only a hide by the program drops it.
    if (!event->spontaneous())
        forgetLog();
}

void BandWindow::forgetLog()
{
    chart->setSpectrum(nullptr);
    m_spectrum.reset();
}

void BandWindow::openSpectrum()
{
    data::Query& query = m_list.list();
    chart->setSpectrum(nullptr);
    m_spectrum.reset();
    if (!query.isActive())
        return;
    data::Statement unit(query.connection()->handle(),
                         QStringLiteral("select str_val from vars where var_name='freq_in'"));
    // Without a stored unit the chart gets an empty one and labels in hertz.
    chart->setUnit(unit.step() ? unit.columnText(0) : QString());
    m_spectrum = std::make_unique<data::ListSpectrum>(query);
    chart->setSpectrum(m_spectrum.get());
    cursorMoved();
    updateStatus();
}

void BandWindow::listChanged()
{
    // A window hidden by the program has already given up its spectrum, so there is nothing to
    // bring up to date.
    if (!isVisible())
        return;
    // A list opened anew (another filter, another unit) or rows that moved: read again from the start.
    if (!m_spectrum || !m_list.list().isActive())
        return openSpectrum();
    // What was read of the rows goes first, so that the count asked for by refresh does not use
    // old rows.
    m_spectrum->forget();
    chart->refresh();
    cursorMoved();
    updateStatus();
}

void BandWindow::cursorMoved()
{
    data::Query& query = m_list.list();
    if (!m_spectrum || !query.isActive() || query.recordNumber() < 1) {
        chart->setCursorFrequency(std::nullopt);
        return;
    }
    // Record numbers start at 1 and the spectrum's rows at 0, so record 1 is row 0; markClicked
    // adds the 1 back.
    chart->setCursorFrequency(m_spectrum->frequency(query.recordNumber() - 1));
}

void BandWindow::markClicked(int row)
{
    m_list.list().moveTo(row + 1);
}

void BandWindow::updateStatus()
{
    if (!m_spectrum) {
        statusLabel->clear();
        return;
    }
    int shown = 0;
    // marks() counts again if the view or the list has changed, so the sum fits the view even
    // before the chart is repainted.
    for (const BandChart::Mark& m : chart->marks())
        shown += m.count;
    const QLocale locale;
    statusLabel->setText(
        QStringLiteral("%1: записей %2 из %3")
            .arg(chart->viewText(), locale.toString(shown), locale.toString(m_list.list().rowsRead())));
}

// Gets the keys the focused chart passes on. F5 and F6 need the receiver commands and otherwise go
// to the base class.
void BandWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 && m_receiverCommands) {
        platform::guarded(this, [this] { m_receiverCommands->tuneToCurrent(); });
        return event->accept();
    }
    if (event->key() == Qt::Key_F6 && m_receiverCommands) {
        platform::guarded(this,
                          [this] { m_receiverCommands->setFollowing(!m_receiverCommands->isFollowing()); });
        return event->accept();
    }
    if (event->key() == Qt::Key_Escape) {
        // This hide is not spontaneous, so hideEvent also lets go of the spectrum.
        hide();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}
