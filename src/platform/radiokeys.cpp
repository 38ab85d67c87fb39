/*
 * Lets the arrow keys move both focus and choice round a button group, while Tab stops at a single
 * button. The filter sits on the buttons the group holds at construction, so the group must be
 * filled first. The tab stop is placed anew at each toggle and whenever one of these buttons gets
 * the focus.
 */
#include "radiokeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>

namespace platform {

RadioKeys::RadioKeys(QButtonGroup* group) : QObject(group), m_group(group)
{
    for (QAbstractButton* b : group->buttons())
        b->installEventFilter(this);
    connect(group, &QButtonGroup::buttonToggled, this, &RadioKeys::placeTabStop);
    placeTabStop();
}

QAbstractButton* RadioKeys::tabStop() const
{
    const QList<QAbstractButton*> buttons = m_group->buttons();
    for (QAbstractButton* b : buttons) {
        if (b->isChecked())
            return b;
    }
    // With nothing checked the first button is the stop, so Tab can still reach the group.
    return buttons.isEmpty() ? nullptr : buttons.first();
}

void RadioKeys::placeTabStop()
{
    // Qt keeps its own tab stop for such a group, and not always on the checked button.
    const QAbstractButton* stop = tabStop();
    for (QAbstractButton* b : m_group->buttons())
        b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RadioKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        placeTabStop();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
        step = 1;
    else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
        step = -1;
    const QList<QAbstractButton*> buttons = m_group->buttons();
    const qsizetype from = buttons.indexOf(static_cast<QAbstractButton*>(watched));
    // Arrows on the number pad carry KeypadModifier and count as plain ones; with Ctrl, Shift or
    // Alt the key passes on.
    if (step == 0 || from < 0 || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    // The next button that can take the focus, round the group.
    for (qsizetype n = 1; n < buttons.size(); ++n) {
        QAbstractButton* next = buttons[(from + step * n + buttons.size()) % buttons.size()];
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
    }
    // The arrow is consumed even when no other button could take it, so the button's own key
    // handling does not run.
    return true;
}

} // namespace platform
