// The find line under the list, on a real list of a real log as the main window has it: typing moves the
// cursor from it on, Enter, the button and Ctrl+G go on and wrap with a word, a miss is said in the line and
// never in a box, Esc hides the line.

#include "findbar.h"
#include "guitest.h"
#include "liststatement.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace guitest;
using data::RecordFinder;
using forms::FindBar;

namespace {

const QString kWrapped = QStringLiteral("Поиск продолжен с начала списка");
const QString kMissed = QStringLiteral("Не найдено");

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
            return finder.find(text, current, from);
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
    ~Window() { connection.close(); }

    qint64 current() { return list.field(u("k")).asInteger(); }
    void put(qint64 key) { QVERIFY(list.locate(u("k"), key)); }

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
    void aFailedFindGoesToTheErrorBox();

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
    QCOMPARE(w.bar->status(), QString());
    // More letters that the record under the cursor still has keep it there.
    typeText(w.bar->edit(), u("КВА"));
    QCOMPARE(w.current(), m_keys[3]);
    // The owner's column; going past the end of the list on typing says so as well.
    typeInto(w.bar->edit(), u("маяк"));
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.bar->status(), kWrapped);
    // The frequency as the grid shows it, with the decimal comma.
    typeInto(w.bar->edit(), u("14,2"));
    QCOMPARE(w.current(), m_keys[4]);
    QCOMPARE(w.bar->status(), QString());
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
    QCOMPARE(w.bar->status(), QString());
    goOn();
    QCOMPARE(w.current(), m_keys[1]);
    QCOMPARE(w.bar->status(), kWrapped);
    goOn();
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.bar->status(), QString());
}

void TestFindBar::aMissIsSaidInTheLine()
{
    Window w;
    w.put(m_keys[2]);
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    typeText(w.bar->edit(), u("Владивосток"));
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.bar->status(), kMissed);
    QTest::keyClick(w.bar->edit(), Qt::Key_Return);
    QCOMPARE(w.current(), m_keys[2]);
    QCOMPARE(w.bar->status(), kMissed);
    // Back to a text that is there: the word goes.
    typeInto(w.bar->edit(), u("рязань"));
    QCOMPARE(w.current(), m_keys[4]);
    QCOMPARE(w.bar->status(), QString());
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

void TestFindBar::aFailedFindGoesToTheErrorBox()
{
    Window w;
    QTest::keyClick(&w.host, Qt::Key_F, Qt::ControlModifier);
    w.connection.close(); // the log gone from under the window
    typeText(w.bar->edit(), u("м"));
    // The handler's guard: one box with the message, the line still open and silent.
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(w.bar->isVisible());
    QCOMPARE(w.bar->status(), QString());
    m_boxes->clear();
}

QTEST_MAIN(TestFindBar)
#include "test_findbar.moc"
