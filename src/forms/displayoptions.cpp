#include "displayoptions.h"

#include "mainwindow.h"
#include "forms.h"
#include "guard.h"
#include "query.h"
#include "radiokeys.h"
#include "ui_displayoptions.h"

#include <QButtonGroup>
#include <QShowEvent>

TFreq_opt* Freq_opt = nullptr;

using platform::connectGuarded;

TFreq_opt::TFreq_opt(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFreq_opt>())
{
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    RadioButton1 = ui->RadioButton1;
    RadioButton2 = ui->RadioButton2;
    RadioButton3 = ui->RadioButton3;
    RadioButton4 = ui->RadioButton4;
    RadioButton5 = ui->RadioButton5;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    unitGroup = ui->unitGroup;

    forms::applyFormFont(this);
    forms::applyFormFont(Button1, 16);
    forms::applyFormFont(Button2, 16);
    setFixedSize(339, 122);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The buttons lie over the frame; above it they take the clicks the frame would otherwise get.
    for (QRadioButton* b : radioButtons())
        b->raise();
    m_unitKeys = new platform::RadioKeys(unitGroup);

    connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

TFreq_opt::~TFreq_opt() = default;

const std::array<QString, 5>& TFreq_opt::units()
{
    static const std::array<QString, 5> list{QStringLiteral("Гц"), QStringLiteral("КГц"),
                                             QStringLiteral("МГц"), QStringLiteral("ГГц"),
                                             QStringLiteral("метры")};
    return list;
}

std::array<QRadioButton*, 5> TFreq_opt::radioButtons() const
{
    return {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
}

void TFreq_opt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { FormShow(); });
    // The window opens on the stored unit, so that Space there changes nothing.
    if (!event->spontaneous())
        m_unitKeys->tabStop()->setFocus(Qt::ActiveWindowFocusReason);
}

void TFreq_opt::FormShow()
{
    data::Query* q = Main->ADOQuery2;
    q->setSql(QStringLiteral("select str_val from vars where var_name='freq_in'"));
    q->open();
    const QString unit = q->field(QStringLiteral("str_val")).asString();

    // An exclusive group never lets its checked button go; a unit that matches none must clear all five.
    unitGroup->setExclusive(false);
    const auto buttons = radioButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(unit == units()[i]);
    unitGroup->setExclusive(true);
}

void TFreq_opt::Button2Click()
{
    hide();
    Main->activateWindow();
}

void TFreq_opt::Button1Click()
{
    hide();

    data::Query* q = Main->ADOQuery2;
    q->setSql(QStringLiteral("update vars set str_val=(:p1) where var_name='freq_in'"));
    bool chosen = false;
    const auto buttons = radioButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked()) {
            q->setParameter(QStringLiteral("p1"), units()[i]);
            chosen = true;
        }
    }
    // With no unit chosen the stored one stays: storing NULL would only show as an empty unit.
    if (chosen)
        q->execute();

    // A list that failed to open (a rejected filter) has no record to come back to; the rebuild below
    // still returns to the first filter, which is what recovers the window.
    const qint64 key =
        Main->ADOQuery1->isActive() ? Main->ADOQuery1->field(QStringLiteral("k")).asInteger() : 0;
    Main->make_query1();
    Main->make_query2();
    Main->ADOQuery1->locate(QStringLiteral("k"), key);
    Main->activateWindow();
}
