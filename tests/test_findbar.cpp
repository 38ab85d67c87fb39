// The find line under the list, on a real list of a real log as the main window has it: typing moves the
// cursor from it on, Enter, the button and Ctrl+G go on and wrap with a word, a miss is said in the line and
// never in a box, Esc hides the line. The search runs on another thread: the letters show while it runs, and
// only the newest text's search moves the cursor.

#include "findbar.h"
#include "guitest.h"
#include "liststatement.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWaitCondition>

using namespace guitest;
using data::RecordFinder;
using forms::FindBar;

namespace {

const QString kWrapped = QStringLiteral("Поиск продолжен с начала списка");
const QString kMissed = QStringLiteral("Не найдено");

// Holds the searches for the texts it is told to, on their own thread, until let go; the rest run at once.
// Each runs to its end even when given up, as a search that ends before it looks at the request would: what
// comes of a stale one must be dropped by the find line itself.
class Gate {
public:
    void hold(const QString& text)
    {
        QMutexLocker lock(&m_mutex);
        m_held << text;
    }
    void letGo(const QString& text)
    {
        QMutexLocker lock(&m_mutex);
        m_held.remove(text);
        m_changed.wakeAll();
    }
    void letGoAll()
    {
        QMutexLocker lock(&m_mutex);
        m_held.clear();
        m_changed.wakeAll();
    }
    // The searches started and ended, by text, in order.
    QStringList started()
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }
    QStringList ended()
    {
        QMutexLocker lock(&m_mutex);
        return m_ended;
    }
    bool offTheWindowsThread()
    {
        QMutexLocker lock(&m_mutex);
        return m_offThread;
    }

    RecordFinder::Job around(RecordFinder::Job job, const QString& text)
    {
        QThread* window = QThread::currentThread();
        return [this, job, text, window](const std::atomic<bool>&) {
            {
                QMutexLocker lock(&m_mutex);
                m_started << text;
                m_offThread = m_offThread && QThread::currentThread() != window;
                while (m_held.contains(text))
                    m_changed.wait(&m_mutex);
            }
            const std::atomic<bool> runOn{false};
            const auto found = job(runOn);
            QMutexLocker lock(&m_mutex);
            m_ended << text;
            return found;
        };
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    QSet<QString> m_held;
    QStringList m_started, m_ended;
    bool m_offThread = true;
};

// The main list of a log in a window with the find line under it, wired as the main window wires it.
class Window {
public:
    explicit Window(const QString& condition = {})
    {
        connection.setConnectionString(data::connectionStringFor(QStringLiteral("log.mdb")));
        connection.open();
        const data::DisplayUnit unit = data::displayUnit(u("МГц"));
        list.setSql(data::listQueryText(unit.expression, condition));
        list.open();
        const auto find = [this, unit, condition](const QString& text, RecordFinder::From from) {
            const RecordFinder finder(connection, unit.expression, condition);
            const std::optional<qint64> current =
                list.recordCount() > 0 ? std::optional<qint64>(list.field(u("k")).asInteger()) : std::nullopt;
            return gate.around(finder.job(text, current, from), text);
        };
        bar = new FindBar(
            find, [this](qint64 key) { list.locate(u("k"), key); }, &host);
        auto* column = new QVBoxLayout(&host);
        column->addWidget(new QLineEdit(&host)); // the list's stand-in, where the focus goes back
        column->addWidget(bar);
        host.resize(600, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
    }
    ~Window()
    {
        delete bar; // gives up what still runs
        gate.letGoAll();
        QThreadPool::globalInstance()->waitForDone(); // the searches use the gate
        connection.close();
    }

    // The cursor's record once the searches have ended.
    qint64 current()
    {
        [this] { QTRY_VERIFY(!bar->isSearching()); }();
        return list.field(u("k")).asInteger();
    }
    QString status()
    {
        [this] { QTRY_VERIFY(!bar->isSearching()); }();
        return bar->status();
    }
    void put(qint64 key) { QVERIFY(list.locate(u("k"), key)); }

    Gate gate;
    data::Connection connection;
    data::Query list{&connection};
    QWidget host;
    FindBar* bar = nullptr;
};

} // namespace

class TestFindBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }
    void init()
    {
        m_folder = std::make_unique<Folder>();
        m_boxes = std::make_unique<Boxes>();
        Log log(m_folder->log());
        // In the list's order (by frequency): 1 Москва, 2 Тверь, 3 Москва, 4 Рязань (МЧС).
        m_keys[3] = log.observation(7100000, u("Москва"), u("радио"));
        m_keys[1] = log.observation(3500000, u("Москва"), u("маяк"));
        m_keys[4] = log.observation(14200000, u("Рязань"), u("МЧС России"));
        m_keys[2] = log.observation(5000000, u("Тверь"), u("маяк"));
    }
    void cleanup()
    {
        QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->shown.value(0).text));
        m_boxes.reset();
        m_folder.reset();
    }

    void typingMovesFromTheCursorOn();
    void goingOnWraps_data();
    void goingOnWraps();
    void aMissIsSaidInTheLine();
    void keysOpenAndClose();
    void aFailedFindGoesToTheErrorBox_data();
    void aFailedFindGoesToTheErrorBox();
    void aStaleSearchIsDropped_data();
    void aStaleSearchIsDropped();
    void goingOnWhileTheSearchRuns();
    void aSearchGivenUpMovesNothing();

private:
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<Boxes> m_boxes;
    qint64 m_keys[5] = {};
};

void TestFindBar::typingMovesFromTheCursorOn()
{
    Window w;
    w.put(m_keys[2]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar->isVisible());
    QVERIFY(w.bar->edit()->hasFocus());
    // From the cursor on: the Москва after Тверь, not the first one of the list; Cyrillic in any case.
    typeText(w.bar->edit(), u("мос"));
    QCOMPARE(w.current(), m_keys[3]);
    QCOMPARE(w.status(), QString());
    // More letters that the record under the cursor still has keep it there.
    typeText(w.bar->edit(), u("КВА"));
    QCOMPARE(w.current(), m_keys[3]);
    // The owner's column; going past the end of the list on typing says so as well.
    typeInto(w.bar->edit(), u("маяк"));
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.status(), kWrapped);
    // The frequency as the grid shows it, with the decimal comma.
    typeInto(w.bar->edit(), u("14,2"));
    QCOMPARE(w.current(), m_keys[4]);
    QCOMPARE(w.status(), QString());
}

void TestFindBar::goingOnWraps_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter in the line") << u("enter");
    QTest::newRow("the button, by the mouse") << u("button");
    QTest::newRow("Ctrl+G") << u("ctrl+g");
}

void TestFindBar::goingOnWraps()
{
    QFETCH(QString, how);
    Window w;
    w.put(m_keys[1]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    typeText(w.bar->edit(), u("маяк"));
    QCOMPARE(w.current(), m_keys[1]);
    const auto goOn = [&] {
        if (how == u("enter"))
            QTest::keyClick(w.bar->edit(), Qt::Key_Return);
        else if (how == u("button"))
            QTest::mouseClick(w.bar->findChild<QPushButton*>(u("findNextButton")), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    };
    goOn();
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.status(), QString());
    goOn();
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.status(), kWrapped);
    goOn();
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.status(), QString());
}

void TestFindBar::aMissIsSaidInTheLine()
{
    Window w;
    w.put(m_keys[2]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    typeText(w.bar->edit(), u("Владивосток"));
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.status(), kMissed);
    QTest::keyClick(w.bar->edit(), Qt::Key_Return);
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.status(), kMissed);
    // Back to a text that is there: the word goes.
    typeInto(w.bar->edit(), u("рязань"));
    QCOMPARE(w.current(), m_keys[4]);
    QCOMPARE(w.status(), QString());
    // No box at all (checked after every test).
}

void TestFindBar::keysOpenAndClose()
{
    Window w;
    auto* list = w.host.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(list && list != w.bar->edit());
    list->setFocus();
    QVERIFY(!w.bar->isVisible());
    // Ctrl+G with nothing typed yet opens the line instead of finding.
    QTest::keyClick(list, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w.bar->isVisible());
    QVERIFY(w.bar->edit()->hasFocus());
    typeText(w.bar->edit(), u("тверь"));
    QCOMPARE(w.current(), m_keys[2]);

    QSignalSpy closed(w.bar, &FindBar::closed);
    QTest::keyClick(w.bar->edit(), Qt::Key_Escape);
    QVERIFY(!w.bar->isVisible());
    QCOMPARE(closed.size(), 1);

    // Opened again, the text is there and selected, so typing replaces it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar->isVisible());
    QCOMPARE(w.bar->edit()->selectedText(), u("тверь"));
    // Ctrl+G from the list, with the line hidden, goes on with the text there.
    QTest::mouseClick(w.bar->findChild<QToolButton*>(u("findCloseButton")), Qt::LeftButton);
    QVERIFY(!w.bar->isVisible());
    QCOMPARE(closed.size(), 2);
    w.put(m_keys[1]);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w.bar->isVisible());
    QCOMPARE(w.current(), m_keys[2]);
    // The menu items carry the keys they answer to.
    QCOMPARE(w.bar->findAction()->shortcut(), QKeySequence(u("Ctrl+F")));
    QCOMPARE(w.bar->findNextAction()->shortcut(), QKeySequence(u("Ctrl+G")));
}

void TestFindBar::aFailedFindGoesToTheErrorBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the log closed under the window") << u("closed"); // said on the window's thread
    QTest::newRow("the file gone from its folder") << u("moved");    // said by the search's own thread
}

void TestFindBar::aFailedFindGoesToTheErrorBox()
{
    QFETCH(QString, how);
    Window w;
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    if (how == u("closed"))
        w.connection.close();
    else
        QVERIFY(QFile::rename(u("log.mdb"), u("elsewhere.mdb")));
    typeText(w.bar->edit(), u("м"));
    // The handler's guard: one box with the message, the line still open and silent.
    QTRY_COMPARE(m_boxes->errors().size(), 1);
    QVERIFY(!w.bar->isSearching());
    QVERIFY(w.bar->isVisible());
    QCOMPARE(w.status(), QString());
    m_boxes->clear();
}

// A search held on its thread while newer text is typed: the letters are in the line at once, the newest
// text's record is reached, and the held search, let go after it, moves nothing.
void TestFindBar::aStaleSearchIsDropped_data()
{
    QTest::addColumn<QString>("first");  // typed, its search held
    QTest::addColumn<QString>("how");    // what then starts a newer search
    QTest::addColumn<QString>("newer");  // typed next
    QTest::addColumn<int>("reached");    // the record the newer text reaches
    QTest::addColumn<QString>("status"); // what the line then says
    // From record 1: «р» alone would reach 2 (Тверь), «ря» reaches 4 (Рязань).
    QTest::newRow("a letter more") << u("р") << u("type") << u("я") << 4 << QString();
    // The held «москва» going on from 1 would reach 3; the line emptied and «тверь» typed reaches 2.
    QTest::newRow("going on, then new text") << u("москва") << u("button") << u("тверь") << 2 << QString();
    QTest::newRow("going on, then a miss") << u("москва") << u("enter") << u("ладога") << 1 << kMissed;
}

void TestFindBar::aStaleSearchIsDropped()
{
    QFETCH(QString, first);
    QFETCH(QString, how);
    QFETCH(QString, newer);
    QFETCH(int, reached);
    QFETCH(QString, status);
    Window w;
    w.put(m_keys[1]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* edit = w.bar->edit();
    if (how != u("type")) {
        typeText(edit, first);
        QCOMPARE(w.current(), m_keys[1]);
    }
    w.gate.hold(first);
    if (how == u("type"))
        typeText(edit, first);
    else if (how == u("button"))
        QTest::mouseClick(w.bar->findChild<QPushButton*>(u("findNextButton")), Qt::LeftButton);
    else
        QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(w.gate.started().size(), qsizetype(first.size() + (how == u("type") ? 0 : 1)));
    QVERIFY(w.bar->isSearching());
    // The window's thread is free: the letters reach the line while the search is held.
    if (how == u("type")) {
        typeText(edit, newer);
        QCOMPARE(edit->text(), first + newer);
    } else {
        typeInto(edit, newer);
        QCOMPARE(edit->text(), newer);
    }
    QCOMPARE(w.current(), m_keys[reached]);
    QCOMPARE(w.status(), status);
    // The stale search ends now, and what it found is never shown.
    w.gate.letGo(first);
    // Its end, with what it reports to the line, then the window's events that brings.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(w.gate.ended().count(first), w.gate.started().count(first));
    QCoreApplication::processEvents();
    QCOMPARE(w.current(), m_keys[reached]);
    QCOMPARE(w.status(), status);
    QVERIFY(w.gate.offTheWindowsThread());
    QCOMPARE(m_boxes->errors().size(), 0);
}

// «Найти далее» while the search for the same text still runs goes on from where that search lands, once a
// press: from record 3, «маяк» lands on 1 (wrapping), the first press goes on to 2 and the second wraps to 1.
void TestFindBar::goingOnWhileTheSearchRuns()
{
    Window w;
    w.put(m_keys[3]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* edit = w.bar->edit();
    w.gate.hold(u("маяк"));
    typeText(edit, u("маяк"));
    QTRY_VERIFY(w.gate.started().contains(u("маяк")));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(w.bar->isSearching());
    QCOMPARE(w.gate.started().count(u("маяк")), 1); // the press waits for the search under way
    w.gate.letGo(u("маяк"));
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.status(), QString());
    QCOMPARE(w.gate.started().count(u("маяк")), 2);

    w.gate.hold(u("маяк"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(w.gate.started().count(u("маяк")), 3);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Return);
    w.gate.letGo(u("маяк"));
    // From 2: on to 1 (wrapping), then 2, then 1 again.
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.status(), kWrapped);
    QCOMPARE(w.gate.started().count(u("маяк")), 5);
}

// The window gives up the search when its list changes (another filter, another log): what it finds then
// moves nothing and says nothing.
void TestFindBar::aSearchGivenUpMovesNothing()
{
    Window w;
    w.put(m_keys[1]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    typeText(w.bar->edit(), u("Влад"));
    QCOMPARE(w.status(), kMissed);
    w.gate.hold(u("рязань"));
    typeInto(w.bar->edit(), u("рязань"));
    QTRY_VERIFY(w.gate.started().contains(u("рязань")));
    w.bar->stopSearch();
    QVERIFY(!w.bar->isSearching());
    w.gate.letGo(u("рязань"));
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(w.gate.ended().count(u("рязань")), 1);
    QCoreApplication::processEvents();
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.status(), QString()); // emptied by the line's emptying, not by the search given up
    QCOMPARE(w.bar->edit()->text(), u("рязань"));
}

QTEST_MAIN(TestFindBar)
#include "test_findbar.moc"
