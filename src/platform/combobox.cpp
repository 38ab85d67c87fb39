/*
 * Keeps the item index in step with the edited text and reports only the user's changes. A key
 * press is noted first, then the line edit's textEdited leads to userEdited, which completes or
 * deselects; a pick from the list goes to picked. Both store the index and text they leave, and
 * picked compares against these to skip a pick that changes nothing. Changes made from code block
 * the signals of both the box and its line edit.
 */
#include "combobox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace platform {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is done here, once per keystroke, so that one keystroke raises one change.
    setCompleter(nullptr);
    setMaxVisibleItems(16);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBox::userEdited);
    lineEdit()->installEventFilter(this);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ComboBox::picked);
}

int ComboBox::findPrefix(const QString& prefix) const
{
    // An empty prefix would match item 0, so userEdited does not ask with one.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void ComboBox::setItemIndex(int index)
{
    const QSignalBlocker block(this);
    const QSignalBlocker blockEdit(lineEdit());
    if (index >= 0 && index < count()) {
        setCurrentIndex(index);
        lineEdit()->setText(itemText(index));
        m_itemIndex = index;
    } else {
        // Setting index -1 clears the line edit, so the text is put back afterwards.
        const QString keep = lineEdit()->text();
        setCurrentIndex(-1);
        lineEdit()->setText(keep);
        m_itemIndex = -1;
    }
    m_lastText = lineEdit()->text();
}

void ComboBox::clearItems()
{
    const QSignalBlocker block(this);
    const QSignalBlocker blockEdit(lineEdit());
    const QString keep = lineEdit()->text();
    clear();
    lineEdit()->setText(keep);
    m_itemIndex = -1;
    m_lastText = keep;
}

void ComboBox::setText(const QString& text)
{
    const QSignalBlocker block(this);
    const QSignalBlocker blockEdit(lineEdit());
    lineEdit()->setText(text);
    m_lastText = text;
}

void ComboBox::noteKey(const QKeyEvent* event)
{
    m_deletingKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                    event->matches(QKeySequence::Cut);
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the line edit handles the key, so the flag is set by the time
    // textEdited arrives.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress)
        noteKey(static_cast<QKeyEvent*>(event));
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the box itself are passed on to its line edit.
    noteKey(event);
    QComboBox::keyPressEvent(event);
}

void ComboBox::userEdited(const QString& text)
{
    // What the key did decides, not the length: a letter typed over the selected text is typing.
    const bool deleting = m_deletingKey;
    // Cleared here so that a later edit without a key, such as a mouse paste, is not taken for a
    // deletion.
    m_deletingKey = false;
    int index = -1;
    if (!deleting && !text.isEmpty())
        index = findPrefix(text);
    if (index >= 0) {
        const QString full = itemText(index);
        const QSignalBlocker block(this);
        const QSignalBlocker blockEdit(lineEdit());
        setCurrentIndex(index);
        // With "ab" typed and the item "abcde", the selection starts at 5 with length -3, leaving
        // the cursor at 2.
        lineEdit()->setText(full);
        // The typed part stays as typed; the completed rest is selected, so typing on replaces it.
        lineEdit()->setSelection(full.size(), text.size() - full.size());
    } else {
        const QSignalBlocker block(this);
        const QSignalBlocker blockEdit(lineEdit());
        // setText moves the cursor to the end, which would disrupt typing in the middle.
        const int cursor = lineEdit()->cursorPosition();
        setCurrentIndex(index);
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(cursor);
    }
    m_itemIndex = index;
    m_lastText = lineEdit()->text();
    emit change();
}

void ComboBox::picked(int index)
{
    if (index == m_itemIndex && lineEdit()->text() == m_lastText)
        return;
    m_itemIndex = index;
    m_lastText = lineEdit()->text();
    emit change();
}

} // namespace platform
