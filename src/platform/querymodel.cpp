#include "querymodel.h"

#include "datasource.h"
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
        if (s.startsWith(QLatin1Char('-')))
            s.replace(0, 1, locale.negativeSign());
        return s;
    }
    case QMetaType::Double: {
        QString s = data::formatReal(value.toDouble());
        s.replace(QLatin1Char('.'), locale.decimalPoint());
        if (s.startsWith(QLatin1Char('-')))
            s.replace(0, 1, locale.negativeSign());
        return s;
    }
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

void QueryModel::rebuild()
{
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    m_currentRow = -1;
    if (data::Query* q = query(); q && q->isActive()) {
        for (int i = 0; i < q->fieldCount(); ++i) {
            if (q->field(i).isVisible())
                m_columns << i;
        }
        m_rows = q->rowsRead();
    }
    endResetModel();
    emit fieldsReset();
}

void QueryModel::appendRows(int first, int count)
{
    if (first != m_rows || count <= 0)
        return;
    const QScopedValueRollback changing(m_changingRows, true);
    beginInsertRows({}, first, first + count - 1);
    m_rows += count;
    endInsertRows();
}

void QueryModel::beginMoveRow(int, int)
{
    m_changingRows = true;
}

// A row that moves, comes or goes shifts the rows between: told as new values of those rows, and a row
// more or less at the end. A view keeps an item for each row and would otherwise move millions of them,
// where now it only repaints what is in view; the view puts its current row back on the cursor after.
void QueryModel::endMoveRow(int from, int to)
{
    int first = -1;
    int last = -1;
    if (from >= 0 && to >= 0) {
        first = std::min(from, to);
        last = std::max(from, to);
    } else if (from >= 0 && m_rows > 0) {
        beginRemoveRows({}, m_rows - 1, m_rows - 1);
        --m_rows;
        endRemoveRows();
        first = from;
        last = m_rows - 1;
    } else if (to >= 0) {
        beginInsertRows({}, m_rows, m_rows);
        ++m_rows;
        endInsertRows();
        first = to;
        last = m_rows - 1;
    }
    if (first >= 0 && first <= last && !m_columns.isEmpty())
        emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
    if (m_currentRow >= m_rows)
        m_currentRow = -1;
    m_changingRows = false;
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
        m_columns = columns;
        for (const QModelIndex& i : before)
            changePersistentIndex(i, index(i.row(), qMin(i.column(), int(m_columns.size()) - 1)));
        emit layoutChanged();
    }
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
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text = displayText(q->value(index.row(), m_columns[index.column()]));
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
        const QVariant v = q->value(index.row(), m_columns[index.column()]);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section == m_currentRow ? QStringLiteral("▶") : QString();
    data::Query* q = query();
    if (!q || !q->isActive() || section >= m_columns.size())
        return {};
    return q->field(m_columns[section]).displayLabel();
}

void QueryModel::refreshRow(int row)
{
    if (row >= 0 && row < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void QueryModel::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    const int old = m_currentRow;
    m_currentRow = row;
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}

} // namespace platform
