#pragma once

// «Клавиши»: every key of every window in one read-only list, grouped by window.

#include <QDialog>

class QTreeWidget;

namespace forms {

class KeysHelp : public QDialog {
    Q_OBJECT
public:
    explicit KeysHelp(QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }

private:
    QTreeWidget* m_list;
};

} // namespace forms
