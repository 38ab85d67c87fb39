#include "displayoptions.h"

#include "captionwidth.h"
#include "forms.h"
#include "guard.h"
#include "mainlist.h"
#include "query.h"
#include "radiokeys.h"
#include "ui_displayoptions.h"

#include <QButtonGroup>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

using platform::connectGuarded;

DisplayOptions::DisplayOptions(data::Query& commandQuery, MainList& list, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::DisplayOptions>()), m_query(commandQuery), m_list(list)
{
    ui->setupUi(this);
    unitFrame = ui->unitFrame;
    hertzButton = ui->hertzButton;
    kilohertzButton = ui->kilohertzButton;
    megahertzButton = ui->megahertzButton;
    gigahertzButton = ui->gigahertzButton;
    metresButton = ui->metresButton;
    saveButton = ui->saveButton;
    cancelButton = ui->cancelButton;
    unitGroup = ui->unitGroup;

    forms::applyFormFont(this);
    forms::applyFormFont(saveButton, 16);
    forms::applyFormFont(cancelButton, 16);
    // As wide as its caption needs, so that a window manager shows it whole.
    setFixedSize(std::max(339, platform::captionWidth(windowTitle())), 122);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The buttons lie over the frame, below the line its title is drawn on in this style, one under another
    // as before; above it they take the clicks the frame would otherwise get.
    QStyleOptionGroupBox frame;
    frame.initFrom(unitFrame);
    frame.text = unitFrame->title();
    frame.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    frame.lineWidth = 1;
    const QRect contents = unitFrame->style()->subControlRect(QStyle::CC_GroupBox, &frame,
                                                              QStyle::SC_GroupBoxContents, unitFrame);
    int top = std::max(hertzButton->y(), unitFrame->y() + contents.top() + 1);
    for (QRadioButton* b : radioButtons()) {
        b->move(b->x(), top);
        top += 16;
        b->raise();
    }
    m_unitKeys = new platform::RadioKeys(unitGroup);

    connectGuarded(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

DisplayOptions::~DisplayOptions() = default;

const std::array<QString, 5>& DisplayOptions::units()
{
    static const std::array<QString, 5> list{QStringLiteral("Гц"), QStringLiteral("КГц"),
                                             QStringLiteral("МГц"), QStringLiteral("ГГц"),
                                             QStringLiteral("метры")};
    return list;
}

std::array<QRadioButton*, 5> DisplayOptions::radioButtons() const
{
    return {hertzButton, kilohertzButton, megahertzButton, gigahertzButton, metresButton};
}

void DisplayOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { showStoredUnit(); });
    // The window opens on the stored unit, so that Space there changes nothing.
    if (!event->spontaneous())
        m_unitKeys->tabStop()->setFocus(Qt::ActiveWindowFocusReason);
}

void DisplayOptions::showStoredUnit()
{
    data::Query* q = &m_query;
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

void DisplayOptions::cancel()
{
    hide();
    m_list.listWindow().activateWindow();
}

void DisplayOptions::save()
{
    hide();

    data::Query* q = &m_query;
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
    data::Query& list = m_list.list();
    const qint64 key = list.isActive() ? list.field(QStringLiteral("k")).asInteger() : 0;
    m_list.rebuildList();
    list.locate(QStringLiteral("k"), key);
    m_list.listWindow().activateWindow();
}
