#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <QVector>

namespace data {
class Query;
}

namespace platform {

class DataSource;

// A number or text as the grid shows it: numbers in the user's locale, without group separators or
// exponent (2,07 in a Russian locale; 145000000).
QString displayText(const QVariant& value, const QLocale& locale = QLocale());

// The visible fields of a query's result as a read-only table. It reads only the rows in view.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    data::Query* query() const;
    // Field index of a view column, or -1.
    int fieldIndex(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row marked in the indicator column.
    void setCurrentRow(int row);
    int currentRow() const { return m_currentRow; }
    // Tells views that the values of one row changed (an edit under way).
    void refreshRow(int row);
    // While rows come or go at the data set's word: the view's own idea of its current row then is not
    // a move of the cursor.
    bool changingRows() const { return m_changingRows; }

signals:
    void fieldsReset();

private:
    void rebuild();
    void refreshFields();
    void appendRows(int first, int count);
    void beginMoveRow(int from, int to);
    void endMoveRow(int from, int to);

    QPointer<DataSource> m_source;
    QVector<int> m_columns; // visible field indexes
    int m_rows = 0;
    int m_currentRow = -1;
    bool m_changingRows = false;
};

} // namespace platform
