/*
 * Shows the receptions stored for one record of the log and lets the user mark a new one, reword
 * the chosen one or delete it. The record is a database handle and a key kept by setRecord. Saving
 * and deleting write to the database first and then read the whole list again through
 * reloadChoosing, so the rows show what is stored. Each row carries its reception's id and words,
 * which lets a change of row fill the boxes without a query. Marking goes through a ScanCommands
 * object, whose callback asks for the reload.
 */
#include "receptionlist.h"

#include "forms.h"
#include "guard.h"
#include "receptions.h"
#include "scancommands.h"
#include "utf8.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

using data::utf8;
using platform::connectGuarded;

namespace {

// Where a list item keeps its reception's own words, beside its id (Qt::UserRole).
constexpr int kReport = Qt::UserRole + 1;
constexpr int kPlace = Qt::UserRole + 2;
constexpr int kNote = Qt::UserRole + 3;

} // namespace

// Qt::Tool makes this a window of its own even though it has a parent. The closing
// setRecord(nullptr, 0) runs a reload that touches the list, the boxes and the buttons, so it must
// stay after their creation.
ReceptionList::ReceptionList(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(utf8("Приёмы"));
    auto* caption = new QLabel(utf8("Приёмы (последний — сверху):"), this);
    receptionsView = new QListWidget(this);
    receptionsView->setObjectName(QStringLiteral("receptionsView"));
    caption->setBuddy(receptionsView);
    markButton = new QPushButton(utf8("Отметить приём"), this);
    markButton->setObjectName(QStringLiteral("listMarkButton"));
    markButton->setToolTip(utf8("Приём сейчас: частота, модуляция и уровень сигнала — с приёмника"));
    markButton->setAutoDefault(false);
    removeReceptionButton = new QPushButton(utf8("Удалить приём"), this);
    removeReceptionButton->setObjectName(QStringLiteral("removeReceptionButton"));
    removeReceptionButton->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(markButton);
    buttons->addWidget(removeReceptionButton);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(receptionsView, 1);
    row->addLayout(buttons);

    // The chosen reception's own words; a report takes only the digits 1 to 5, its length is checked on
    // saving (three or five).
    reportBox = new QLineEdit(this);
    reportBox->setObjectName(QStringLiteral("reportBox"));
    reportBox->setMaxLength(5);
    // QLineEdit emits returnPressed only for text its validator accepts. The pattern takes 0 to 5
    // digits, so Enter on an unfinished "12" still reaches saveChosen, which can then say what is
    // wrong.
    reportBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-5]{0,5}")), reportBox));
    reportBox->setToolTip(utf8("SINPO — пять цифр от 1 до 5, SIO — три; пусто — без оценки"));
    placeBox = new QLineEdit(this);
    placeBox->setObjectName(QStringLiteral("placeBox"));
    noteBox = new QLineEdit(this);
    noteBox->setObjectName(QStringLiteral("noteBox"));
    saveReceptionButton = new QPushButton(utf8("Сохранить приём"), this);
    saveReceptionButton->setObjectName(QStringLiteral("saveReceptionButton"));
    saveReceptionButton->setAutoDefault(false);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("receptionMessage"));
    messageLabel->setWordWrap(true);
    auto* fields = new QFormLayout;
    fields->addRow(utf8("&Оценка (SINPO/SIO):"), reportBox);
    fields->addRow(utf8("Мес&то:"), placeBox);
    fields->addRow(utf8("&Заметка:"), noteBox);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(messageLabel, 1);
    saveRow->addWidget(saveReceptionButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption);
    layout->addLayout(row, 1);
    layout->addLayout(fields);
    layout->addLayout(saveRow);
    markButton->setVisible(false);
    connectGuarded(markButton, &QPushButton::clicked, this, [this] { mark(); });
    connectGuarded(removeReceptionButton, &QPushButton::clicked, this, [this] { removeChosen(); });
    connectGuarded(saveReceptionButton, &QPushButton::clicked, this, [this] { saveChosen(); });
    for (QLineEdit* box : {reportBox, placeBox, noteBox})
        connectGuarded(box, &QLineEdit::returnPressed, this, [this] { saveChosen(); });
    connect(receptionsView, &QListWidget::currentRowChanged, this, [this] { showChosen(); });
    setRecord(nullptr, 0);
}

void ReceptionList::setMarker(ScanCommands* marker)
{
    m_marker = marker;
    markButton->setVisible(marker != nullptr);
}

// The handle is borrowed and never closed here. Whoever closes the log must first pass nullptr, as
// the editor does when it hides.
void ReceptionList::setRecord(sqlite3* db, qint64 key)
{
    m_db = db;
    m_key = key;
    reload();
}

void ReceptionList::reload()
{
    reloadChoosing(0);
}

// An id that is not in the list, 0 included, leaves the choice on row 0.
void ReceptionList::reloadChoosing(qint64 id)
{
    // Clearing and refilling would emit currentRowChanged and run showChosen on a half-built list;
    // with the signals held back, it is called once at the end instead.
    const QSignalBlocker quiet(receptionsView);
    receptionsView->clear();
    const bool record = m_db && m_key > 0;
    markButton->setEnabled(record);
    int chosen = 0;
    if (record) {
        for (const data::Reception& r : data::receptionsOf(m_db, m_key)) {
            // The count before the item is added is the row it will get: with ids 9, 7, 4 and id 7
            // wanted, one item is there already, so row 1 is chosen.
            if (r.id == id)
                chosen = receptionsView->count();
            // Constructed with the view as its parent, the item appends itself and belongs to the
            // list; clear() deletes it.
            auto* item = new QListWidgetItem(data::receptionText(r), receptionsView);
            item->setData(Qt::UserRole, r.id);
            item->setData(kReport, r.report);
            item->setData(kPlace, r.place);
            item->setData(kNote, r.note);
        }
        if (receptionsView->count() > 0)
            receptionsView->setCurrentRow(chosen);
    }
    removeReceptionButton->setEnabled(receptionsView->count() > 0);
    showChosen();
}

qint64 ReceptionList::chosenId() const
{
    const QListWidgetItem* item = receptionsView->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// Replaces whatever the boxes hold, words typed but not saved included. With no row chosen they
// are emptied and disabled together with the save button.
void ReceptionList::showChosen()
{
    const QListWidgetItem* item = receptionsView->currentItem();
    const auto text = [item](int role) { return item ? item->data(role).toString() : QString(); };
    reportBox->setText(text(kReport));
    placeBox->setText(text(kPlace));
    noteBox->setText(text(kNote));
    for (QWidget* w : std::initializer_list<QWidget*>{reportBox, placeBox, noteBox, saveReceptionButton})
        w->setEnabled(item != nullptr);
    messageLabel->clear();
}

// A refused report writes nothing and leaves all three boxes as typed, since the return comes
// before the reload.
void ReceptionList::saveChosen()
{
    const qint64 id = chosenId();
    if (!m_db || id == 0)
        return;
    const QString report = reportBox->text();
    if (!data::isReport(report)) {
        messageLabel->setText(
            utf8("«%1» — не оценка приёма: SINPO — пять цифр от 1 до 5, SIO — три").arg(report));
        reportBox->setFocus();
        return;
    }
    data::updateReception(m_db, id, report, placeBox->text().trimmed(), noteBox->text().trimmed());
    // The reload deletes the old items, so the row is found again by the id taken at the start.
    reloadChoosing(id);
}

void ReceptionList::receptionAdded(qint64 key)
{
    if (m_db && key == m_key)
        reload();
}

// The callback may run after the window has moved to another record or is gone, so it carries the
// handle and key it was asked for. The handle is just compared there, not used.
void ReceptionList::mark()
{
    if (!m_marker || !m_db || m_key <= 0)
        return;
    const sqlite3* db = m_db;
    const qint64 key = m_key;
    QPointer<ReceptionList> self(this);
    m_marker->markReception(key, this, [self, db, key] {
        // Shown when the editor still shows that record.
        if (self && self->m_db == db && self->m_key == key)
            self->reload();
    });
}

// Deletes at once, without asking. The choice then returns to the top row, not to a neighbour:
// after 7 goes from 9, 7, 4, it is 9 that is chosen.
void ReceptionList::removeChosen()
{
    const QListWidgetItem* item = receptionsView->currentItem();
    if (!item || !m_db)
        return;
    data::removeReception(m_db, item->data(Qt::UserRole).toLongLong());
    reload();
}
