/*
 * Builds the whole window in its constructor: one pass over keyTable() turns the flat rows into a
 * two-level tree, and nothing refreshes it later.
 */
#include "keyshelp.h"

#include "forms.h"
#include "keys.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace forms {

KeysHelp::KeysHelp(QWidget* parent) : QDialog(parent), m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("keysHelp"));
    setWindowTitle(QStringLiteral("Клавиши"));
    applyFormFont(this);
    m_list->setObjectName(QStringLiteral("keyList"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Клавиши"), QStringLiteral("Действие")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setRootIsDecorated(false);
    m_list->setWordWrap(true);
    QTreeWidgetItem* group = nullptr;
    for (const KeyEntry& e : keyTable()) {
        // Only the latest group is compared, so a window's rows must be adjacent in the table.
        if (!group || group->text(0) != e.window) {
            group = new QTreeWidgetItem(m_list, {e.window.toString()});
            // Works only on an item already in a tree, which passing m_list to its constructor
            // ensures.
            group->setFirstColumnSpanned(true);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            // Without the selectable flag, the selection can rest only on key rows.
            group->setFlags(Qt::ItemIsEnabled);
        }
        auto* row = new QTreeWidgetItem(group, {e.keys.toString(), e.action.toString()});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setToolTip(1, e.action.toString()); // whole, should a narrow window cut it
    }
    // Done after filling, as it opens existing items; the groups have no arrows to open them by.
    m_list->expandAll();
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so it ends the dialog just as Esc does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addWidget(buttons);
    resize(820, 560);
    // The arrow keys then move through the list at once.
    m_list->setFocus();
}

} // namespace forms
