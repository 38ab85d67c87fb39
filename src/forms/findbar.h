#pragma once

// The find line under the main list: typing moves the cursor to the next record, from the cursor on,
// whose shown text contains what was typed; Enter and «Найти далее» go on past it. What came of a find is
// said in the line itself, never in a box.

#include "recordfind.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace forms {

class FindBar : public QWidget {
    Q_OBJECT
public:
    // The find over the list as it is shown, from the record under the cursor (see data::RecordFinder).
    using Find = std::function<data::RecordFinder::Found(const QString& text, data::RecordFinder::From from)>;
    // Puts the list's cursor on the record with that key.
    using Locate = std::function<void(qint64 key)>;

    // Starts hidden. Its two commands go to `parent` too, so that their keys work while the line is hidden.
    FindBar(Find find, Locate locate, QWidget* parent = nullptr);

    // «Найти…» (Ctrl+F) and «Найти далее» (Ctrl+G), for the menu.
    QAction* findAction() const { return m_findAction; }
    QAction* findNextAction() const { return m_findNextAction; }

    // Shows the line with the focus in it and its text selected.
    void open();
    // Goes on past the cursor's record; with nothing to find, opens the line.
    void findNext();
    // Hides the line (Esc, the close button); the window then gives the focus back to the list.
    void close();

    QLineEdit* edit() const { return m_edit; }
    // What the last find said: empty, «Не найдено», or that the search went on from the list's start.
    QString status() const;

signals:
    void closed();

private:
    void run(data::RecordFinder::From from);

    Find m_find;
    Locate m_locate;
    QLineEdit* m_edit;
    QPushButton* m_nextButton;
    QToolButton* m_closeButton;
    QLabel* m_status;
    QAction* m_findAction;
    QAction* m_findNextAction;
    std::optional<qint64> m_shown; // the record the last find moved to
};

} // namespace forms
