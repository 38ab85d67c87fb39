#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>
#include <QVector>
#include <functional>

namespace data {
class Query;
}

namespace platform {

class DataSource;

// A number or text as the grid shows it: numbers in the user's locale, without group separators or
// exponent (2,07 in a Russian locale; 145000000).
QString displayText(const QVariant& value, const QLocale& locale = QLocale());

// The visible fields of a query's result as a read-only table. It reads only the rows in view.
//
// A view keeps an item for every row of its model (8 bytes a row in the row header alone), so a long list
// is shown through a window: the model's rows are `windowSize()` records from `first()` on, and the view
// moves the window as it scrolls. Lists that fit in the window show from their first record, row for
// record. Rows given to and taken from the model's callers are the model's; records are the list's, from
// 0.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    // The tooltip of every cell of a record (the record as the list counts them); empty: none. Without it
    // a cell's tooltip is its own whole text.
    using RowToolTip = std::function<QString(int record)>;
    void setRowToolTip(RowToolTip toolTip) { m_rowToolTip = std::move(toolTip); }
    data::Query* query() const;
    // Field index of a view column, or -1.
    int fieldIndex(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int windowSize() { return 1024; }
    // Records in the list (those read so far), of which the model shows rows first()..first()+rowCount()-1.
    int records() const { return m_records; }
    int first() const { return m_first; }
    bool windowed() const { return m_records > m_rows; }
    // Moves the window to start at `record` (or as near as the list allows).
    void setFirst(int record);
    // The model's row of a record, or -1 when it is outside the window.
    int rowOf(int record) const;

    // The record marked in the indicator column.
    void setCurrentRow(int record);
    int currentRow() const { return m_currentRow; }
    // Tells views that the values of one record changed (an edit under way).
    void refreshRow(int record);
    // While rows come or go at the data set's word: the view's own idea of its current row then is not
    // a move of the cursor.
    bool changingRows() const { return m_changingRows; }

signals:
    void fieldsReset();
    // The number of records or the window's place changed.
    void windowChanged();

private:
    void rebuild();
    void refreshFields();
    void appendRows(int first, int count);
    void beginMoveRow(int from, int to);
    void endMoveRow(int from, int to);
    void recordsChanged(int first, int last);

    QPointer<DataSource> m_source;
    RowToolTip m_rowToolTip;
    QVector<int> m_columns; // visible field indexes
    int m_records = 0;
    int m_first = 0;
    int m_rows = 0;
    int m_currentRow = -1;
    bool m_changingRows = false;
};

} // namespace platform
