#pragma once

#include "liststatement.h"

#include <QMainWindow>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace data {
class Connection;
class Query;
} // namespace data

namespace platform {
class ComboBox;
class DataGrid;
class DataSource;
} // namespace platform

namespace Ui {
class TMain;
}

// One saved filter as the chooser holds it.
struct trec {
    int32_t idx = 0; // position in the chooser and in the cache
    int32_t k = 0;
    int32_t npp = 0;
    QString name;
    QString usl; // the condition; empty for none
};

// The main window: the list of observations, the filter chooser, the position label, the menu.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    QLabel* Label2;
    platform::ComboBox* ComboBox1;
    platform::DataGrid* DBGrid1;
    QLabel* Label1;
    QMenuBar* MainMenu1;
    QMenu* N1;
    QAction* N2;
    QAction* N3;

    data::Connection* ADOConnection1;
    data::Query* ADOQuery1;
    platform::DataSource* DataSource1;
    data::Query* ADOQuery2;
    data::Query* ADOQuery3;
    platform::DataSource* DataSource2;

    // The filter cache: entry i describes item i of the chooser. It grows with the table.
    std::vector<trec> filters;
    int32_t last_filter = -1;

    void FormShow();
    void FormHide();
    void FormResize();
    void N2Click();
    void make_query1();
    void make_query2();
    void DataSource1DataChange();
    void DBGrid1DblClick();
    void DBGrid1KeyUp(quint16& Key, Qt::KeyboardModifiers Shift);
    void N3Click();
    void ComboBox1Change();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showOpenNotice();
    [[noreturn]] void rethrowListError(const std::exception_ptr& error) const;

    std::unique_ptr<Ui::TMain> ui;
    bool m_shownBefore = false;
    QString m_listFilter; // the name of the filter the list was opened with; empty without a condition
    QSize m_fittedTo;     // the outer size the grid was last fitted to
};

// The list's statement and display units, under the names the window has always used.
using data::DisplayUnit;
using data::displayUnit;
using data::listQueryText;

extern TMain* Main;
