/*
 * Typing or a step onward takes a job from m_find, runs it on a pool thread and gets its outcome
 * back through a QFutureWatcher. run() starts a search, finished() takes the outcome, and reach()
 * moves the list through m_locate and sets the message. One search is current at a time, since
 * run() first gives up the previous one. The search's state is kept in members used on the
 * window's thread; the pool thread shares only the stop flag.
 */
#include "findbar.h"

#include "forms.h"
#include "guard.h"

#include <QAction>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace forms {

using From = data::RecordFinder::From;

FindBar::FindBar(Find find, Locate locate, QWidget* parent)
    : QWidget(parent), m_find(std::move(find)), m_locate(std::move(locate)), m_edit(new QLineEdit(this)),
      m_nextButton(new QPushButton(QStringLiteral("Найти далее"), this)),
      m_closeButton(new QToolButton(this)), m_status(new QLabel(this)),
      m_findAction(new QAction(QStringLiteral("&Найти…"), this)),
      m_findNextAction(new QAction(QStringLiteral("Найти да&лее"), this))
{
    setObjectName(QStringLiteral("findBar"));
    applyFormFont(this);
    auto* caption = new QLabel(QStringLiteral("Найти:"), this);
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setPlaceholderText(QStringLiteral("текст в любом столбце"));
    m_edit->setClearButtonEnabled(true);
    m_nextButton->setObjectName(QStringLiteral("findNextButton"));
    // In a QDialog an auto-default button is clicked by Enter too, which would add a second step
    // to the one from returnPressed.
    m_nextButton->setAutoDefault(false);
    m_nextButton->setToolTip(QStringLiteral("Следующая запись с этим текстом (Enter, Ctrl+G)"));
    m_closeButton->setObjectName(QStringLiteral("findCloseButton"));
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setToolTip(QStringLiteral("Закрыть строку поиска (Esc)"));
    m_closeButton->setAutoRaise(true);
    m_status->setObjectName(QStringLiteral("findStatus"));

    // The line's box holds its placeholder whole, with room for the clear button, and the message under the
    // line has a row of its own, so that neither takes room from the other when it shows.
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(m_edit->placeholderText()) +
                            2 * m_edit->sizeHint().height());
    m_status->setMinimumHeight(m_status->fontMetrics().height());
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(6, 2, 0, 2);
    lines->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(m_edit, 1);
    row->addWidget(m_nextButton);
    row->addWidget(m_closeButton);
    lines->addLayout(row);
    lines->addWidget(m_status);

    m_findAction->setObjectName(QStringLiteral("findAction"));
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNextAction->setObjectName(QStringLiteral("findNextAction"));
    m_findNextAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    if (parent)
        parent->addActions({m_findAction, m_findNextAction});
    // The line's own Esc, whatever of it has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);

    using platform::connectGuarded;
    connectGuarded(m_findAction, &QAction::triggered, this, [this] { open(); });
    connectGuarded(m_findNextAction, &QAction::triggered, this, [this] { findNext(); });
    // Unlike textChanged, textEdited stays silent on setText(), so text set from code starts no
    // search.
    connectGuarded(m_edit, &QLineEdit::textEdited, this, [this] { run(From::Current); });
    connectGuarded(m_edit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connectGuarded(m_nextButton, &QPushButton::clicked, this, [this] { findNext(); });
    connectGuarded(m_closeButton, &QToolButton::clicked, this, [this] { close(); });
    connectGuarded(escape, &QShortcut::activated, this, [this] { close(); });
    hide();
}

FindBar::~FindBar()
{
    // Does not wait for the pool thread: its lambda holds its own copies of the job and the flag,
    // not the bar.
    stopSearch();
}

void FindBar::open()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::findNext()
{
    if (m_edit->text().isEmpty()) {
        open();
        return;
    }
    show();
    // The search for this text still running lands first; going on starts from there.
    if (m_watcher && m_searched == m_edit->text()) {
        // Three presses during a search make this 3: once it lands, finished() runs three more
        // searches, one after another, each from the record just reached.
        ++m_goOn;
        return;
    }
    run(From::AfterCurrent);
}

void FindBar::close()
{
    stopSearch();
    hide();
    m_status->clear();
    m_shown.reset();
    emit closed();
}

QString FindBar::status() const
{
    return m_status->text();
}

void FindBar::run(From from)
{
    stopSearch();
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        m_status->clear();
        return;
    }
    // m_find may throw, so it is called before any member describes the new search; the bar then
    // stays idle.
    const data::RecordFinder::Job job = m_find(text, from);
    // A fresh flag for each search: a job given up earlier may still be running and must keep
    // seeing its own flag raised.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    m_searched = text;
    m_watcher = new QFutureWatcher<Outcome>(this);
    platform::connectGuarded(m_watcher, &QFutureWatcher<Outcome>::finished, this,
                             [this, from] { finished(from); });
    // Set after finished() is connected, so that a job that ends at once is still reported.
    m_watcher->setFuture(QtConcurrent::run([job, stop]() -> Outcome {
        try {
            return {job(*stop), nullptr};
        } catch (...) {
            // Carried back as a value, for finished() to rethrow on the window's thread.
            return {std::nullopt, std::current_exception()};
        }
    }));
}

// The search under way is given up: it stops soon on its own thread, and what it finds is never shown.
void FindBar::stopSearch()
{
    if (!m_watcher)
        return;
    m_stop->store(true);
    delete m_watcher; // its finished() never comes
    m_watcher = nullptr;
    m_stop.reset();
    m_goOn = 0;
}

void FindBar::finished(From from)
{
    const Outcome outcome = m_watcher->result();
    m_watcher->deleteLater();
    // Cleared before the rethrow and before reach(), so a failure in either leaves no search
    // marked as running.
    m_watcher = nullptr;
    m_stop.reset();
    const int goOn = std::exchange(m_goOn, 0);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.found)
        return;
    reach(*outcome.found, from);
    if (goOn > 0 && outcome.found->key) {
        run(From::AfterCurrent);
        // Set only once the next search has started: if m_find throws in run(), no steps are left
        // waiting.
        m_goOn = goOn - 1;
    }
}

// A message outlives typing that stays on the same record. If a wrapped search landed on key 42
// and one more letter still finds 42 without wrapping, the note about the wrap remains; a step
// onward or another key clears it.
void FindBar::reach(const data::RecordFinder::Found& found, From from)
{
    if (!found.key) {
        m_status->setText(QStringLiteral("Не найдено"));
        // With no record remembered, the next hit cannot count as staying, so it replaces or
        // clears this message.
        m_shown.reset();
        return;
    }
    // Typing on while the record found still has the text keeps the word said of it.
    const bool stays = from == From::Current && found.key == m_shown && !found.wrapped;
    m_locate(*found.key);
    m_shown = found.key;
    if (found.wrapped)
        m_status->setText(QStringLiteral("Поиск продолжен с начала списка"));
    else if (!stays)
        m_status->clear();
}

} // namespace forms
