#include "datagrid.h"

#include "datasource.h"
#include "guard.h"
#include "messagebox.h"
#include "query.h"
#include "querymodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace platform {

quint16 virtualKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(112 + (key - Qt::Key_F1));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint16(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint16(key);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new QueryModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The row indicator: a narrow header column that marks the current row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumWidth(12);
    verticalHeader()->setHighlightSections(false);
    connect(m_model, &QueryModel::fieldsReset, this, &DataGrid::applyFields);
}

void DataGrid::setDataSource(DataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_model->setDataSource(source);
    if (source) {
        connect(source, &DataSource::dataChange, this, &DataGrid::followDataSet);
        connect(source, &DataSource::rowsChange, this, &DataGrid::followDataSet);
    }
    followDataSet();
}

int DataGrid::columnWidthFor(int characters, const QString& title) const
{
    const int byField = characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    if (title.isEmpty())
        return byField;
    // A title is never cut: the column is widened to show it, with the header's own margins.
    const int byTitle =
        horizontalHeader()->fontMetrics().horizontalAdvance(title) +
        2 * horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) +
        4;
    return std::max(byField, byTitle);
}

void DataGrid::applyFields()
{
    data::Query* q = m_model->query();
    if (!q || !q->isActive())
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int f = m_model->fieldIndex(c);
        if (f >= 0)
            horizontalHeader()->resizeSection(
                c, columnWidthFor(q->field(f).displayWidth(), q->field(f).displayLabel()));
    }
}

void DataGrid::followDataSet()
{
    data::Query* q = m_model->query();
    const int row = (q && q->isActive()) ? q->recordNumber() - 1 : -1;
    m_model->setCurrentRow(row);
    // A row being edited shows what is typed into the data-aware boxes.
    if (q && q->state() == data::Query::State::Edit)
        m_model->refreshRow(row);
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_following = true;
    const int column = current.isValid() ? current.column() : 0;
    setCurrentIndex(m_model->index(row, qMax(0, qMin(column, m_model->columnCount() - 1))));
    scrollTo(currentIndex());
    m_following = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || m_model->changingRows() || !current.isValid())
        return;
    data::Query* q = m_model->query();
    if (!q || !q->isActive() || q->recordNumber() == current.row() + 1)
        return;
    guarded(window(), [&] { q->moveTo(current.row() + 1); });
    // A refused move (a pending edit that could not be saved) puts the grid back on the data set's row.
    followDataSet();
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    // A release still awaited belonged to a key whose release went elsewhere (to the confirmation).
    if (!event->isAutoRepeat())
        m_swallowRelease = 0;
    // Tab moves within the grid; Ctrl+Tab leaves it, to the next control of the window.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        // The view's own focusNextPrevChild would move to the next cell.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && m_confirmDelete) {
        m_swallowRelease = event->key();
        data::Query* q = m_model->query();
        guarded(window(), [&] {
            if (q && q->isActive() && q->recordCount() > 0 && MessageBox::confirmGridDeletion(window()))
                q->remove();
        });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        QTableView::keyReleaseEvent(event);
        return;
    }
    if (m_swallowRelease && event->key() == m_swallowRelease) {
        // The key's press was the grid's own command; its release belongs to that, not to the window.
        m_swallowRelease = 0;
        event->accept();
        return;
    }
    quint16 key = virtualKey(event->key());
    emit keyUp(key, event->modifiers());
    QTableView::keyReleaseEvent(event);
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // With whole rows the cursor is a row: Home and End go to the first and the last one, with Ctrl or
    // without, and the column stays.
    if (selectionBehavior() == SelectRows && (action == MoveHome || action == MoveEnd) &&
        model()->rowCount() > 0) {
        const int row = action == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // A row cursor scrolls the grid up and down only, so the first column stays in view.
    if (selectionBehavior() != SelectRows) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

} // namespace platform
