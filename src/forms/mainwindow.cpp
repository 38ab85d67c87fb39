#include "mainwindow.h"

#include "displayoptions.h"
#include "recordeditor.h"
#include "filtereditor.h"
#include "combobox.h"
#include "connection.h"
#include "datagrid.h"
#include "datasource.h"
#include "dberror.h"
#include "forms.h"
#include "guard.h"
#include "messagebox.h"
#include "query.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

TMain* Main = nullptr;

using platform::connectGuarded;
using platform::guarded;

TMain::TMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMain>())
{
    ui->setupUi(this);
    Label2 = ui->Label2;
    ComboBox1 = ui->ComboBox1;
    DBGrid1 = ui->DBGrid1;
    Label1 = ui->Label1;
    MainMenu1 = ui->MainMenu1;
    N1 = ui->N1;
    N2 = ui->N2;
    N3 = ui->N3;

    forms::applyFormFont(this);
    forms::applyFormFont(N1); // a menu opens as a window of its own, which takes no font from this one
    forms::setClientSize(this, 393, 344);
    Label1->adjustSize();
    Label2->adjustSize();
    ComboBox1->setText(QStringLiteral("ComboBox1"));

    ADOConnection1 = new data::Connection();
    ADOConnection1->setConnectionString(data::Connection::defaultConnectionString());
    ADOQuery1 = new data::Query(ADOConnection1, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new data::Query(ADOConnection1, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery3 = new data::Query(ADOConnection1, this);
    ADOQuery3->setObjectName(QStringLiteral("ADOQuery3"));
    DataSource1 = new platform::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);
    DataSource2 = new platform::DataSource(this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource2->setDataSet(ADOQuery3);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setFocus();

    connectGuarded(DataSource1, &platform::DataSource::dataChange, this, [this] { DataSource1DataChange(); });
    // The rest of a long list is read after the show: a failure there reads as one before it.
    connectGuarded(DataSource1, &platform::DataSource::readError, this,
                   [this](const std::exception_ptr& error) { rethrowListError(error); });
    connectGuarded(ComboBox1, &platform::ComboBox::change, this, [this] { ComboBox1Change(); });
    connectGuarded(N2, &QAction::triggered, this, [this] { N2Click(); });
    connectGuarded(N3, &QAction::triggered, this, [this] { N3Click(); });
    connectGuarded(DBGrid1, &platform::DataGrid::dblClick, this, [this] { DBGrid1DblClick(); });
    connectGuarded(DBGrid1, &platform::DataGrid::keyUp, this,
                   [this](quint16& key, Qt::KeyboardModifiers shift) { DBGrid1KeyUp(key, shift); });
    // The file could not be opened when the window was shown (another program held its lock) and a later
    // action has opened it: the chooser and the list are filled as the show would have, once that action
    // is done.
    ADOConnection1->setReopenedHandler([this] {
        QTimer::singleShot(0, this, [this] {
            guarded(this, [this] {
                showOpenNotice();
                make_query1();
                make_query2();
            });
        });
    });
}

TMain::~TMain()
{
    DBGrid1->setDataSource(nullptr);
    delete ADOConnection1;
}

void TMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Installing it again on a later show keeps it once.
    if (windowHandle())
        windowHandle()->installEventFilter(this);
    forms::windowShown(this, event, m_shownBefore, [this] { FormShow(); });
}

void TMain::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: the connection stays open
    guarded(this, [this] { FormHide(); });
}

void TMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    guarded(this, [this] { FormResize(); });
}

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's frame comes once the window is on the screen, without a resize, and the layout
    // rule counts it: the grid is fitted again when the window is activated. Asked any earlier (at
    // the first expose), Qt may not know the frame yet and keep it unknown until the next move or resize.
    if (watched == windowHandle() && event->type() == QEvent::FocusIn && frameGeometry().size() != m_fittedTo)
        guarded(this, [this] { FormResize(); });
    return QMainWindow::eventFilter(watched, event);
}

void TMain::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever tool windows are open.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TMain::FormShow()
{
    ADOConnection1->open();
    showOpenNotice();
    make_query1();
    make_query2();
}

void TMain::showOpenNotice()
{
    // Copies kept before a rollback, or a file only read: said before the list, which may fail after it.
    // The copies are news, not a fault.
    if (!ADOConnection1->keptNotice().isEmpty())
        platform::MessageBox::information(this, ADOConnection1->keptNotice());
    if (!ADOConnection1->writeRefusal().isEmpty())
        platform::MessageBox::error(this, ADOConnection1->writeRefusal());
}

void TMain::FormHide()
{
    ADOConnection1->close();
}

void TMain::FormResize()
{
    // The outer size of the window, frame included, as the layout rule is written for it.
    const QSize outer = frameGeometry().size();
    m_fittedTo = outer;
    DBGrid1->resize(outer.width() - DBGrid1->x() - 8, outer.height() - DBGrid1->y() - 65);
    Label1->move(Label1->x(), DBGrid1->y() + DBGrid1->height() + 3);
}

void TMain::N2Click()
{
    Freq_opt->show();
}

void TMain::N3Click()
{
    Filters_edit->show();
}

void TMain::make_query1()
{
    last_filter = -1;
    ADOQuery3->setSql(QStringLiteral("select * from usl order by npp"));
    ADOQuery3->open();
    ComboBox1->clearItems();
    filters.clear();
    const int count = ADOQuery3->recordCount();
    filters.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        ++last_filter;
        trec f;
        f.idx = last_filter;
        f.npp = int32_t(ADOQuery3->field(QStringLiteral("npp")).asInteger());
        f.k = int32_t(ADOQuery3->field(QStringLiteral("k")).asInteger());
        f.name = ADOQuery3->field(QStringLiteral("name")).asString();
        f.usl = ADOQuery3->field(QStringLiteral("usl")).asString();
        filters.push_back(f);
        ComboBox1->addItem(ADOQuery3->field(QStringLiteral("name")).asString());
        ADOQuery3->next();
    }
    ComboBox1->setItemIndex(0);
}

void TMain::make_query2()
{
    ADOQuery2->setSql(QStringLiteral("select str_val from vars where var_name='freq_in'"));
    ADOQuery2->open();
    const QString unit = ADOQuery2->field(QStringLiteral("str_val")).asString();
    const DisplayUnit shown = displayUnit(unit);

    // With no filter selected (none saved, or typed text that names none) every observation is listed.
    const int i = ComboBox1->itemIndex();
    const QString condition = i >= 0 && i <= last_filter ? filters[size_t(i)].usl : QString();
    const QString sql = listQueryText(shown.expression, condition);
    ADOQuery1->setSql(sql);
    ADOQuery1->setRunsCondition(!condition.isEmpty());
    m_listFilter = condition.isEmpty() ? QString() : filters[size_t(i)].name;
    try {
        ADOQuery1->open();
    } catch (...) {
        rethrowListError(std::current_exception());
    }

    data::Field& fr = ADOQuery1->field(QStringLiteral("fr"));
    fr.setDisplayLabel(shown.title);
    fr.setDisplayWidth(12);
    data::Field& qth = ADOQuery1->field(QStringLiteral("qth"));
    qth.setDisplayLabel(QStringLiteral("Город"));
    qth.setDisplayWidth(20);
    data::Field& pr = ADOQuery1->field(QStringLiteral("pr"));
    pr.setDisplayLabel(QStringLiteral("Принадлежность"));
    pr.setDisplayWidth(25);
    ADOQuery1->field(QStringLiteral("k")).setVisible(false);
}

void TMain::rethrowListError(const std::exception_ptr& error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const data::DbError& e) {
        // The user mends a condition by the filter's name, so the box starts with it.
        if (m_listFilter.isEmpty())
            throw;
        throw e.within(QString::fromUtf8("Фильтр «%1»: ").arg(m_listFilter),
                       QString::fromUtf8(" Исправьте условие этого фильтра в окне «Настройка фильтров» "
                                         "(меню «Настройки»)."));
    }
}

void TMain::DataSource1DataChange()
{
    Label1->setText(data::positionLabel(*ADOQuery1));
    Label1->adjustSize();
}

namespace {

// Showing the editor while it is open only brings it to the front: it refills its boxes when it becomes
// visible, so F3 or Insert then change the mode of its next save, not what it shows.
void showEditor()
{
    Freq_edit->show();
    Freq_edit->raise();
    Freq_edit->activateWindow();
}

} // namespace

void TMain::DBGrid1DblClick()
{
    showEditor();
}

void TMain::DBGrid1KeyUp(quint16& Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);  // Ctrl, Shift and Alt combinations act like the plain key
    if (Key == 114) { // F3
        Freq_edit->edit_mode = 1;
        showEditor();
        Key = 0;
    }
    if (Key == 45) { // Insert
        Freq_edit->edit_mode = 2;
        showEditor();
        Key = 0;
    }
    if (Key == 46) { // Delete
        if (!ADOQuery1->isActive() || ADOQuery1->recordCount() == 0)
            return; // no current row to delete
        if (!platform::MessageBox::confirmDeletion(this))
            return;
        const QString k = ADOQuery1->field(QStringLiteral("k")).asString();
        ADOQuery2->setSql(QStringLiteral("delete from log where k=") + k);
        // The row before the deleted one is where the cursor goes back to; on the first row prior()
        // stays, and the first row of the new list is taken when the key is gone.
        ADOQuery1->prior();
        const qint64 back = ADOQuery1->field(QStringLiteral("k")).asInteger();
        ADOQuery2->execute();
        ADOQuery1->requery();
        ADOQuery1->locate(QStringLiteral("k"), back);
    }
}

void TMain::ComboBox1Change()
{
    make_query2();
}
