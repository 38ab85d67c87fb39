#pragma once

#include <QTableView>

namespace platform {

class DataSource;
class QueryModel;

// The Windows virtual-key code of a Qt key (F3 is 114, Insert 45, Delete 46), 0 for keys without one.
quint16 virtualKey(int qtKey);

// A grid over a data source: whole rows, no editing in place, a row indicator, resizable columns. Its
// current row and the data set's cursor follow each other both ways. Column titles, widths (in
// characters) and hidden columns come from the data set's fields.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    QueryModel* queryModel() const { return m_model; }

    // Ctrl+Delete removes the current row after the grid's own confirmation.
    void setConfirmDelete(bool on) { m_confirmDelete = on; }

    // Pixel width of a column `characters` wide in the grid's font, and at least as wide as its title.
    int columnWidthFor(int characters, const QString& title = {}) const;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // No search by typing, as the grid this one stands in for had none; on a long list the view could
    // only search the rows its model holds at a time.
    void keyboardSearch(const QString&) override {}

signals:
    // A key was released while the grid had the focus; `key` is the virtual-key code and may be set
    // to 0 by a handler to say it was handled.
    void keyUp(quint16& key, Qt::KeyboardModifiers shift);
    void dblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void followDataSet();
    void applyFields();
    // A long list: the scroll bar counts records, and the model's window follows it (see QueryModel).
    int wholeRowsInView() const;
    int currentRecord() const;
    void scrollToRecord(int record, ScrollHint hint);
    void showRecordsFrom(int record);
    void placeCurrent();

    DataSource* m_source = nullptr;
    QueryModel* m_model;
    // The view's current row as a record: it stays when the window leaves it and the view has none.
    int m_currentRecord = -1;
    int m_currentColumn = 0;
    bool m_wasWindowed = false;
    bool m_placing = false;
    bool m_settingRange = false;
    bool m_following = false;
    bool m_confirmDelete = true;
    int m_swallowRelease = 0;
};

} // namespace platform
