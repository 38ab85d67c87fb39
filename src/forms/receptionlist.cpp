#include "receptionlist.h"

#include "forms.h"
#include "guard.h"
#include "receptions.h"
#include "scancommands.h"
#include "utf8.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using data::utf8;
using platform::connectGuarded;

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption);
    layout->addLayout(row);
    markButton->setVisible(false);
    connectGuarded(markButton, &QPushButton::clicked, this, [this] { mark(); });
    connectGuarded(removeReceptionButton, &QPushButton::clicked, this, [this] { removeChosen(); });
    setRecord(nullptr, 0);
}

void ReceptionList::setMarker(ScanCommands* marker)
{
    m_marker = marker;
    markButton->setVisible(marker != nullptr);
}

void ReceptionList::setRecord(sqlite3* db, qint64 key)
{
    m_db = db;
    m_key = key;
    reload();
}

void ReceptionList::reload()
{
    receptionsView->clear();
    const bool record = m_db && m_key > 0;
    markButton->setEnabled(record);
    if (record) {
        for (const data::Reception& r : data::receptionsOf(m_db, m_key)) {
            auto* item = new QListWidgetItem(data::receptionText(r), receptionsView);
            item->setData(Qt::UserRole, r.id);
        }
        if (receptionsView->count() > 0)
            receptionsView->setCurrentRow(0);
    }
    removeReceptionButton->setEnabled(receptionsView->count() > 0);
}

void ReceptionList::receptionAdded(qint64 key)
{
    if (m_db && key == m_key)
        reload();
}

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

void ReceptionList::removeChosen()
{
    const QListWidgetItem* item = receptionsView->currentItem();
    if (!item || !m_db)
        return;
    data::removeReception(m_db, item->data(Qt::UserRole).toLongLong());
    reload();
}
