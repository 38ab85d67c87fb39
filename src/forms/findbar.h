#pragma once

// The find line under the main list: typing moves the cursor to the next record, from the cursor on,
// whose shown text contains what was typed; Enter and «Найти далее» go on past it. What came of a find is
// said in the line itself, never in a box. The search runs off the window's thread, so the letters show as
// they are typed; the newest text wins, and a search still running for an older one is given up.

#include "recordfind.h"

#include <QWidget>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace forms {

class FindBar : public QWidget {
    Q_OBJECT
public:
    // The find over the list as it is shown, from the record under the cursor, as a job for another thread
    // (see data::RecordFinder::job()). Called on the window's thread; it may throw.
    using Find = std::function<data::RecordFinder::Job(const QString& text, data::RecordFinder::From from)>;
    // Puts the list's cursor on the record with that key.
    using Locate = std::function<void(qint64 key)>;

    // Starts hidden. Its two commands go to `parent` too, so that their keys work while the line is hidden.
    FindBar(Find find, Locate locate, QWidget* parent = nullptr);
    ~FindBar() override;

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
    // Whether a search is under way (its record not reached yet).
    bool isSearching() const { return m_watcher != nullptr; }
    // Gives up the search under way, for a list that is gone or now another: what it finds is not shown.
    void stopSearch();

signals:
    void closed();

private:
    struct Outcome {
        std::optional<data::RecordFinder::Found> found; // none: given up
        std::exception_ptr error;
    };
    void run(data::RecordFinder::From from);
    void finished(data::RecordFinder::From from);
    void reach(const data::RecordFinder::Found& found, data::RecordFinder::From from);

    Find m_find;
    Locate m_locate;
    QLineEdit* m_edit;
    QPushButton* m_nextButton;
    QToolButton* m_closeButton;
    QLabel* m_status;
    QAction* m_findAction;
    QAction* m_findNextAction;
    std::optional<qint64> m_shown;                // the record the last find moved to
    QFutureWatcher<Outcome>* m_watcher = nullptr; // the search under way
    std::shared_ptr<std::atomic<bool>> m_stop;    // asks it to give up
    QString m_searched;                           // its text
    int m_goOn = 0; // «Найти далее» asked while it ran for the same text: goes on from where it lands
};

} // namespace forms
