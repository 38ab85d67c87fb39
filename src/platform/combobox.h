#pragma once

#include <QComboBox>

namespace platform {

// An editable drop-down that keeps an item index of its own, as list pickers on the old platform did:
// typing the beginning of an item's text completes it in place and selects that item; deleting
// characters (Backspace, Delete, cut) leaves no item selected, even when the text left equals one; text
// that begins no item leaves none selected. Setting the index from code raises no change.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);
    // Removes the items and keeps the text shown.
    void clearItems();
    // Sets the text from code: no change event.
    void setText(const QString& text);
    QString text() const { return currentText(); }

signals:
    // The user changed the text or picked an item.
    void change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void noteKey(const QKeyEvent* event);
    void userEdited(const QString& text);
    void picked(int index);
    int findPrefix(const QString& prefix) const;

    int m_itemIndex = -1;
    QString m_lastText;
    bool m_deletingKey = false; // the key being handled removes text
};

} // namespace platform
