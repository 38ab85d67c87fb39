#pragma once

#include <QVariant>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

class MainList;

namespace data {
class Connection;
class Query;
} // namespace data

namespace platform {
class DataGrid;
class DataSource;
class DBEdit;
class DBMemo;
} // namespace platform

namespace Ui {
class FilterEditor;
}

// The filter editor: the saved filters in order, the current one's name and condition edited in
// place, adding, deleting and moving filters.
class FilterEditor : public QWidget {
    Q_OBJECT
public:
    FilterEditor(data::Connection& connection, MainList& list, QWidget* parent = nullptr);
    ~FilterEditor() override;

    QLabel* listCaption;
    platform::DataGrid* filterGrid;
    QPushButton* upButton;
    QPushButton* addButton;
    QPushButton* deleteButton;
    QPushButton* downButton;
    QLabel* positionLabel;
    QFrame* editorPanel;
    QLabel* nameCaption;
    platform::DBEdit* nameEdit;
    QLabel* conditionCaption;
    platform::DBMemo* conditionMemo;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    QPushButton* closeButton;

    platform::DataSource* filterSource;
    data::Query* filterQuery;
    data::Query* commandQuery;

    void openFilters();
    void updatePositionLabel();
    void moveDown();
    void moveUp();
    void deleteFilter();
    void saveFilter();
    void cancelEdit();
    void addFilter();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Swaps the order numbers a and b of two filters, all or nothing.
    void swapOrder(const QVariant& a, const QVariant& b);
    qint64 parkingOffset();
    // A condition that was just saved, checked as the main list would run it.
    void conditionPosted();

    std::unique_ptr<Ui::FilterEditor> ui;
    MainList& m_list;
    bool m_shownBefore = false;
};
