#include "filtereditor.h"

#include "connection.h"
#include "datagrid.h"
#include "datasource.h"
#include "dbedit.h"
#include "dberror.h"
#include "forms.h"
#include "guard.h"
#include "liststatement.h"
#include "mainlist.h"
#include "messagebox.h"
#include "query.h"
#include "ui_filtereditor.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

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

FilterEditor::FilterEditor(data::Connection& connection, MainList& list, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::FilterEditor>()), m_list(list)
{
    ui->setupUi(this);
    listCaption = ui->listCaption;
    filterGrid = ui->filterGrid;
    upButton = ui->upButton;
    addButton = ui->addButton;
    deleteButton = ui->deleteButton;
    downButton = ui->downButton;
    positionLabel = ui->positionLabel;
    editorPanel = ui->editorPanel;
    nameCaption = ui->nameCaption;
    nameEdit = ui->nameEdit;
    conditionCaption = ui->conditionCaption;
    conditionMemo = ui->conditionMemo;
    saveButton = ui->saveButton;
    cancelButton = ui->cancelButton;
    closeButton = ui->closeButton;

    forms::applyFormFont(this);
    for (QPushButton* b :
         {upButton, addButton, deleteButton, downButton, saveButton, cancelButton, closeButton})
        forms::applyFormFont(b, 16);
    for (QLabel* l : {listCaption, positionLabel, nameCaption, conditionCaption})
        l->adjustSize();
    setFixedSize(616, 565);

    filterQuery = new data::Query(&connection, this);
    filterQuery->setObjectName(QStringLiteral("filterQuery"));
    commandQuery = new data::Query(&connection, this);
    commandQuery->setObjectName(QStringLiteral("commandQuery"));
    filterSource = new platform::DataSource(this);
    filterSource->setObjectName(QStringLiteral("filterSource"));
    filterSource->setDataSet(filterQuery);
    filterGrid->setDataSource(filterSource);
    nameEdit->setDataSource(filterSource);
    nameEdit->setDataField(QStringLiteral("name"));
    conditionMemo->setDataSource(filterSource);
    conditionMemo->setDataField(QStringLiteral("usl"));
    conditionMemo->setToolTip(conditionHint());

    connectGuarded(filterSource, &platform::DataSource::dataChange, this, [this] { updatePositionLabel(); });
    connectGuarded(downButton, &QPushButton::clicked, this, [this] { moveDown(); });
    connectGuarded(upButton, &QPushButton::clicked, this, [this] { moveUp(); });
    connectGuarded(deleteButton, &QPushButton::clicked, this, [this] { deleteFilter(); });
    connectGuarded(saveButton, &QPushButton::clicked, this, [this] { saveFilter(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { cancelEdit(); });
    connectGuarded(addButton, &QPushButton::clicked, this, [this] { addFilter(); });
    connectGuarded(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connectGuarded(filterQuery, &data::Query::posted, this, [this] { conditionPosted(); });
}

FilterEditor::~FilterEditor()
{
    filterGrid->setDataSource(nullptr);
    nameEdit->setDataSource(nullptr);
    conditionMemo->setDataSource(nullptr);
}

void FilterEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { openFilters(); });
}

void FilterEditor::openFilters()
{
    // A new text closes the list, so a change left pending at the last close is dropped here.
    filterQuery->setSql(QStringLiteral("select * from usl order by npp"));
    filterQuery->open();
    filterQuery->field(QStringLiteral("k")).setVisible(false);
    data::Field& npp = filterQuery->field(QStringLiteral("npp"));
    npp.setDisplayLabel(QStringLiteral("№ п/п"));
    npp.setDisplayWidth(4);
    data::Field& name = filterQuery->field(QStringLiteral("name"));
    name.setDisplayLabel(QStringLiteral("Название фильтра"));
    name.setDisplayWidth(70);
    filterQuery->field(QStringLiteral("usl")).setVisible(false);
}

void FilterEditor::updatePositionLabel()
{
    positionLabel->setText(data::positionLabel(*filterQuery));
    positionLabel->adjustSize();
}

void FilterEditor::moveDown()
{
    if (filterQuery->recordCount() == 0 || filterQuery->recordNumber() >= filterQuery->recordCount())
        return;
    const QVariant a = filterQuery->field(QStringLiteral("npp")).value();
    filterQuery->next();
    const QVariant b = filterQuery->field(QStringLiteral("npp")).value();
    swapOrder(a, b);
}

void FilterEditor::moveUp()
{
    if (filterQuery->recordNumber() <= 1)
        return;
    const QVariant a = filterQuery->field(QStringLiteral("npp")).value();
    filterQuery->prior();
    const QVariant b = filterQuery->field(QStringLiteral("npp")).value();
    swapOrder(a, b);
}

void FilterEditor::swapOrder(const QVariant& a, const QVariant& b)
{
    // No two rows may share a number at any moment, so both are parked out of the way first; all three
    // statements happen or none does, so a failure cannot leave the numbers parked.
    // A filter without a number cannot be parked and given back its place.
    if (a.isNull() || b.isNull())
        throw data::DbError(QStringLiteral("У фильтра нет номера п/п, и фильтры нельзя переставить. Дайте "
                                           "каждому фильтру номер и повторите."));
    data::Transaction transaction(*commandQuery->connection());
    const qint64 p = parkingOffset();
    const auto run = [this, &a, &b, p](const QString& sql) {
        commandQuery->setSql(sql);
        commandQuery->setParameter(QStringLiteral("a"), a);
        commandQuery->setParameter(QStringLiteral("b"), b);
        commandQuery->setParameter(QStringLiteral("p"), p);
        commandQuery->execute();
    };
    run(QStringLiteral("update usl set npp=npp+(:p) where (npp in((:a),(:b)))"));
    run(QStringLiteral("update usl set npp=(:b) where (npp=(:a)+(:p))"));
    run(QStringLiteral("update usl set npp=(:a) where (npp=(:b)+(:p))"));
    transaction.commit();
    filterQuery->requery();
    filterQuery->locate(QStringLiteral("npp"), b.toLongLong());
}

qint64 FilterEditor::parkingOffset()
{
    // Far enough that a parked row lands beyond every number in use: the customary 100000 while the
    // numbers span less than that, the span itself otherwise, and below the smallest number when above
    // the largest would not fit in 64 bits.
    commandQuery->setSql(QStringLiteral("select max(npp)as mx, min(npp)as mn from usl"));
    commandQuery->open();
    const qint64 mx = commandQuery->field(QStringLiteral("mx")).asInteger();
    const qint64 mn = commandQuery->field(QStringLiteral("mn")).asInteger();
    qint64 span = 0;
    qint64 parked = 0;
    if (!__builtin_sub_overflow(mx, mn, &span) && !__builtin_add_overflow(span, 1, &span)) {
        const qint64 p = std::max<qint64>(100000, span);
        if (!__builtin_add_overflow(mx, p, &parked))
            return p;
        if (!__builtin_sub_overflow(mn, p, &parked))
            return -p;
    }
    throw data::DbError(QStringLiteral("Номера п/п фильтров разбросаны слишком широко, и фильтры нельзя "
                                       "переставить. Дайте фильтрам номера поменьше и повторите."));
}

void FilterEditor::deleteFilter()
{
    // On an empty list there is nothing to ask about: the data set's refusal is all the user sees.
    if (filterQuery->recordCount() == 0 || platform::MessageBox::confirmDeletion(this))
        filterQuery->remove();
}

void FilterEditor::saveFilter()
{
    if (filterQuery->state() == data::Query::State::Edit)
        filterQuery->post();
    m_list.rebuildList();
}

void FilterEditor::cancelEdit()
{
    if (filterQuery->state() == data::Query::State::Edit)
        filterQuery->cancel();
}

void FilterEditor::addFilter()
{
    commandQuery->setSql(QStringLiteral("select max(npp)as mk from usl"));
    commandQuery->open();
    const QVariant largest = commandQuery->field(QStringLiteral("mk")).value();
    // An empty table has no largest number: the first filter gets 1.
    commandQuery->setSql(QStringLiteral("insert into usl(npp) values(ifnull((:m),0)+1)"));
    commandQuery->setParameter(QStringLiteral("m"), largest);
    commandQuery->execute();
    filterQuery->requery();
    filterQuery->locate(QStringLiteral("npp"), largest.toLongLong() + 1);
    nameEdit->setFocus();
}

void FilterEditor::conditionPosted()
{
    const QString condition = filterQuery->field(QStringLiteral("usl")).asString();
    if (condition.isEmpty())
        return; // no condition: the main list shows everything
    // The statement the main list runs with this condition, prepared and not run.
    data::Query check(filterQuery->connection());
    check.setSql(data::listQueryText(QStringLiteral("freq_rx"), condition));
    const QString error = check.prepareError();
    if (error.isEmpty())
        return;
    const QString name = filterQuery->field(QStringLiteral("name")).asString();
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
