#include "datagrid.h"

#include "datasource.h"
#include "guard.h"
#include "messagebox.h"
#include "query.h"
#include "querymodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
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
    // As wide with the indicator as without: the row that has it is not always among the model's rows.
    QStyleOptionHeader indicator;
    indicator.initFrom(verticalHeader());
    indicator.orientation = Qt::Vertical;
    indicator.text = QStringLiteral("▶");
    verticalHeader()->setMinimumWidth(std::max(
        12, style()->sizeFromContents(QStyle::CT_HeaderSection, &indicator, {}, verticalHeader()).width()));
    verticalHeader()->setHighlightSections(false);
    setVerticalScrollMode(ScrollPerItem);
    connect(m_model, &QueryModel::fieldsReset, this, &DataGrid::applyFields);
    connect(m_model, &QueryModel::modelReset, this, [this] { m_currentRecord = -1; });
    connect(m_model, &QueryModel::windowChanged, this, [this] {
        if (m_model->windowed() || m_wasWindowed)
            updateGeometries();
    });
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
    if (row < 0 || row >= m_model->records() || currentRecord() == row)
        return;
    m_following = true;
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    m_currentRecord = row;
    m_currentColumn = qMax(0, qMin(column, m_model->columnCount() - 1));
    if (m_model->rowOf(row) < 0)
        scrollToRecord(row, EnsureVisible);
    setCurrentIndex(m_model->index(m_model->rowOf(row), m_currentColumn));
    scrollTo(currentIndex());
    m_following = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_placing)
        return;
    if (current.isValid()) {
        m_currentRecord = m_model->first() + current.row();
        m_currentColumn = current.column();
    }
    if (m_following || m_model->changingRows() || !current.isValid())
        return;
    data::Query* q = m_model->query();
    if (!q || !q->isActive() || q->recordNumber() == m_currentRecord + 1)
        return;
    guarded(window(), [&] { q->moveTo(m_currentRecord + 1); });
    // A refused move (a pending edit that could not be saved) puts the grid back on the data set's row.
    followDataSet();
}

int DataGrid::currentRecord() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        return m_model->first() + current.row();
    return m_model->windowed() && m_model->rowOf(m_currentRecord) < 0 ? m_currentRecord : -1;
}

int DataGrid::wholeRowsInView() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

void DataGrid::updateGeometries()
{
    if (!m_model->windowed() && !m_wasWindowed) {
        QTableView::updateGeometries();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    {
        // The table sets the bar for the window's rows; it counts the records instead.
        const QScopedValueRollback setting(m_settingRange, true);
        QTableView::updateGeometries();
        const int rows = wholeRowsInView();
        bar->setRange(0, std::max(0, m_model->records() - rows));
        bar->setPageStep(rows);
        bar->setSingleStep(1);
        bar->setValue(value);
    }
    m_wasWindowed = m_model->windowed();
    showRecordsFrom(bar->value());
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    if (!m_model->windowed() || !dy) {
        QTableView::scrollContentsBy(dx, dy);
        return;
    }
    QTableView::scrollContentsBy(dx, 0);
    if (!m_settingRange)
        showRecordsFrom(verticalScrollBar()->value());
}

// The rows from `record` on (the bar's value) are shown: the window is moved when they are not in it, the
// record to show at the middle, so that small moves either way keep it.
void DataGrid::showRecordsFrom(int record)
{
    const int rows = wholeRowsInView();
    const int first = m_model->first();
    const int needed = std::min(record + rows + 1, m_model->records());
    if (record < first || needed > first + m_model->rowCount()) {
        m_model->setFirst(record - (QueryModel::windowSize() - rows) / 2);
        placeCurrent();
    }
    // At the bar's end the last row stands wholly at the bottom, as the table has it.
    if (record >= verticalScrollBar()->maximum() &&
        m_model->first() + m_model->rowCount() == m_model->records())
        verticalHeader()->setOffset(std::max(0, verticalHeader()->length() - viewport()->height()));
    else
        verticalHeader()->setOffsetToSectionPosition(std::max(0, record - m_model->first()));
    viewport()->update();
}

// After the window moved, the view's current row is the same record again, or none when it left.
void DataGrid::placeCurrent()
{
    const QScopedValueRollback placing(m_placing, true);
    const int row = m_model->rowOf(m_currentRecord);
    if (row >= 0)
        selectionModel()->setCurrentIndex(m_model->index(row, m_currentColumn),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->clear();
}

void DataGrid::scrollToRecord(int record, ScrollHint hint)
{
    QScrollBar* bar = verticalScrollBar();
    const int rows = wholeRowsInView();
    int top = bar->value();
    switch (hint) {
    case EnsureVisible:
        if (record < top)
            top = record;
        else if (record > top + rows - 1)
            top = record - rows + 1;
        break;
    case PositionAtTop:
        top = record;
        break;
    case PositionAtBottom:
        top = record - rows + 1;
        break;
    case PositionAtCenter:
        top = record - rows / 2;
        break;
    }
    top = std::clamp(top, 0, bar->maximum());
    if (top == bar->value())
        showRecordsFrom(top);
    else
        bar->setValue(top);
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
    // A move to or past the end of a list still being read goes by the whole list: the rest is read first.
    if (data::Query* q = m_model->query();
        q && q->isActive() && !q->isComplete() &&
        (action == MoveEnd || ((action == MoveDown || action == MovePageDown) &&
                               currentRecord() + 1 >= m_model->records() - wholeRowsInView()))) {
        guarded(window(), [&] { q->readAll(); });
    }
    if (m_model->windowed() && selectionBehavior() == SelectRows) {
        // The move is reckoned in records, as the table would over all of them, and the window brought
        // to the record moved to.
        const int records = m_model->records();
        const int current = currentRecord();
        const int height = verticalHeader()->defaultSectionSize();
        // The table's own page moves go from the current row's edges a viewport's height on.
        const int bottom = (current + 1) * height - (showGrid() ? 2 : 1);
        int record = -1;
        switch (action) {
        case MoveUp:
            record = current - 1;
            break;
        case MoveDown:
            record = current + 1;
            break;
        case MovePageUp:
            record = bottom - viewport()->height() < 0 ? 0 : (bottom - viewport()->height()) / height;
            break;
        case MovePageDown:
            record = (current * height + viewport()->height()) / height;
            break;
        case MoveHome:
            record = 0;
            break;
        case MoveEnd:
            record = records - 1;
            break;
        default:
            if (current >= 0 && m_model->rowOf(current) < 0)
                scrollToRecord(current, EnsureVisible);
            return QTableView::moveCursor(action, modifiers);
        }
        if (current < 0)
            record = 0;
        record = std::clamp(record, 0, records - 1);
        scrollToRecord(record, EnsureVisible);
        return m_model->index(m_model->rowOf(record), std::max(0, m_currentColumn));
    }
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
    // Putting the current row back after the window moved is no move of the user's.
    if (m_placing)
        return;
    // A row cursor scrolls the grid up and down only, so the first column stays in view.
    if (selectionBehavior() != SelectRows) {
        QTableView::scrollTo(index, hint);
        return;
    }
    if (m_model->windowed()) {
        if (index.isValid())
            scrollToRecord(m_model->first() + index.row(), hint);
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
