#include "filtereditor.h"

#include "mainwindow.h"
#include "connection.h"
#include "datagrid.h"
#include "datasource.h"
#include "dbedit.h"
#include "dberror.h"
#include "forms.h"
#include "guard.h"
#include "liststatement.h"
#include "messagebox.h"
#include "query.h"
#include "ui_filtereditor.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

TFilters_edit* Filters_edit = nullptr;

using platform::connectGuarded;
using platform::guarded;

namespace {

// What a condition can name and match, since the window has room for no more than its caption.
QString conditionHint()
{
    return QString::fromUtf8(
        "Условие отбора записей на языке SQL — то, что идёт в запросе после where.\n"
        "Столбцы: freq_rx и freq_tx (частоты приёма и передачи, Гц), data (дата), qth_rx (место\n"
        "наблюдения), mode (модуляция), qth (QTH сигнала), sl (служба), pr (принадлежность),\n"
        "type (тип сигнала), call (позывные), comment (описание).\n"
        "Шаблоны в like: * или % — любые символы, ? или _ — один символ, # — цифра,\n"
        "[а-я] — символ из набора, [!а-я] — символ не из набора.\n"
        "Например: mode='FM' and freq_rx between 144000000 and 146000000 and data >= '2024-01-01'");
}

} // namespace

TFilters_edit::TFilters_edit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFilters_edit>())
{
    ui->setupUi(this);
    Label1 = ui->Label1;
    DBGrid1 = ui->DBGrid1;
    Button5 = ui->Button5;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button6 = ui->Button6;
    Label3 = ui->Label3;
    Panel1 = ui->Panel1;
    Label4 = ui->Label4;
    DBEdit1 = ui->DBEdit1;
    Label2 = ui->Label2;
    DBMemo1 = ui->DBMemo1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button7 = ui->Button7;

    forms::applyFormFont(this);
    for (QPushButton* b : {Button5, Button3, Button4, Button6, Button1, Button2, Button7})
        forms::applyFormFont(b, 16);
    for (QLabel* l : {Label1, Label3, Label4, Label2})
        l->adjustSize();
    setFixedSize(616, 565);

    ADOQuery1 = new data::Query(Main->ADOConnection1, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new data::Query(Main->ADOConnection1, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    DataSource1 = new platform::DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);
    DBGrid1->setDataSource(DataSource1);
    DBEdit1->setDataSource(DataSource1);
    DBEdit1->setDataField(QStringLiteral("name"));
    DBMemo1->setDataSource(DataSource1);
    DBMemo1->setDataField(QStringLiteral("usl"));
    DBMemo1->setToolTip(conditionHint());

    connectGuarded(DataSource1, &platform::DataSource::dataChange, this, [this] { DataSource1DataChange(); });
    connectGuarded(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connectGuarded(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connectGuarded(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectGuarded(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connectGuarded(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connectGuarded(ADOQuery1, &data::Query::posted, this, [this] { conditionPosted(); });
}

TFilters_edit::~TFilters_edit()
{
    DBGrid1->setDataSource(nullptr);
    DBEdit1->setDataSource(nullptr);
    DBMemo1->setDataSource(nullptr);
}

void TFilters_edit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { FormShow(); });
}

void TFilters_edit::FormShow()
{
    // A new text closes the list, so a change left pending at the last close is dropped here.
    ADOQuery1->setSql(QStringLiteral("select * from usl order by npp"));
    ADOQuery1->open();
    ADOQuery1->field(QStringLiteral("k")).setVisible(false);
    data::Field& npp = ADOQuery1->field(QStringLiteral("npp"));
    npp.setDisplayLabel(QStringLiteral("№ п/п"));
    npp.setDisplayWidth(4);
    data::Field& name = ADOQuery1->field(QStringLiteral("name"));
    name.setDisplayLabel(QStringLiteral("Название фильтра"));
    name.setDisplayWidth(70);
    ADOQuery1->field(QStringLiteral("usl")).setVisible(false);
}

void TFilters_edit::DataSource1DataChange()
{
    Label3->setText(data::positionLabel(*ADOQuery1));
    Label3->adjustSize();
}

void TFilters_edit::Button6Click()
{
    if (ADOQuery1->recordCount() == 0 || ADOQuery1->recordNumber() >= ADOQuery1->recordCount())
        return;
    const QString a = ADOQuery1->field(QStringLiteral("npp")).asString();
    ADOQuery1->next();
    const QString b = ADOQuery1->field(QStringLiteral("npp")).asString();
    swapOrder(a, b);
}

void TFilters_edit::Button5Click()
{
    if (ADOQuery1->recordNumber() <= 1)
        return;
    const QString a = ADOQuery1->field(QStringLiteral("npp")).asString();
    ADOQuery1->prior();
    const QString b = ADOQuery1->field(QStringLiteral("npp")).asString();
    swapOrder(a, b);
}

void TFilters_edit::swapOrder(const QString& a, const QString& b)
{
    // No two rows may share a number at any moment, so both are parked out of the way first; all three
    // statements happen or none does, so a failure cannot leave the numbers parked.
    data::Transaction transaction(*ADOQuery2->connection());
    const QString p = parkingOffset();
    ADOQuery2->setSql(QStringLiteral("update usl set npp=npp+") + p + QStringLiteral(" where (npp in(") + a +
                      QStringLiteral(",") + b + QStringLiteral("))"));
    ADOQuery2->execute();
    ADOQuery2->setSql(QStringLiteral("update usl set npp=") + b + QStringLiteral(" where (npp=") + a +
                      QStringLiteral("+") + p + QStringLiteral(")"));
    ADOQuery2->execute();
    ADOQuery2->setSql(QStringLiteral("update usl set npp=") + a + QStringLiteral(" where (npp=") + b +
                      QStringLiteral("+") + p + QStringLiteral(")"));
    ADOQuery2->execute();
    transaction.commit();
    ADOQuery1->requery();
    ADOQuery1->locate(QStringLiteral("npp"), b.toLongLong());
}

QString TFilters_edit::parkingOffset()
{
    // Far enough that a parked row lands beyond every number in use: the customary 100000 while the
    // numbers span less than that, the span itself otherwise, and below the smallest number when above
    // the largest would not fit in 64 bits.
    ADOQuery2->setSql(QStringLiteral("select max(npp)as mx, min(npp)as mn from usl"));
    ADOQuery2->open();
    const qint64 mx = ADOQuery2->field(QStringLiteral("mx")).asInteger();
    const qint64 mn = ADOQuery2->field(QStringLiteral("mn")).asInteger();
    qint64 span = 0;
    qint64 parked = 0;
    if (!__builtin_sub_overflow(mx, mn, &span) && !__builtin_add_overflow(span, 1, &span)) {
        const qint64 p = std::max<qint64>(100000, span);
        if (!__builtin_add_overflow(mx, p, &parked))
            return QString::number(p);
        if (!__builtin_sub_overflow(mn, p, &parked))
            return QString::number(-p);
    }
    throw data::DbError(QStringLiteral("Номера п/п фильтров разбросаны слишком широко, и фильтры нельзя "
                                       "переставить. Дайте фильтрам номера поменьше и повторите."));
}

void TFilters_edit::Button4Click()
{
    // On an empty list there is nothing to ask about: the data set's refusal is all the user sees.
    if (ADOQuery1->recordCount() == 0 || platform::MessageBox::confirmDeletion(this))
        ADOQuery1->remove();
}

void TFilters_edit::Button1Click()
{
    if (ADOQuery1->state() == data::Query::State::Edit)
        ADOQuery1->post();
    Main->make_query1();
    Main->make_query2();
}

void TFilters_edit::Button2Click()
{
    if (ADOQuery1->state() == data::Query::State::Edit)
        ADOQuery1->cancel();
}

void TFilters_edit::Button3Click()
{
    ADOQuery2->setSql(QStringLiteral("select max(npp)as mk from usl"));
    ADOQuery2->open();
    const QString m = ADOQuery2->field(QStringLiteral("mk")).asString();
    ADOQuery2->setSql(QStringLiteral("insert into usl(npp) values(") + m + QStringLiteral("+1)"));
    ADOQuery2->execute();
    ADOQuery1->requery();
    ADOQuery1->locate(QStringLiteral("npp"), m.toLongLong() + 1);
    DBEdit1->setFocus();
}

void TFilters_edit::Button7Click()
{
    close();
}

void TFilters_edit::conditionPosted()
{
    const QString condition = ADOQuery1->field(QStringLiteral("usl")).asString();
    if (condition.isEmpty())
        return; // no condition: the main list shows everything
    // The statement the main list runs with this condition, prepared and not run.
    data::Query check(ADOQuery1->connection());
    check.setSql(data::listQueryText(QStringLiteral("freq_rx"), condition));
    const QString error = check.prepareError();
    if (error.isEmpty())
        return;
    const QString name = ADOQuery1->field(QStringLiteral("name")).asString();
    const QString text =
        (name.isEmpty() ? QStringLiteral("Условие фильтра сохранено")
                        : QStringLiteral("Условие фильтра «%1» сохранено").arg(name)) +
        QStringLiteral(", но база данных его не принимает:\n%1\n\nСписок наблюдений с этим фильтром не "
                       "откроется. Исправьте условие и сохраните его ещё раз.")
            .arg(error);
    // Shown once the command that saved the row has finished, not in the middle of it.
    QTimer::singleShot(0, this,
                       [this, text] { guarded(this, [&] { platform::MessageBox::error(this, text); }); });
}
