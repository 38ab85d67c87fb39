#pragma once

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace data {
class Query;
}

namespace platform {
class DataGrid;
class DataSource;
class DBEdit;
class DBMemo;
} // namespace platform

namespace Ui {
class TFilters_edit;
}

// The filter editor: the saved filters in order, the current one's name and condition edited in
// place, adding, deleting and moving filters.
class TFilters_edit : public QWidget {
    Q_OBJECT
public:
    explicit TFilters_edit(QWidget* parent = nullptr);
    ~TFilters_edit() override;

    QLabel* Label1;
    platform::DataGrid* DBGrid1;
    QPushButton* Button5;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button6;
    QLabel* Label3;
    QFrame* Panel1;
    QLabel* Label4;
    platform::DBEdit* DBEdit1;
    QLabel* Label2;
    platform::DBMemo* DBMemo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button7;

    platform::DataSource* DataSource1;
    data::Query* ADOQuery1;
    data::Query* ADOQuery2;

    void FormShow();
    void DataSource1DataChange();
    void Button6Click();
    void Button5Click();
    void Button4Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button7Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Swaps the order numbers a and b of two filters, all or nothing.
    void swapOrder(const QString& a, const QString& b);
    QString parkingOffset();
    // A condition that was just saved, checked as the main list would run it.
    void conditionPosted();

    std::unique_ptr<Ui::TFilters_edit> ui;
    bool m_shownBefore = false;
};

extern TFilters_edit* Filters_edit;
