// The filter editor: its layout, moving, adding and deleting filters, names and conditions edited in
// place, saving, cancelling and closing, and the warning about a condition the engine refuses.

#include "dbedit.h"
#include "guitest.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

using namespace guitest;
using platform::MessageBox;

// The data columns of moves_data() and add_data() hold this list type. addColumn() and QFETCH pass
// values as metatypes, so the type has to be known to Qt's metatype system.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// Every statement the connection runs: as its text was prepared, and with the values bound to it.
struct Statements {
    // The two lists grow in step: entry i of both comes from the same statement. This one keeps
    // the placeholders, such as npp+(:p), while withValues holds the same text as npp+(100000).
    QStringList texts;
    QStringList withValues;
    void clear()
    {
        texts.clear();
        withValues.clear();
    }
};

// Callback for sqlite3_trace_v2() with SQLITE_TRACE_STMT, where the third argument is the prepared
// statement and the fourth its unexpanded SQL text. The context is the Statements address given at
// registration, so that object must stay alive as long as the connection is traced.
int traceStatement(unsigned, void* context, void* stmt, void* sql)
{
    auto* statements = static_cast<Statements*>(context);
    statements->texts.append(QString::fromUtf8(static_cast<const char*>(sql)));
    // SQLite allocates this string and the caller must release it with sqlite3_free(), not free()
    // or delete. If memory runs out it is null. fromUtf8() then yields a null QString and the
    // release does nothing, so the two lists still keep equal length.
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    statements->withValues.append(QString::fromUtf8(expanded));
    sqlite3_free(expanded);
    return 0;
}

// Picks statements by an exact, case-sensitive prefix and keeps their order. Tests use it to
// compare the updates of a move without pinning down the reads and transaction statements around
// them.
QStringList onlyStartingWith(const QStringList& statements, const QString& prefix)
{
    QStringList list;
    for (const QString& s : statements) {
        if (s.startsWith(prefix))
            list << s;
    }
    return list;
}

} // namespace

// Tests drive the real editor and main window with mouse and keys, then compare three views: the
// editor's data set and widgets, the table as m_log reads it, and the SQL traced on the main
// window's connection. Qt Test runs the private slots in the order they are declared, with init()
// and cleanup() around each data row.
class TestFilters : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        WindowSuite::init();
        // A connection of the test's own to the same log file, apart from the main window's. What
        // it reads is what was really written, so it can tell a saved change from one still
        // pending in the editor.
        m_log = std::make_unique<Log>(m_folder->log());
        // One TestFilters object serves all the tests, so traces left by the previous one have to
        // be dropped here.
        m_statements.clear();
    }
    void cleanup()
    {
        hideAll();
        // A warning still on its way must not reach the next test.
        QCoreApplication::sendPostedEvents();
        // The test's own connection is closed before the base class cleans up, so no Log object
        // outlives the test's set-up.
        m_log.reset();
        WindowSuite::cleanup();
    }

    void conditionHint();
    void layoutAndFirstShow_data();
    void layoutAndFirstShow();
    void moves_data();
    void moves();
    void failedMoveLeavesOrder();
    void moveWithoutNumber();
    void add_data();
    void add();
    void typedNamePostedByMove_data();
    void typedNamePostedByMove();
    void cancelRestoresCondition();
    void conditionKeepsItsText_data();
    void conditionKeepsItsText();
    void closeThenShowDropsChange();
    void saveRebuildsChooser_data();
    void saveRebuildsChooser();
    void deletion_data();
    void deletion();
    void deleteOnEmptyList();
    void deleteAnsweredByEnter();
    void enterOnSave();
    void badCondition_data();
    void badCondition();
    void showWithoutConnection();

private:
    // Order numbers 1 to 3 match the grid rows, so clickRow(1) lands on B, number 2. The three
    // conditions differ on purpose: none at all, a plain comparison, and a pattern with the *
    // wildcard.
    void threeFilters()
    {
        m_log->filter(1, u("A"), QString());
        m_log->filter(2, u("B"), u("mode='FM'"));
        m_log->filter(3, u("C"), u("qth like 'моск*'"));
    }

    // The main window shown (connection open), its statements traced from here on, then the editor
    // opened from the main window's menu.
    void openEditor()
    {
        mainWindow()->show();
        // Tracing needs a live sqlite3 handle, and the connection is open only once the main
        // window has been shown; showWithoutConnection() relies on its being closed before that.
        sqlite3_trace_v2(mainWindow()->connection->handle(), SQLITE_TRACE_STMT, traceStatement,
                         &m_statements);
        mainWindow()->filtersAction->trigger();
        QVERIFY(filterEditor()->isVisible());
        // Drops the statements that opening the editor ran, so a test sees just what its own
        // actions cause.
        m_statements.clear();
    }

    // Table usl as "npp|name" in order; NULL names read <null>.
    QStringList stored()
    {
        QStringList rows;
        // Reads through m_log, so neither a name still being edited nor an uncommitted move shows
        // up here. The coalesce keeps a NULL name apart from an empty one.
        data::Statement s(m_log->handle(), u("select npp, coalesce(name, '<null>') from usl order by npp"));
        while (s.step())
            rows << s.columnText(0) + u("|") + s.columnText(1);
        return rows;
    }

    // Looks the filter up by its key k, not by npp, because a move changes npp and leaves k alone.
    QString storedCondition(qint64 key)
    {
        return m_log->value(u("select coalesce(usl, '<null>') from usl where k = %1").arg(key));
    }

    // Takes a row counted from zero, while recordNumber() counts from one: clickRow(1) must end on
    // record 2. The click is a real one, so leaving a row with a pending edit also posts that
    // edit, which typedNamePostedByMove() uses.
    void clickRow(int row)
    {
        platform::DataGrid* grid = filterEditor()->filterGrid;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
        // QCOMPARE returns only from this helper. If it fails, the test is marked as failed but
        // its remaining lines still run.
        QCOMPARE(filterEditor()->filterQuery->recordNumber(), row + 1);
    }

    // These two read the current record of the editor's data set, so a value being typed is seen
    // here before it reaches the table.
    QString currentName() { return filterEditor()->filterQuery->field(u("name")).asString(); }
    qint64 currentKey() { return filterEditor()->filterQuery->field(u("k")).asInteger(); }

    std::unique_ptr<Log> m_log;
    Statements m_statements;
};

// The whole hint is compared, line breaks included, so any change to its wording has to be made
// here as well.
void TestFilters::conditionHint()
{
    QCOMPARE(filterEditor()->conditionMemo->toolTip(),
             u("Условие отбора записей на языке SQL — то, что идёт в запросе после where.\n"
               "Столбцы: freq_rx и freq_tx (частоты приёма и передачи, Гц), data (дата), qth_rx (место\n"
               "наблюдения), mode (модуляция), qth (QTH сигнала), sl (служба), pr (принадлежность),\n"
               "type (тип сигнала), call (позывные), comment (описание).\n"
               "Шаблоны в like: * или % — любые символы, ? или _ — один символ, # — цифра,\n"
               "[а-я] — символ из набора, [!а-я] — символ не из набора.\n"
               "Например: mode='FM' and freq_rx between 144000000 and 146000000 and data >= '2024-01-01'"));
}

// One row per widget, found by its object name, with its position inside its parent. The texts
// <1/3> and A depend on threeFilters() and on the cursor standing on the first record after
// opening.
void TestFilters::layoutAndFirstShow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // width and height 0: sized to the caption
    QTest::addColumn<QString>("text");

    QTest::newRow("listCaption") << u("listCaption") << QRect(8, 8, 0, 0) << u("Список фильтров");
    QTest::newRow("filterGrid") << u("filterGrid") << QRect(8, 24, 497, 169) << QString();
    QTest::newRow("upButton") << u("upButton") << QRect(512, 32, 97, 33) << u("Вверх");
    QTest::newRow("addButton") << u("addButton") << QRect(512, 72, 97, 33) << u("Добавить");
    QTest::newRow("deleteButton") << u("deleteButton") << QRect(512, 112, 97, 33) << u("Удалить");
    QTest::newRow("downButton") << u("downButton") << QRect(512, 152, 97, 33) << u("Вниз");
    QTest::newRow("positionLabel") << u("positionLabel") << QRect(8, 200, 0, 0) << u("<1/3>");
    QTest::newRow("editorPanel") << u("editorPanel") << QRect(8, 216, 601, 3) << QString();
    QTest::newRow("nameCaption") << u("nameCaption") << QRect(8, 224, 0, 0) << u("Название Фильтра");
    QTest::newRow("nameEdit") << u("nameEdit") << QRect(8, 240, 593, 21) << u("A");
    QTest::newRow("conditionCaption")
        << u("conditionCaption") << QRect(8, 272, 0, 0) << u("Редактор фильтра");
    QTest::newRow("conditionMemo") << u("conditionMemo") << QRect(8, 288, 593, 209) << QString();
    QTest::newRow("saveButton") << u("saveButton") << QRect(128, 512, 153, 41) << u("Сохранить");
    QTest::newRow("cancelButton") << u("cancelButton") << QRect(288, 512, 153, 41) << u("Отменить");
    QTest::newRow("closeButton") << u("closeButton") << QRect(448, 512, 153, 41) << u("Закрыть");
}

void TestFilters::layoutAndFirstShow()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    threeFilters();
    // A dynamic property never set reads as an invalid QVariant, hence false. The mark is set on
    // the window itself after opening, so the centring is checked only the first time. A window
    // moved earlier keeps its place, as closeThenShowDropsChange() shows, so this test must run
    // before those that move it.
    const bool firstShow = !filterEditor()->property("shownInThisRun").toBool();
    openEditor();
    filterEditor()->setProperty("shownInThisRun", true);
    QVERIFY(m_boxes->shown.isEmpty());

    QWidget* w = filterEditor()->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->pos(), geometry.topLeft());
    // Zero width means the size follows the caption and the font, so only the position is fixed
    // for such a label.
    if (geometry.width())
        QCOMPARE(w->size(), geometry.size());
    // Only labels, buttons and line edits have their text compared. The grid, the memo and the
    // panel match none of the casts, and the empty text in their rows is not checked.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        QCOMPARE(edit->text(), text);
    QCOMPARE(w->font().pixelSize(), qobject_cast<QPushButton*>(w) ? 16 : 11);

    QCOMPARE(filterEditor()->windowTitle(), u("Редактор фильтров"));
    // Size, minimum and maximum are all equal, which means the user cannot resize the window; the
    // fixed widget positions in the data rows count on that.
    QCOMPARE(filterEditor()->size(), QSize(616, 565));
    QCOMPARE(filterEditor()->minimumSize(), QSize(616, 565));
    QCOMPARE(filterEditor()->maximumSize(), QSize(616, 565));
    QCOMPARE(filterEditor()->font().pixelSize(), 11);
    if (firstShow) {
        // The available area leaves out panels and taskbars, and frameGeometry() includes the
        // window frame. Both centres are rounded to whole pixels, so a difference of one is
        // allowed.
        const QRect area = filterEditor()->screen()->availableGeometry();
        QVERIFY(qAbs(filterEditor()->frameGeometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(filterEditor()->frameGeometry().center().y() - area.center().y()) <= 1);
    }

    // Tab order over the controls that take the focus.
    const QStringList expectedOrder = {
        u("filterGrid"), u("upButton"),      u("addButton"),  u("deleteButton"), u("downButton"),
        u("nameEdit"),   u("conditionMemo"), u("saveButton"), u("cancelButton"), u("closeButton")};
    QStringList order;
    // The focus chain is a ring that also passes through widgets Tab does not stop at. The walk
    // starts at the grid, notes each expected name the first time it comes up, and ends when it is
    // back at the grid.
    QWidget* at = filterEditor()->filterGrid;
    do {
        if (expectedOrder.contains(at->objectName()) && !order.contains(at->objectName()))
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != filterEditor()->filterGrid);
    QCOMPARE(order, expectedOrder);

    // The list: order number and name; key and condition hidden.
    QCOMPARE(gridTitles(filterEditor()->filterGrid), (QStringList{u("№ п/п"), u("Название фильтра")}));
    QCOMPARE(gridRows(filterEditor()->filterGrid), (QStringList{u("1|A"), u("2|B"), u("3|C")}));
    auto* header = filterEditor()->filterGrid->horizontalHeader();
    QCOMPARE(header->sectionSize(0), filterEditor()->filterGrid->columnWidthFor(4, u("№ п/п")));
    // Whatever width columnWidthFor() gives, the heading must fit: a column sized for four digits
    // alone could cut its title short.
    QVERIFY(header->sectionSize(0) > header->fontMetrics().horizontalAdvance(u("№ п/п")));
    QCOMPARE(header->sectionSize(1), filterEditor()->filterGrid->columnWidthFor(70, u("Название фильтра")));
    // openEditor() cleared the trace after the window was shown, so reading captions, cells and
    // widths above must not have gone back to the database.
    QCOMPARE(m_statements.texts, QStringList());
    // The tester checks the model when it is built and keeps watching it until the end of the
    // test, reporting a broken model rule as an ordinary test failure.
    QAbstractItemModelTester tester(filterEditor()->filterGrid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Each row gives three numbers, a starting record and a button. The order numbers stay where they
// are and the names change places: "up from 2" turns 1|A, 2|B into 1|B, 2|A. An empty statement
// list means the move is at the edge of the list and must not touch the database.
void TestFilters::moves_data()
{
    QTest::addColumn<QList<qint64>>("numbers"); // of filters A, B, C
    QTest::addColumn<int>("start");             // record number of the cursor
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("order");          // names by order number afterwards
    QTest::addColumn<int>("cursor");             // record number afterwards, on the moved filter
    QTest::addColumn<QStringList>("statements"); // with the values bound

    const QList<qint64> one23{1, 2, 3};
    // Two filters cannot trade unique numbers directly, since the first update would collide with
    // the other row. Both are parked first: 2 and 1 become 100002 and 100001. Then the row at
    // 100002 takes 1 and the row at 100001 takes 2.
    QTest::newRow("up from 2") << one23 << 2 << u("upButton") << u("BAC") << 1
                               << QStringList{u("update usl set npp=npp+(100000) where (npp in((2),(1)))"),
                                              u("update usl set npp=(1) where (npp=(2)+(100000))"),
                                              u("update usl set npp=(2) where (npp=(1)+(100000))")};
    QTest::newRow("down from 2") << one23 << 2 << u("downButton") << u("ACB") << 3
                                 << QStringList{u("update usl set npp=npp+(100000) where (npp in((2),(3)))"),
                                                u("update usl set npp=(3) where (npp=(2)+(100000))"),
                                                u("update usl set npp=(2) where (npp=(3)+(100000))")};
    QTest::newRow("up on the first row") << one23 << 1 << u("upButton") << u("ABC") << 1 << QStringList();
    QTest::newRow("down on the last row") << one23 << 3 << u("downButton") << u("ABC") << 3 << QStringList();
    // Parking at +100000 would put 1 on 100001, which B holds.
    QTest::newRow("numbers above 100000")
        << QList<qint64>{1, 100001, 200001} << 2 << u("upButton") << u("BAC") << 1
        << QStringList{u("update usl set npp=npp+(200001) where (npp in((100001),(1)))"),
                       u("update usl set npp=(1) where (npp=(100001)+(200001))"),
                       u("update usl set npp=(100001) where (npp=(1)+(200001))")};
    // Parking gives 99995 and 100007; then the first takes 7 and the second takes -5. The gap up
    // to 40 stays, because a move swaps two existing numbers and does not renumber the list.
    QTest::newRow("negative and sparse")
        << QList<qint64>{-5, 7, 40} << 1 << u("downButton") << u("BAC") << 2
        << QStringList{u("update usl set npp=npp+(100000) where (npp in((-5),(7)))"),
                       u("update usl set npp=(7) where (npp=(-5)+(100000))"),
                       u("update usl set npp=(-5) where (npp=(7)+(100000))")};
    // Adding 100000 here would pass the largest 64-bit integer, so the offset is negative: the
    // pair is parked at 9223372036854675807 and 9223372036854675806, both free, and then takes
    // each other's numbers as usual.
    QTest::newRow("at the 64-bit limit")
        << QList<qint64>{9223372036854775805, 9223372036854775806, 9223372036854775807} << 3 << u("upButton")
        << u("ACB") << 2
        << QStringList{
               u("update usl set npp=npp+(-100000) where (npp "
                 "in((9223372036854775807),(9223372036854775806)))"),
               u("update usl set npp=(9223372036854775806) where (npp=(9223372036854775807)+(-100000))"),
               u("update usl set npp=(9223372036854775807) where (npp=(9223372036854775806)+(-100000))")};
}

void TestFilters::moves()
{
    QFETCH(QList<qint64>, numbers);
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(QString, order);
    QFETCH(int, cursor);
    QFETCH(QStringList, statements);

    const QString names = u("ABC");
    for (int i = 0; i < 3; ++i) {
        // The numbers are bound as 64-bit values. add() narrows its own to int for Log::filter(),
        // which the largest numbers in this test would not survive.
        data::Statement s(m_log->handle(), u("insert into usl(npp, name) values(?1, ?2)"));
        s.bind(1, numbers[i]);
        s.bind(2, QString(names[i]));
        s.step();
    }
    openEditor();
    clickRow(start - 1);
    const QString moved = currentName();
    // Selecting the row is not part of the move, so whatever the click ran is dropped before the
    // button is pressed.
    m_statements.clear();

    QTest::mouseClick(filterEditor()->findChild<QPushButton*>(button), Qt::LeftButton);

    QVERIFY(m_boxes->shown.isEmpty());
    QStringList expected;
    // Each number keeps its place and gets the name the move should have put there, so order "ACB"
    // over 1, 2, 3 reads 1|A, 2|C, 3|B.
    for (int i = 0; i < 3; ++i)
        expected << QString::number(numbers[i]) + u("|") + order[i];
    QCOMPARE(stored(), expected);
    if (statements.isEmpty()) {
        QCOMPARE(m_statements.texts, QStringList()); // not even a read
    } else {
        // Every number is bound, none written into the text.
        QCOMPARE(onlyStartingWith(m_statements.texts, u("update usl")),
                 (QStringList{u("update usl set npp=npp+(:p) where (npp in((:a),(:b)))"),
                              u("update usl set npp=(:b) where (npp=(:a)+(:p))"),
                              u("update usl set npp=(:a) where (npp=(:b)+(:p))")}));
        QCOMPARE(onlyStartingWith(m_statements.withValues, u("update usl")), statements);
        // BEGIN IMMEDIATE takes SQLite's write lock at once. Being the first statement of all, it
        // keeps any other connection from changing the numbers between the start of the move and
        // its COMMIT.
        QCOMPARE(m_statements.texts.first(), u("BEGIN IMMEDIATE"));
        QVERIFY(m_statements.texts.contains(u("COMMIT")));
    }
    // The grid shows the new order and the cursor follows the moved filter.
    QStringList shown;
    // The grid writes numbers in the user's locale, whose minus may be a character other than the
    // ASCII hyphen, so the expected -5 is converted before comparing. stored() needs no such step.
    for (int i = 0; i < 3; ++i)
        shown << QString::number(numbers[i]).replace(u("-"), QLocale().negativeSign()) + u("|") + order[i];
    QCOMPARE(gridRows(filterEditor()->filterGrid), shown);
    // The data set, the grid, the position label and the name field must all agree on the moved
    // filter. A cursor left on the old record number would show its neighbour's name instead.
    QCOMPARE(filterEditor()->filterQuery->recordNumber(), cursor);
    QCOMPARE(currentName(), moved);
    QCOMPARE(filterEditor()->filterGrid->currentIndex().row(), cursor - 1);
    QCOMPARE(filterEditor()->positionLabel->text(), u("<%1/3>").arg(cursor));
    QCOMPARE(filterEditor()->nameEdit->text(), moved);
}

void TestFilters::failedMoveLeavesOrder()
{
    // The second statement of moving C up gives C the number 2: refused.
    m_log->exec(u("drop table usl; create table usl (k integer primary key autoincrement, npp integer unique "
                  "constraint no_two check (npp <> 2 or k = 2), name text, usl text) strict"));
    // The table is new, so the keys run from 1 and B has key 2, which lets it hold number 2. C has
    // key 3, so parking it passes the check and giving it number 2 does not.
    threeFilters();
    openEditor();
    clickRow(2);
    m_statements.clear();

    QTest::mouseClick(filterEditor()->upButton, Qt::LeftButton);

    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(u("no_two")), qPrintable(m_boxes->errors().first()));
    QCOMPARE(m_boxes->shown.first().owner, filterEditor());
    // The trace fires when a statement starts running, so the refused update is counted too:
    // parking, then the failed one. The third update must not have been tried.
    QCOMPARE(onlyStartingWith(m_statements.texts, u("update usl")).size(), 2);
    // Without the rollback B and C would stay at their parking numbers, 100002 and 100003.
    QVERIFY(m_statements.texts.contains(u("ROLLBACK")));
    QVERIFY(!m_statements.texts.contains(u("COMMIT")));
    QCOMPARE(stored(), (QStringList{u("1|A"), u("2|B"), u("3|C")}));
    QCOMPARE(gridRows(filterEditor()->filterGrid), (QStringList{u("1|A"), u("2|B"), u("3|C")}));

    // Nothing was left half done: the next move runs in a transaction of its own and succeeds.
    m_log->exec(u("create table plain (k integer primary key autoincrement, npp integer unique, name text, "
                  "usl text) strict; insert into plain select * from usl; drop table usl; "
                  "alter table plain rename to usl"));
    // Replacing the table through m_log also needs the write lock, so a transaction left open by
    // the failed move would have made it fail as busy. The error box of the first move is dropped
    // before the second is checked.
    m_boxes->clear();
    clickRow(2);
    QTest::mouseClick(filterEditor()->upButton, Qt::LeftButton);
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(stored(), (QStringList{u("1|A"), u("2|C"), u("3|B")}));
    QCOMPARE(currentName(), u("C"));
}

void TestFilters::moveWithoutNumber()
{
    // A filter with no number sorts first; moving it or its neighbour is refused before anything is written.
    m_log->exec(u("insert into usl(npp, name) values(null, 'N')"));
    m_log->filter(1, u("A"), QString());
    openEditor();
    // SQLite sorts NULL before any number, so N is row 0 and A row 1. Moving row 0 down and row 1
    // up tries the same pair from both sides.
    for (int row : {0, 1}) {
        clickRow(row);
        m_statements.clear();
        m_boxes->clear();
        QTest::mouseClick(row == 0 ? filterEditor()->downButton : filterEditor()->upButton, Qt::LeftButton);
        QCOMPARE(m_boxes->errors(),
                 QStringList{u("У фильтра нет номера п/п, и фильтры нельзя переставить. Дайте "
                               "каждому фильтру номер и повторите.")});
        QCOMPARE(onlyStartingWith(m_statements.texts, u("update usl")), QStringList());
        // In SQL a NULL joined to a text gives NULL, and group_concat() skips NULLs. Without the
        // coalesce the filter with no number would vanish from this check instead of reading
        // nullN.
        QCOMPARE(
            m_log->value(u("select group_concat(coalesce(npp, 'null') || name, ',') from usl order by k")),
            u("nullN,1A"));
    }
}

void TestFilters::add_data()
{
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("insert"); // with the largest number bound

    // On an empty table max(npp) is NULL, so ifnull() makes it 0 and the new number is 1.
    QTest::newRow("empty table") << QList<qint64>() << qint64(1)
                                 << u("insert into usl(npp) values(ifnull((NULL),0)+1)");
    // With 7 and 3 the new number is 8: one more than the largest, not the number of filters plus
    // one and not the last inserted plus one.
    QTest::newRow("largest is 7") << QList<qint64>{7, 3} << qint64(8)
                                  << u("insert into usl(npp) values(ifnull((7),0)+1)");
}

void TestFilters::add()
{
    QFETCH(QList<qint64>, numbers);
    QFETCH(qint64, expected);
    QFETCH(QString, insert);

    for (qint64 n : numbers)
        m_log->filter(int(n), u("фильтр %1").arg(n), QString());
    openEditor();
    // With no filters the label shows -1 as the record number and 0 as the count.
    QCOMPARE(filterEditor()->positionLabel->text(),
             numbers.isEmpty() ? u("<-1/0>") : u("<1/%1>").arg(numbers.size()));
    // The focus is put on the grid first, so that finding it on the name field later shows that
    // the button moved it there.
    filterEditor()->filterGrid->setFocus();

    QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton);

    QVERIFY(m_boxes->shown.isEmpty());
    // Only the first two statements are fixed: reading the largest number, then the insert with
    // that number bound. What is read afterwards to refresh the editor is left open.
    QCOMPARE(m_statements.texts.mid(0, 2), (QStringList{u("select max(npp)as mk from usl"),
                                                        u("insert into usl(npp) values(ifnull((:m),0)+1)")}));
    QCOMPARE(m_statements.withValues.value(1), insert);
    QCOMPARE(m_log->value(
                 u("select count(*) from usl where npp = %1 and name is null and usl is null").arg(expected)),
             u("1"));
    QCOMPARE(filterEditor()->filterQuery->field(u("npp")).asInteger(), expected);
    // The new filter has the largest number and so sorts last: starting from 7 and 3, the label
    // must read <3/3> and its name must be the last item of the chooser.
    const int count = int(numbers.size()) + 1;
    QCOMPARE(filterEditor()->positionLabel->text(), u("<%1/%1>").arg(count));
    QCOMPARE(filterEditor()->focusWidget(), filterEditor()->nameEdit);
    QCOMPARE(filterEditor()->nameEdit->text(), QString());
    QCOMPARE(filterEditor()->conditionMemo->toPlainText(), QString());

    // The name typed at once belongs to the new filter.
    typeText(filterEditor()->nameEdit, u("Новый"));
    QTest::mouseClick(filterEditor()->saveButton, Qt::LeftButton);
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(m_log->value(u("select name from usl where npp = %1").arg(expected)), u("Новый"));
    QCOMPARE(mainWindow()->filterChooser->count(), count);
    QCOMPARE(mainWindow()->filterChooser->itemText(count - 1), u("Новый"));
}

void TestFilters::typedNamePostedByMove_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Вниз") << u("Вниз");
    QTest::newRow("Вверх") << u("Вверх");
    QTest::newRow("grid Down key") << u("down key");
    QTest::newRow("grid click") << u("click");
    QTest::newRow("Добавить (re-query)") << u("add");
}

void TestFilters::typedNamePostedByMove()
{
    QFETCH(QString, how);

    threeFilters();
    openEditor();
    clickRow(1);
    // The key finds the filter again after a move: with "Вниз" B goes from number 2 to 3, while k
    // stays the same.
    const qint64 key = currentKey();

    typeInto(filterEditor()->nameEdit, u("Бета"));
    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Edit);
    QCOMPARE(m_log->value(u("select name from usl where k = %1").arg(key)), u("B")); // still pending

    if (how == u("Вниз"))
        QTest::mouseClick(filterEditor()->downButton, Qt::LeftButton);
    else if (how == u("Вверх"))
        QTest::mouseClick(filterEditor()->upButton, Qt::LeftButton);
    else if (how == u("down key"))
        QTest::keyClick(filterEditor()->filterGrid, Qt::Key_Down);
    else if (how == u("click"))
        clickRow(0);
    else
        QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton);

    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(m_log->value(u("select name from usl where k = %1").arg(key)), u("Бета"));
    // Back in Browse, nothing is pending any more: each way of leaving the record has to post the
    // name by itself, without "Сохранить" being pressed.
    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Browse);
    // The new name must appear in exactly one row of the grid, so a re-query or move may neither
    // lose it nor show it twice.
    QVERIFY(gridRows(filterEditor()->filterGrid).filter(u("|Бета")).size() == 1);
    if (how == u("Вниз"))
        QCOMPARE(stored(), (QStringList{u("1|A"), u("2|C"), u("3|Бета")}));
    if (how == u("Вверх"))
        QCOMPARE(stored(), (QStringList{u("1|Бета"), u("2|A"), u("3|C")}));
}

void TestFilters::cancelRestoresCondition()
{
    threeFilters();
    openEditor();
    clickRow(2);
    const qint64 key = currentKey();
    QCOMPARE(filterEditor()->conditionMemo->toPlainText(), u("qth like 'моск*'"));

    // "Отменить" with nothing pending does nothing at all.
    m_statements.clear();
    QTest::mouseClick(filterEditor()->cancelButton, Qt::LeftButton);
    QCOMPARE(m_statements.texts, QStringList());
    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Browse);

    QTest::keyClick(filterEditor()->conditionMemo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(filterEditor()->conditionMemo, Qt::Key_Return);
    typeText(filterEditor()->conditionMemo, u("and mode='FM'"));
    // The field follows the typing at once, before anything is saved, and the Return key is kept
    // as CR LF although the text widget holds a single line separator.
    QCOMPARE(filterEditor()->filterQuery->field(u("usl")).asString(), u("qth like 'моск*'\r\nand mode='FM'"));

    QTest::mouseClick(filterEditor()->cancelButton, Qt::LeftButton);

    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Browse);
    QCOMPARE(filterEditor()->conditionMemo->toPlainText(), u("qth like 'моск*'"));
    QCOMPARE(filterEditor()->filterQuery->field(u("usl")).asString(), u("qth like 'моск*'"));
    // The table never saw the typed lines, so cancelling only has to bring the data set and the
    // memo back to it.
    QCOMPARE(storedCondition(key), u("qth like 'моск*'"));
    // Nothing is left to be saved by a later move.
    clickRow(0);
    QCOMPARE(storedCondition(key), u("qth like 'моск*'"));
    QVERIFY(m_boxes->shown.isEmpty());
}

// QPlainTextEdit's plain text turns a no-break space into an ordinary one, which would change what
// the condition matches. These rows require the stored text to keep that character and to end
// lines with CR LF for both Enter and Shift+Enter.
void TestFilters::conditionKeepsItsText_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QKeyCombination>("key"); // pressed at the end of the text, before " and 1=1"
    QTest::addColumn<QString>("saved");

    const QString nbsp = u("qth='Нижний\u00a0Новгород'");
    // Two spaces are expected after the quote: one from the pressed key and one that starts " and
    // 1=1".
    QTest::newRow("no-break space") << nbsp << QKeyCombination(Qt::Key_Space) << nbsp + u("  and 1=1");
    QTest::newRow("Shift+Enter") << u("mode='FM'") << QKeyCombination(Qt::ShiftModifier, Qt::Key_Return)
                                 << u("mode='FM'\r\n and 1=1");
    QTest::newRow("Enter after a no-break space")
        << nbsp << QKeyCombination(Qt::Key_Return) << nbsp + u("\r\n and 1=1");
}

void TestFilters::conditionKeepsItsText()
{
    QFETCH(QString, condition);
    QFETCH(QKeyCombination, key);
    QFETCH(QString, saved);

    m_log->filter(1, u("A"), condition);
    // The place name has the same no-break space as the condition. Were it saved as an ordinary
    // space, the condition would no longer equal this value and the main list would come out
    // empty.
    m_log->observation(145500000, u("Нижний\u00a0Новгород"), u("МЧС"), u("FM"));
    openEditor();
    platform::DBMemo* memo = filterEditor()->conditionMemo;
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, key.key(), key.keyboardModifiers());
    typeText(memo, u(" and 1=1"));
    QCOMPARE(filterEditor()->filterQuery->field(u("usl")).asString(), saved);

    QTest::mouseClick(filterEditor()->saveButton, Qt::LeftButton);
    QCOMPARE(storedCondition(currentKey()), saved);
    QCOMPARE(m_boxes->shown.size(), 0);
    // The main list, rebuilt with that filter, still finds the record.
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{u("145,5|Нижний\u00a0Новгород|МЧС")});
}

void TestFilters::closeThenShowDropsChange()
{
    threeFilters();
    openEditor();
    const QStringList chooser = {mainWindow()->filterChooser->itemText(0),
                                 mainWindow()->filterChooser->itemText(1),
                                 mainWindow()->filterChooser->itemText(2)};
    filterEditor()->move(30, 40);
    typeInto(filterEditor()->nameEdit, u("Альфа"));
    QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton); // an added filter: in the table at once
    // This name is still pending when the window closes. Closing drops it, while "Альфа" was
    // already posted when the add button was clicked; hence 1|Альфа but 4|<null> in the table.
    typeInto(filterEditor()->nameEdit, u("Новый"));

    QTest::mouseClick(filterEditor()->closeButton, Qt::LeftButton);

    QVERIFY(!filterEditor()->isVisible());
    QCOMPARE(stored(), (QStringList{u("1|Альфа"), u("2|B"), u("3|C"), u("4|<null>")}));
    // The main window was not refreshed.
    QCOMPARE(mainWindow()->filterChooser->count(), 3);
    QCOMPARE(mainWindow()->filterChooser->itemText(0), chooser[0]);

    mainWindow()->filtersAction->trigger();

    QVERIFY(filterEditor()->isVisible());
    QCOMPARE(filterEditor()->pos(), QPoint(30, 40));
    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Browse);
    // The added filter's NULL name shows as an empty cell, so its row reads "4|" where stored()
    // gives 4|<null>.
    QCOMPARE(gridRows(filterEditor()->filterGrid), (QStringList{u("1|Альфа"), u("2|B"), u("3|C"), u("4|")}));
    QCOMPARE(filterEditor()->nameEdit->text(), u("Альфа"));
    QCOMPARE(stored(), (QStringList{u("1|Альфа"), u("2|B"), u("3|C"), u("4|<null>")}));
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestFilters::saveRebuildsChooser_data()
{
    QTest::addColumn<bool>("typeCondition");
    QTest::newRow("pending condition posted first") << true;
    QTest::newRow("nothing pending") << false;
}

void TestFilters::saveRebuildsChooser()
{
    QFETCH(bool, typeCondition);

    m_log->filter(1, u("Все"), QString());
    m_log->filter(2, u("FM"), u("mode='FM'"));
    m_log->observation(145500000, u("Москва"), u("МЧС"), u("FM"));
    m_log->observation(500000, u("Калининград"), u("ВМФ"), u("CW"));
    openEditor();
    // The main window shows the second filter.
    mainWindow()->filterChooser->setItemIndex(1);
    mainWindow()->openList();
    QCOMPARE(gridRows(mainWindow()->grid), (QStringList{u("145,5|Москва|МЧС")}));
    m_log->filter(3, u("Третий"), QString()); // saved by someone else meanwhile

    // No row was clicked, so the cursor is on "Все", whose condition is empty. The typed text
    // therefore goes to that filter and not to the one chosen in the main window.
    if (typeCondition) {
        typeText(filterEditor()->conditionMemo, u("mode='CW'"));
        QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Edit);
    }

    QTest::mouseClick(filterEditor()->saveButton, Qt::LeftButton);

    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(filterEditor()->isVisible());
    QCOMPARE(filterEditor()->filterQuery->state(), data::Query::State::Browse);
    // The third filter was written through another connection, so it can appear only if saving
    // reads the table again instead of patching the list already in memory.
    QCOMPARE(mainWindow()->filterChooser->count(), 3);
    QCOMPARE(mainWindow()->filterChooser->itemText(2), u("Третий"));
    // The main window was on the second filter; after the rebuild it goes back to the first, and
    // the list below must follow that choice.
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    QCOMPARE(mainWindow()->filterChooser->text(), u("Все"));
    // The pending condition must be posted before the main window re-reads the filters. Otherwise
    // the cache would hold the old empty condition and the list would show both records, not just
    // the CW one. The grid shows frequencies in MHz: 500000 Hz reads 0,5.
    if (typeCondition) {
        QCOMPARE(m_log->value(u("select usl from usl where npp = 1")), u("mode='CW'"));
        QCOMPARE(mainWindow()->filterCache[0].condition, u("mode='CW'"));
        QCOMPARE(gridRows(mainWindow()->grid), (QStringList{u("0,5|Калининград|ВМФ")}));
    } else {
        QCOMPARE(gridRows(mainWindow()->grid),
                 (QStringList{u("0,5|Калининград|ВМФ"), u("145,5|Москва|МЧС")}));
    }
}

void TestFilters::deletion_data()
{
    QTest::addColumn<bool>("gridKey"); // Ctrl+Delete on the grid instead of "Удалить"
    QTest::addColumn<int>("start");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("left"); // names left
    QTest::addColumn<QString>("current");

    // After a deletion the cursor goes to the row that followed, C after B. If the last row was
    // deleted there is none, so it goes to the new last row.
    QTest::newRow("Yes in the middle: the following row")
        << false << 2 << QMessageBox::Yes << u("AC") << u("C");
    QTest::newRow("Yes on the last: the new last") << false << 3 << QMessageBox::Yes << u("AB") << u("B");
    QTest::newRow("No") << false << 2 << QMessageBox::No << u("ABC") << u("B");
    QTest::newRow("grid Ctrl+Delete, OK") << true << 2 << QMessageBox::Ok << u("AC") << u("C");
    QTest::newRow("grid Ctrl+Delete, Cancel") << true << 2 << QMessageBox::Cancel << u("ABC") << u("B");
}

void TestFilters::deletion()
{
    QFETCH(bool, gridKey);
    QFETCH(int, start);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, left);
    QFETCH(QString, current);

    threeFilters();
    openEditor();
    clickRow(start - 1);
    // The answer is queued before the click, because the box is asked and answered while the click
    // is still being handled.
    m_boxes->answers << answer;

    if (gridKey)
        QTest::keyClick(filterEditor()->filterGrid, Qt::Key_Delete, Qt::ControlModifier);
    else
        QTest::mouseClick(filterEditor()->deleteButton, Qt::LeftButton);

    QCOMPARE(m_boxes->shown.size(), 1);
    const MessageBox::Shown& box = m_boxes->shown.first();
    QCOMPARE(box.owner, filterEditor());
    QCOMPARE(box.text, u("Удалить запись?"));
    // Same question, two sources: the grid asks with a box of its own kind, while the button's box
    // is a confirmation with a caption, a critical icon and Yes and No.
    if (gridKey) {
        QCOMPARE(box.kind, MessageBox::Kind::GridConfirmation);
    } else {
        QCOMPARE(box.kind, MessageBox::Kind::Confirmation);
        QCOMPARE(box.caption, u("Запрос на подтверждение"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    QStringList names;
    // Drops the number before the bar and keeps the name. Names here are single letters, so
    // left.size() is also the number of filters expected to remain.
    for (const QString& row : stored())
        names << row.section(QLatin1Char('|'), 1);
    QCOMPARE(names.join(QString()), left);
    QCOMPARE(gridRows(filterEditor()->filterGrid).size(), left.size());
    QCOMPARE(currentName(), current);
    QCOMPARE(filterEditor()->positionLabel->text(),
             u("<%1/%2>").arg(filterEditor()->filterQuery->recordNumber()).arg(left.size()));
    QCOMPARE(filterEditor()->nameEdit->text(), current);
}

void TestFilters::deleteAnsweredByEnter()
{
    threeFilters();
    openEditor();
    clickRow(1);
    // Has to exist before the click, since the modal box keeps mouseClick() from returning until
    // it is answered. Enter alone must delete, which makes Yes the default button.
    KeysInNextBox box({Qt::Key_Return});
    QTest::mouseClick(filterEditor()->deleteButton, Qt::LeftButton);
    QCOMPARE(box.text, u("Удалить запись?"));
    // Deleting does not close the gap: C keeps number 3.
    QCOMPARE(stored(), (QStringList{u("1|A"), u("3|C")}));
}

void TestFilters::enterOnSave()
{
    threeFilters();
    openEditor();
    // The keys below are sent to the window, not to a widget, so Qt hands them to whatever has the
    // focus. That needs the editor to be the active window.
    QVERIFY(QTest::qWaitForWindowActive(filterEditor()));
    clickRow(1);
    QTest::mouseClick(filterEditor()->nameEdit, Qt::LeftButton);
    // The click leaves the caret wherever it landed; End puts it after B, so the typed 2 gives B2.
    QTest::keyClick(filterEditor()->windowHandle(), Qt::Key_End);
    typeText(filterEditor()->nameEdit, u("2"));
    // Name, condition, «Сохранить».
    QTest::keyClick(filterEditor()->windowHandle(), Qt::Key_Tab);
    // This Tab is pressed inside the condition memo and must move the focus on, not insert a tab
    // character.
    QTest::keyClick(filterEditor()->windowHandle(), Qt::Key_Tab);
    QCOMPARE(filterEditor()->focusWidget(), filterEditor()->saveButton);
    QTest::keyClick(filterEditor()->windowHandle(), Qt::Key_Return);
    QCOMPARE(stored(), (QStringList{u("1|A"), u("2|B2"), u("3|C")}));
    QCOMPARE(mainWindow()->filterChooser->itemText(1), u("B2"));
}

void TestFilters::deleteOnEmptyList()
{
    openEditor();
    QCOMPARE(filterEditor()->positionLabel->text(), u("<-1/0>"));
    QVERIFY(filterEditor()->nameEdit->isReadOnly());
    // What the data set says when asked to delete from an empty list.
    QString refusal;
    {
        // Takes the expected message from a data set of the test's own, so the wording is not
        // repeated here. If remove() did not throw, refusal would stay empty and the check after
        // this block would fail.
        data::Query q(mainWindow()->connection);
        q.setSql(u("select * from usl"));
        q.open();
        try {
            q.remove();
        } catch (const data::DbError& e) {
            refusal = e.message();
        }
    }
    QVERIFY(!refusal.isEmpty());
    m_statements.clear();

    QTest::mouseClick(filterEditor()->deleteButton, Qt::LeftButton);

    QCOMPARE(m_boxes->shown.size(), 1); // no question first
    QCOMPARE(m_boxes->shown.first().kind, MessageBox::Kind::Error);
    QCOMPARE(m_boxes->shown.first().owner, filterEditor());
    QCOMPARE(m_boxes->shown.first().text, refusal);
    // The refusal comes from the data set itself: no statement may be sent to the database for it.
    QCOMPARE(m_statements.texts, QStringList());

    // The grid's own delete has nothing to ask about either.
    m_boxes->clear();
    QTest::keyClick(filterEditor()->filterGrid, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(filterEditor()->isVisible());
}

void TestFilters::badCondition_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("said"); // in the warning; empty: no warning

    QTest::newRow("Сохранить, unknown column") << u("save") << u("nosuch = 1") << u("no such column: nosuch");
    // The condition is followed by the list's order by, so after a dangling = the parser stops at
    // "order". A condition of blanks gives the same message: unlike an empty one, it counts as a
    // condition.
    QTest::newRow("Вниз, nothing after =") << u("down") << u("mode =") << u("near \"order\": syntax error");
    QTest::newRow("Добавить, unclosed quote") << u("add") << u("qth = 'моск") << u("unrecognized token");
    QTest::newRow("grid click, a second statement")
        << u("click") << u("1; delete from log") << u("больше одной инструкции");
    QTest::newRow("Сохранить, blanks only") << u("save") << u("   ") << u("near \"order\": syntax error");
    QTest::newRow("Сохранить, valid") << u("save") << u("mode='CW'") << QString();
    // A comment started by -- ends with its line, so this condition is valid and must bring no
    // warning.
    QTest::newRow("Вниз, trailing comment") << u("down") << u("mode='FM' -- только FM") << QString();
    // What the list refuses before reading a row is warned about too.
    QTest::newRow("Сохранить, a NUL byte")
        << u("save") << (u("k > 0;") + QChar(0) + u("x")) << u("нулевой символ");
    QTest::newRow("Сохранить, a function that loads code")
        << u("save") << u("load_extension('x') is null") << u("функция load_extension");
    QTest::newRow("Сохранить, a tokenizer address")
        << u("save") << u("fts3_tokenizer('simple', x'4141414141414141') is not null")
        << u("функция fts3_tokenizer");
}

void TestFilters::badCondition()
{
    QFETCH(QString, how);
    QFETCH(QString, condition);
    QFETCH(QString, said);

    threeFilters();
    openEditor();
    clickRow(1);
    const qint64 key = currentKey();
    // Each box is answered knowing what the table held when it was shown.
    QStringList storedAtBox;
    // Records the box as the tests expect and also reads the table at that very moment. This is
    // how the test knows that the condition was already saved when the warning appeared.
    MessageBox::setHandler([&](const MessageBox::Shown& box) {
        m_boxes->shown << box;
        storedAtBox << storedCondition(key);
        return QMessageBox::Ok;
    });

    if (condition.contains(QChar(0))) {
        // Keys cannot type a NUL; a paste brings it.
        QGuiApplication::clipboard()->setText(condition);
        // Selecting everything first makes the paste replace the old condition rather than add to
        // it.
        QTest::keyClick(filterEditor()->conditionMemo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(filterEditor()->conditionMemo, Qt::Key_V, Qt::ControlModifier);
    } else {
        typeInto(filterEditor()->conditionMemo, condition);
    }
    if (how == u("save"))
        QTest::mouseClick(filterEditor()->saveButton, Qt::LeftButton);
    else if (how == u("down"))
        QTest::mouseClick(filterEditor()->downButton, Qt::LeftButton);
    else if (how == u("add"))
        QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton);
    else
        clickRow(0);

    // Stored as typed, whatever the engine thinks of it.
    QCOMPARE(storedCondition(key), condition);
    if (said.isEmpty()) {
        // The warning may come through the event loop after the click has returned. The queue is
        // emptied first; otherwise the check for no box would pass before a warning had a chance
        // to appear.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_boxes->shown.isEmpty());
        return;
    }
    // Waits for the warning, which may arrive after the click has been handled.
    QTRY_COMPARE(m_boxes->shown.size(), 1);
    const MessageBox::Shown& box = m_boxes->shown.first();
    QCOMPARE(box.kind, MessageBox::Kind::Error);
    QCOMPARE(box.owner, filterEditor());
    // The warning has to name B, the filter that was edited, even where the action has moved the
    // cursor to another one, as adding a filter or clicking the first row does.
    QVERIFY2(box.text.startsWith(u("Условие фильтра «B» сохранено, но база данных его не принимает:")),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(said), qPrintable(box.text));
    QCOMPARE(storedAtBox, QStringList{condition}); // the warning came after the save
}

void TestFilters::showWithoutConnection()
{
    threeFilters();
    QVERIFY(!mainWindow()->connection->isOpen());

    // The editor is shown directly, not through openEditor(), because showing the main window
    // would open the connection.
    filterEditor()->show();

    QVERIFY(filterEditor()->isVisible());
    QCOMPARE(m_boxes->errors().size(), 1);
    QCOMPARE(m_boxes->shown.first().owner, filterEditor());
    QVERIFY(filterEditor()->nameEdit->isReadOnly());
    // Moves have nothing to move; adding needs the database and says so.
    QTest::mouseClick(filterEditor()->upButton, Qt::LeftButton);
    QTest::mouseClick(filterEditor()->downButton, Qt::LeftButton);
    // Still the single error from showing the editor: "Вверх" and "Вниз" add none. The click on
    // "Добавить" that follows brings the second.
    QCOMPARE(m_boxes->errors().size(), 1);
    QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton);
    QCOMPARE(m_boxes->errors().size(), 2);
    // Read through m_log, whose own connection is open, so the count shows that the failed add
    // left the table as it was.
    QCOMPARE(m_log->value(u("select count(*) from usl")), u("3"));
}

// Supplies main(), which creates the QApplication and runs the slots. The class with Q_OBJECT is
// declared in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestFilters)
#include "test_filters.moc"
