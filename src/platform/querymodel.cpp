/*
 * Presents a query's visible fields as table columns and a movable window of its records as rows.
 * Signals of the source drive the changes: a rebuild starts afresh, appended records extend the
 * count, single moves repaint a range, and field changes remap the columns. Throughout, m_rows is
 * the smaller of m_records and windowSize(), and m_first lies between 0 and m_records - m_rows.
 * data() adds m_first to a row to get the record it asks the query for, while rowOf() goes the
 * other way.
 */
#include "querymodel.h"

#include "datasource.h"
#include "numbers.h"
#include "query.h"

#include <QScopedValueRollback>
#include <algorithm>

namespace platform {

QString displayText(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        QString s = QString::number(value.toLongLong());
        // QString::number() adds no group separators but writes an ASCII minus, so the locale's
        // own sign is put in its place.
        if (s.startsWith(QLatin1Char('-')))
            s.replace(0, 1, locale.negativeSign());
        return s;
    }
    case QMetaType::Double:
        return data::numberForDisplay(value.toDouble(), locale);
    default:
        return value.toString();
    }
}

QueryModel::QueryModel(QObject* parent) : QAbstractTableModel(parent) {}

void QueryModel::setDataSource(DataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::rowsChange, this, &QueryModel::rebuild);
        connect(source, &DataSource::dataSetChanged, this, &QueryModel::rebuild);
        connect(source, &DataSource::fieldsChange, this, &QueryModel::refreshFields);
        connect(source, &DataSource::rowsAppend, this, &QueryModel::appendRows);
        connect(source, &DataSource::rowMoving, this, &QueryModel::beginMoveRow);
        connect(source, &DataSource::rowMove, this, &QueryModel::endMoveRow);
    }
    rebuild();
}

data::Query* QueryModel::query() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

int QueryModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

// Starts over from the query's present state; a closed or absent query leaves no rows and no
// columns. The window returns to the first record and the current mark is lost, so the view has to
// set both again. The two signals follow endResetModel(), when listeners can already read the new
// contents.
void QueryModel::rebuild()
{
    beginResetModel();
    m_columns.clear();
    m_records = 0;
    m_first = 0;
    m_rows = 0;
    m_currentRow = -1;
    if (data::Query* q = query(); q && q->isActive()) {
        for (int i = 0; i < q->fieldCount(); ++i) {
            if (q->field(i).isVisible())
                m_columns << i;
        }
        m_records = q->rowsRead();
        m_rows = std::min(m_records, windowSize());
    }
    endResetModel();
    emit fieldsReset();
    emit windowChanged();
}

void QueryModel::appendRows(int first, int count)
{
    // Only a batch that joins directly onto the known records is taken; one that starts lower
    // would be counted twice.
    if (first != m_records || count <= 0)
        return;
    m_records += count;
    // The window grows only until it is full: with 1000 records and 500 more, m_records becomes
    // 1500 but just 24 rows are inserted. A further batch inserts none and is told by
    // windowChanged() alone.
    const int rows = std::min(m_records, windowSize());
    if (rows > m_rows) {
        const QScopedValueRollback changing(m_changingRows, true);
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    emit windowChanged();
}

void QueryModel::beginMoveRow(int, int)
{
    // Stays raised until endMoveRow() has told the views everything, so they can tell these row
    // changes from the user's own moves.
    m_changingRows = true;
}

// A record that moves, comes or goes shifts the records between: told as new values of those rows, and a
// row more or less at the end. A view keeps an item for each row and would otherwise move them all, where
// now it only repaints what is in view; the view puts its current row back on the cursor after.
void QueryModel::endMoveRow(int from, int to)
{
    int first = -1;
    int last = -1;
    // Both ends given means a move within the list; only `from` means a record left, only `to`
    // that one came. A move from 7 to 3 changes records 3 to 7 and no counts.
    if (from >= 0 && to >= 0) {
        first = std::min(from, to);
        last = std::max(from, to);
    } else if (from >= 0 && m_records > 0) {
        --m_records;
        first = from;
        // The whole list was in the window, so the model loses a row as well. In a longer list the
        // row count stays and the next record moves up into the window.
        if (m_rows > m_records) {
            beginRemoveRows({}, m_rows - 1, m_rows - 1);
            --m_rows;
            endRemoveRows();
        } else if (m_first + m_rows > m_records) {
            // The window stood at the list's end and goes back with it.
            --m_first;
            // With 3000 records and the window at 1976, removing record 2500 moves the window to
            // 1975. Every row then shows another record, so the repaint starts at 1975 and not at
            // 2500.
            first = std::min(first, m_first);
        }
        last = m_records - 1;
    } else if (to >= 0) {
        ++m_records;
        if (m_rows < windowSize()) {
            beginInsertRows({}, m_rows, m_rows);
            ++m_rows;
            endInsertRows();
        }
        first = to;
        last = m_records - 1;
    }
    // Removing the last record of a short list leaves `first` above `last`: no record has moved,
    // so there is nothing to repaint.
    if (first >= 0 && first <= last)
        recordsChanged(first, last);
    if (m_currentRow >= m_records)
        m_currentRow = -1;
    m_changingRows = false;
    emit windowChanged();
}

void QueryModel::recordsChanged(int first, int last)
{
    // Clips the range to the window and turns it into rows. With the window at 1500, records 2000
    // to 2100 are rows 500 to 600; records 10 to 20 give a negative bottom and nothing is sent.
    const int top = std::max(first, m_first) - m_first;
    const int bottom = std::min(last, m_first + m_rows - 1) - m_first;
    if (top > bottom)
        return;
    if (!m_columns.isEmpty())
        emit dataChanged(index(top, 0), index(bottom, int(m_columns.size()) - 1));
    emit headerDataChanged(Qt::Vertical, top, bottom);
}

void QueryModel::setFirst(int record)
{
    // Keeps the window full: with 3000 records, a request for 2500 starts it at 1976. A list that
    // fits always starts at 0.
    record = std::clamp(record, 0, m_records - m_rows);
    if (record == m_first)
        return;
    m_first = record;
    // The row count is unchanged, so all rows are told as new values and no reset is needed.
    recordsChanged(m_first, m_first + m_rows - 1);
}

int QueryModel::rowOf(int record) const
{
    return record >= m_first && record < m_first + m_rows ? record - m_first : -1;
}

void QueryModel::refreshFields()
{
    data::Query* q = query();
    QVector<int> columns;
    if (q && q->isActive()) {
        for (int i = 0; i < q->fieldCount(); ++i) {
            if (q->field(i).isVisible())
                columns << i;
        }
    }
    if (columns != m_columns) {
        // Only the set of columns changed: a layout change keeps the rows (and the view's position).
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        // Must precede index(), which checks the column against the new count. An index keeps its
        // row, and a column beyond the end goes to the last one: from five columns to three,
        // column 4 becomes 2. With no columns left the index becomes invalid.
        m_columns = columns;
        for (const QModelIndex& i : before)
            changePersistentIndex(i, index(i.row(), qMin(i.column(), int(m_columns.size()) - 1)));
        emit layoutChanged();
    }
    // Sent even when the columns are the same, since their titles may have changed.
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    emit fieldsReset();
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    data::Query* q = query();
    if (!q || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const int record = m_first + index.row();
    if (role == Qt::ToolTipRole && m_rowToolTip) {
        const QString text = m_rowToolTip(record);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text = displayText(q->value(record, m_columns[index.column()]));
        if (role == Qt::DisplayRole) {
            // A cell shows one line, as the list always has; the editor shows the rest.
            const qsizetype eol = text.indexOf(QLatin1Char('\r')) >= 0 ? text.indexOf(QLatin1Char('\r'))
                                                                       : text.indexOf(QLatin1Char('\n'));
            if (eol >= 0)
                text.truncate(eol);
        } else if (text.isEmpty()) {
            return {};
        }
        return text;
    }
    if (role == Qt::TextAlignmentRole) {
        const QVariant v = q->value(record, m_columns[index.column()]);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // The mark is held as a record, so it disappears when the window leaves that record and
    // returns with it.
    if (orientation == Qt::Vertical)
        return m_currentRow >= 0 && section == rowOf(m_currentRow) ? QStringLiteral("▶") : QString();
    data::Query* q = query();
    if (!q || !q->isActive() || section >= m_columns.size())
        return {};
    return q->field(m_columns[section]).displayLabel();
}

void QueryModel::refreshRow(int record)
{
    const int row = rowOf(record);
    if (row >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void QueryModel::setCurrentRow(int record)
{
    if (record == m_currentRow)
        return;
    // Taken before the mark moves, because both the row losing it and the row gaining it need
    // repainting.
    const int old = rowOf(m_currentRow);
    m_currentRow = record;
    if (old >= 0)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (const int row = rowOf(record); row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

} // namespace platform
