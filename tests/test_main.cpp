// The main window: start-up, the list query, display units, the filter chooser, faults, layout.

#include "guitest.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDate>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>

using namespace guitest;

// Drives the application's windows through Qt Test and checks what a user would see in them. A
// test prepares the log file, or leaves it missing, before it shows the main window, because the
// filters and the list are read when the window is shown. Keys, clicks and scroll bar moves then
// go to the chooser or the grid, and the results are read back from the list query, the grid's
// model and the position label, which have to agree. Error boxes end up in m_boxes, where a test
// counts them and can queue an answer in advance.
class TestMain : public WindowSuite {
    Q_OBJECT

private slots:

    void startsOnALog();
    // Qt Test pairs a function with its table by name: displayUnits runs once for each row that
    // displayUnits_data adds. Renaming one means renaming the other, and the QFETCH names must
    // match the column names.
    void displayUnits_data();
    void displayUnits();
    void chooserPickAndType();
    void chooserCompletion_data();
    void chooserCompletion();
    void sameNamesToldApartByPosition();
    void badCondition_data();
    void badCondition();
    void emptyResultAndClosedList();
    void missingOrBrokenFile_data();
    void missingOrBrokenFile();
    void resizeKeepsGridAndLabel();
    void moreThanAHundredFilters();
    void gridAndCursorFollowEachOther();
    void focusByKeyboard_data();
    void focusByKeyboard();
    void keysKeepTheRowInView_data();
    void keysKeepTheRowInView();
    void longListScrollsThroughEveryRecord();
    void typingDoesNotSearch();
    void oneFont_data();
    void oneFont();
    void processLocale_data();
    void processLocale();

private:
    // `records` observations from 1 MHz up, one hertz apart, at «Место 0», «Место 1», ...
    static void numberedPlaces(Log& log, int records)
    {
        // The recursion starts at 0 and stops once i reaches records - 1, which gives exactly
        // `records` rows: for 3 the argument is 2 and the rows are 0, 1 and 2. Frequency rises
        // with i, so in the list's order the zero-based position of a record is also the number in
        // its place name. The long-list tests rely on that.
        log.exec(u("insert into log(freq_rx, qth) with recursive n(i) as (select 0 union all select i + 1 "
                   "from n where i < %1) select 1000000 + i, 'Место ' || i from n")
                     .arg(records - 1));
    }

    // Builds the log that many tests share: three filters and four observations, two of them FM
    // and two in Москва. The observations go in out of frequency order, so a list that comes out
    // sorted was sorted by the query. The caller may drop the returned Log at once or keep it to
    // add filters and run queries. Changing a record here changes the row counts expected
    // throughout the tests.
    std::unique_ptr<Log> standardLog()
    {
        auto log = std::make_unique<Log>(m_folder->log());
        // The null condition means no where clause, so this filter lists every observation.
        log->filter(1, u("Все"), QString());
        log->filter(2, u("FM"), u("mode='FM'"));
        log->filter(3, u("Москва"), u("qth like 'моск*'"));
        log->observation(145500000, u("Москва"), u("МЧС"), u("FM"));
        log->observation(500000, u("Калининград"), u("ВМФ"), u("CW"));
        log->observation(10000000000.0, u("Кронштадт"), QString(), u("USB"));
        log->observation(100100000, u("Москва"), u("Радио России"), u("FM"));
        return log;
    }
};

void TestMain::startsOnALog()
{
    // The returned Log is destroyed at the end of this statement, before the window opens the
    // file. What it wrote stays on disk.
    standardLog();
    mainWindow()->show();
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(mainWindow()->windowTitle(), u("Справочник наблюдений"));
    // The order is by the stored frequency and not by the displayed expression, so a change of
    // unit does not reorder the list; in metres the shown value falls as the frequency rises. The
    // key k settles the order of equal frequencies.
    QCOMPARE(mainWindow()->listQuery->sql(),
             u("select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx, k "));
    QCOMPARE(gridTitles(mainWindow()->grid),
             (QStringList{u("Частота (МГц)"), u("Город"), u("Принадлежность")}));
    // With megahertz as the unit 500000 becomes 0,5 and 10000000000 becomes 10000, without
    // trailing zeros. The observation with no owner ends in an empty field.
    QCOMPARE(gridRows(mainWindow()->grid),
             (QStringList{u("0,5|Калининград|ВМФ"), u("100,1|Москва|Радио России"), u("145,5|Москва|МЧС"),
                          u("10000|Кронштадт|")}));
    auto* header = mainWindow()->grid->horizontalHeader();
    // The expected widths come from the grid's own columnWidthFor, given a character count and the
    // title, so the check does not depend on the pixel metrics of the font.
    QCOMPARE(header->sectionSize(0), mainWindow()->grid->columnWidthFor(12, u("Частота (МГц)")));
    QCOMPARE(header->sectionSize(1), mainWindow()->grid->columnWidthFor(20, u("Город")));
    // The last column at least as wide as its field, and to the grid's right edge.
    QVERIFY(header->sectionSize(2) >= mainWindow()->grid->columnWidthFor(25, u("Принадлежность")));
    QCOMPARE(header->sectionPosition(2) + header->sectionSize(2), mainWindow()->grid->viewport()->width());
    // The key is field 0 of the query but has no column in the grid. Grid column 0 is therefore
    // the frequency, while value(row, 0) on the query gives the key.
    QVERIFY(!mainWindow()->listQuery->field(u("k")).isVisible());

    QCOMPARE(mainWindow()->filterChooser->count(), 3);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    QCOMPARE(mainWindow()->filterChooser->text(), u("Все"));
    // lastFilter is the index of the last filter and not their number, so three filters give 2.
    QCOMPARE(mainWindow()->lastFilter, 2);
    QCOMPARE(mainWindow()->filterCache[1].name, u("FM"));
    QCOMPARE(mainWindow()->filterCache[1].condition, u("mode='FM'"));
    // The order is the number stored with the filter, here 2, while the position is its zero-based
    // place in the chooser, here 1. The two must not be mixed up when the cache is indexed.
    QCOMPARE(mainWindow()->filterCache[1].order, 2);
    QCOMPARE(mainWindow()->filterCache[1].position, 1);
    QCOMPARE(mainWindow()->filterCache[0].condition, QString());

    QCOMPARE(mainWindow()->positionLabel->text(), u("<1/4>"));
    // An inactive window has no application-wide focus widget, but it still remembers which child
    // is to receive the focus. Any of the three forms is accepted, so the check does not depend on
    // the window being activated.
    QVERIFY(mainWindow()->grid->hasFocus() || QApplication::focusWidget() == mainWindow()->grid ||
            mainWindow()->focusWidget() == mainWindow()->grid);
    // The tester checks the model's consistency when it is constructed and again on the model's
    // signals while it lives, and reports a violation as a test failure.
    QAbstractItemModelTester tester(mainWindow()->grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestMain::displayUnits_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("unitRow");
    QTest::addColumn<double>("freq");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expression");

    // For hertz the expression is the bare column, with no division.
    QTest::newRow("Гц") << u("Гц") << true << 145000000.0 << u("Частота (Гц)") << u("145000000")
                        << u("freq_rx");
    QTest::newRow("КГц") << u("КГц") << true << 500000.0 << u("Частота (КГц)") << u("500")
                         << u("freq_rx/1000");
    QTest::newRow("КГц fraction") << u("КГц") << true << 500500.0 << u("Частота (КГц)") << u("500,5")
                                  << u("freq_rx/1000");
    // Half a hertz has to survive the division and the formatting: 145500000.5 / 1000000 is
    // 145.5000005, shown with all seven decimals.
    QTest::newRow("МГц") << u("МГц") << true << 145500000.5 << u("Частота (МГц)") << u("145,5000005")
                         << u("freq_rx/1000000");
    QTest::newRow("ГГц") << u("ГГц") << true << 9410000000.0 << u("Частота (ГГц)") << u("9,41")
                         << u("freq_rx/1000000000");
    // Wavelength is the one unit with rounding and with a title of its own: 300000000 / 145000000
    // is 2.0689..., which rounds to 2,07.
    QTest::newRow("метры") << u("метры") << true << 145000000.0 << u("Длина волны(м)") << u("2,07")
                           << u("round(300000000/freq_rx,2)");
    // Unit names are matched with regard to case. An unknown unit still appears in the title, but
    // the frequency is shown undivided, in hertz.
    QTest::newRow("lower-case мгц is unknown")
        << u("мгц") << true << 145000000.0 << u("Частота (мгц)") << u("145000000") << u("freq_rx");
    QTest::newRow("empty unit") << QString(u("")) << true << 145000000.0 << u("Частота ()") << u("145000000")
                                << u("freq_rx");
    // Here the table has no unit row at all, unlike the row above, where the row exists with an
    // empty unit. Both lead to the same title and the same undivided frequency.
    QTest::newRow("no freq_in row") << QString() << false << 145000000.0 << u("Частота ()") << u("145000000")
                                    << u("freq_rx");
}

void TestMain::displayUnits()
{
    QFETCH(QString, unit);
    QFETCH(bool, unitRow);
    QFETCH(double, freq);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(QString, expression);

    // The second argument decides whether the log has a unit row. The unit is set only when it has
    // one, which keeps the missing row apart from the empty unit.
    Log log(m_folder->log(), unitRow);
    if (unitRow)
        log.unit(unit);
    log.filter(1, u("Все"), QString());
    log.observation(freq, u("Москва"), u("МЧС"));
    mainWindow()->show();
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u"\n")));
    QCOMPARE(mainWindow()->listQuery->sql(),
             u("select k,(") + expression + u(") as fr, qth, pr from log  order by freq_rx, k "));
    QCOMPARE(gridTitles(mainWindow()->grid).value(0), title);
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{shown + u("|Москва|МЧС")});
}

void TestMain::chooserPickAndType()
{
    standardLog();
    mainWindow()->show();
    platform::ComboBox* chooser = mainWindow()->filterChooser;
    // The spy is attached after the window is shown, so it counts only the changes that the test
    // itself causes.
    QSignalSpy changes(chooser, &platform::ComboBox::change);

    // Picking the next filter with the keyboard runs the list query at once.
    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(chooser->itemIndex(), 1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(mainWindow()->listQuery->sql(),
             u("select k,(freq_rx/1000000) as fr, qth, pr from log where mode='FM' order by freq_rx, k "));
    QCOMPARE(gridRows(mainWindow()->grid),
             (QStringList{u("100,1|Москва|Радио России"), u("145,5|Москва|МЧС")}));
    QCOMPARE(mainWindow()->positionLabel->text(), u("<1/2>"));

    // Typing the beginning of a name completes it and selects that filter (case does not matter).
    chooser->lineEdit()->selectAll();
    // The letters arrive one at a time. After "м" the rest of "Москва" is filled in and selected,
    // so "о" replaces that selection and leaves "сква" selected. The text takes its capital letter
    // from the filter's name.
    typeText(chooser->lineEdit(), u("мо"));
    QCOMPARE(chooser->text(), u("Москва"));
    QCOMPARE(chooser->lineEdit()->selectedText(), u("сква"));
    QCOMPARE(chooser->itemIndex(), 2);
    QCOMPARE(gridRows(mainWindow()->grid).size(), 2);
    QVERIFY(mainWindow()->listQuery->sql().contains(u("where qth like 'моск*'")));

    // Backspace removes the completed part: no filter is selected, every observation is listed.
    QTest::keyClick(chooser->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(chooser->text(), u("Мо"));
    QCOMPARE(chooser->itemIndex(), -1);
    QCOMPARE(mainWindow()->listQuery->sql(),
             u("select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx, k "));
    QCOMPARE(gridRows(mainWindow()->grid).size(), 4);

    // Text that begins no name leaves no filter selected.
    chooser->lineEdit()->selectAll();
    typeText(chooser->lineEdit(), u("xyz"));
    QCOMPARE(chooser->itemIndex(), -1);
    QCOMPARE(gridRows(mainWindow()->grid).size(), 4);
    QVERIFY(m_boxes->errors().isEmpty());

    // Re-reading the filters selects the first filter again, without a change event.
    const int before = changes.count();
    mainWindow()->fillFilterChooser();
    QCOMPARE(chooser->itemIndex(), 0);
    QCOMPARE(chooser->text(), u("Все"));
    QCOMPARE(changes.count(), before);
}

void TestMain::chooserCompletion_data()
{
    QTest::addColumn<QString>("typed"); // over the whole text, selected
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("rows");

    QTest::newRow("one letter") << u("М") << 0 << u("Москва") << u("осква") << 2 << 2;
    QTest::newRow("the first letter of the text replaced") << u("в") << 0 << u("Все") << u("се") << 0 << 4;
    // "FM" is itself a filter's name and a beginning of "FM2". Once the last character is typed,
    // the longer name must be the one selected. No observation has the mode FM2, hence 0 rows.
    QTest::newRow("a whole name") << u("FM2") << 0 << u("FM2") << QString() << 3 << 0;
    // What remains after Backspace is exactly the name of another filter, yet nothing is selected
    // and all four observations are listed: deleting text does not pick a filter even when the
    // rest matches in full.
    QTest::newRow("Backspace down to another name") << u("FM2") << 1 << u("FM") << QString() << -1 << 4;
}

void TestMain::chooserCompletion()
{
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(int, index);
    QFETCH(int, rows);

    // The temporary Log lives until the end of the whole statement, so the fourth filter is added
    // before it is destroyed.
    standardLog()->filter(4, u("FM2"), u("mode='FM2'"));
    mainWindow()->show();
    platform::ComboBox* chooser = mainWindow()->filterChooser;
    QTest::mouseClick(chooser->lineEdit(), Qt::LeftButton);
    // After the click the focus may be held by the combo box or by its line edit. The keys go to
    // whichever has it, as a user's would, and both are accepted.
    QWidget* box = mainWindow()->focusWidget();
    QVERIFY(box == chooser || box == chooser->lineEdit());
    // Ctrl+A selects the old text, so the typed text replaces it. This goes through the keyboard,
    // where chooserPickAndType calls selectAll directly.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(box, typed);
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(chooser->text(), text);
    QCOMPARE(chooser->lineEdit()->selectedText(), selected);
    QCOMPARE(chooser->itemIndex(), index);
    QCOMPARE(gridRows(mainWindow()->grid).size(), rows);
}

// Two filters share a name and differ only in their conditions. Looking a filter up by its text
// would find the same one both times, so the condition has to be taken by the chooser's index: 2
// gives the AM record and 1 the FM record.
void TestMain::sameNamesToldApartByPosition()
{
    Log log(m_folder->log());
    log.filter(1, u("Все"), QString());
    log.filter(2, u("Связь"), u("mode='FM'"));
    log.filter(3, u("Связь"), u("mode='AM'"));
    log.observation(145000000, u("Москва"), u("FM-станция"), u("FM"));
    log.observation(7000000, u("Тверь"), u("AM-станция"), u("AM"));
    mainWindow()->show();

    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 2);
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{u("7|Тверь|AM-станция")});
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Up);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{u("145|Москва|FM-станция")});
}

void TestMain::badCondition_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message"); // a part of what the error box says

    QTest::newRow("unknown column") << u("nosuch = 1") << u("nosuch");
    QTest::newRow("syntax") << u("mode = = 'FM'") << u("Синтаксическая ошибка");
    // The text after the semicolon would be a second statement if it were run. The error is
    // expected before anything is executed, and badCondition counts the records afterwards to
    // prove that none was deleted.
    QTest::newRow("second statement") << u("1; delete from log") << u("одна инструкция");
    QTest::newRow("drop after the condition")
        << u("k in (select k from log) ; drop table log") << u("одна инструкция");
    // This recursion has no end condition, so running it would not finish. It has to be refused
    // rather than tried.
    QTest::newRow("recursive") << u("k in (with recursive c(x) as (select 1 union all select x+1 from c) "
                                    "select x from c)")
                               << u("не разрешён");
}

void TestMain::badCondition()
{
    QFETCH(QString, condition);
    QFETCH(QString, message);

    // The Log is kept for the whole test because the record count is queried through it at the
    // end.
    auto log = standardLog();
    log->filter(4, u("Плохой"), condition);
    mainWindow()->show();
    // A bad condition does no harm until its filter is chosen: showing the window runs only the
    // first filter.
    QVERIFY(m_boxes->errors().isEmpty());

    mainWindow()->filterChooser->setFocus();
    // Each key press selects the next filter and runs its query, so the two valid filters are
    // passed on the way to index 3. Exactly one error in the end means that they raised none.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 3);
    QCOMPARE(m_boxes->errors().size(), 1);
    const QString error = m_boxes->errors().first();
    QVERIFY2(error.contains(message), qPrintable(error));
    // Named, so that the user knows which filter to mend, and where.
    QVERIFY2(error.startsWith(u("Фильтр «Плохой»: ")), qPrintable(error));
    QVERIFY2(
        error.endsWith(u(" Исправьте условие этого фильтра в окне «Настройка фильтров» (меню «Настройки»).")),
        qPrintable(error));
    // The cast gives both sides of QCOMPARE the same type. The box has to belong to the main
    // window.
    QCOMPARE(m_boxes->shown.first().owner, static_cast<QWidget*>(mainWindow()));
    // A failed query leaves the grid empty instead of showing the rows of the filter before it,
    // while the chooser and the cache keep all four filters so that the user can move on.
    QCOMPARE(mainWindow()->grid->model()->rowCount(), 0);
    QCOMPARE(mainWindow()->filterChooser->count(), 4);
    QCOMPARE(mainWindow()->lastFilter, 3);
    QCOMPARE(log->value(u("select count(*) from log")), u("4"));

    // Another filter recovers.
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Up);
    // One step up is the filter «Москва», which has two records. The error count stays at 1, so
    // the recovery raised no further box.
    QCOMPARE(gridRows(mainWindow()->grid).size(), 2);
    QCOMPARE(m_boxes->errors().size(), 1);
}

void TestMain::emptyResultAndClosedList()
{
    auto log = standardLog();
    log->filter(4, u("Ничего"), u("1=0"));
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    // With no records the record number is -1 and the count is 0, and the label shows both as they
    // are.
    QCOMPARE(mainWindow()->positionLabel->text(), u("<-1/0>"));

    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Up);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<1/2>"));
    // Hiding closes the connection and the list; the label keeps its last text.
    mainWindow()->hide();
    QVERIFY(!mainWindow()->listQuery->isActive());
    QCOMPARE(mainWindow()->positionLabel->text(), u("<1/2>"));
    QCOMPARE(mainWindow()->grid->model()->rowCount(), 0);
}

void TestMain::missingOrBrokenFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << QByteArray() << u("не найден в папке");
    QTest::newRow("random bytes") << QByteArray(4096, 'x') << u("не является базой данных");
    // The name is 15 characters long and replaces 15 bytes at offset 4, so the array keeps its
    // 2048 bytes. This content has to be told apart from the random bytes above, because the
    // message expected for it names the import command.
    QByteArray jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QTest::newRow("old engine") << jet << u("logdb import");
}

void TestMain::missingOrBrokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    if (!content.isEmpty()) {
        // The file object is closed on leaving this block, which writes out its buffer before the
        // window opens the file.
        QFile f(m_folder->log());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Design-time texts as they would be on a fresh start.
    mainWindow()->filterChooser->clearItems();
    mainWindow()->filterChooser->setText(u("ComboBox1"));
    mainWindow()->positionLabel->setText(u("Label1"));

    mainWindow()->show();
    // The window must appear even though the log could not be opened, with one error box and not
    // one for each step that failed.
    QVERIFY(mainWindow()->isVisible());
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(message), qPrintable(m_boxes->errors().first()));
    QCOMPARE(mainWindow()->grid->model()->rowCount(), 0);
    QCOMPARE(mainWindow()->filterChooser->text(), u("ComboBox1"));
    QCOMPARE(mainWindow()->positionLabel->text(), u("Label1"));
    if (content.isEmpty()) {
        // Opening a log that is not there must not create an empty file in its place.
        QVERIFY(!QFile::exists(m_folder->log()));
    } else {
        QFile f(m_folder->log());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A file that was refused must be left byte for byte as it was.
        QCOMPARE(f.readAll(), content);
    }
}

void TestMain::resizeKeepsGridAndLabel()
{
    standardLog();
    mainWindow()->show();
    // The margins are counted from the window's frame and not from its client area: 8 pixels to
    // the right of the grid and 65 below it, with the label 3 pixels under the grid's bottom edge.
    auto check = [this] {
        QCOMPARE(mainWindow()->grid->width(),
                 mainWindow()->frameGeometry().width() - mainWindow()->grid->x() - 8);
        QCOMPARE(mainWindow()->grid->height(),
                 mainWindow()->frameGeometry().height() - mainWindow()->grid->y() - 65);
        QCOMPARE(mainWindow()->positionLabel->y(),
                 mainWindow()->grid->y() + mainWindow()->grid->height() + 3);
    };
    check();
    const int gridHeight = mainWindow()->grid->height();
    const int labelTop = mainWindow()->positionLabel->y();
    mainWindow()->resize(mainWindow()->width(), mainWindow()->height() + 50);
    // The layout may follow the resize only after some events have been handled, so the first
    // comparison retries. Once the grid has its new height, the label can be compared directly.
    QTRY_COMPARE(mainWindow()->grid->height(), gridHeight + 50);
    QCOMPARE(mainWindow()->positionLabel->y(), labelTop + 50);
    check();
    mainWindow()->resize(mainWindow()->width() + 30, mainWindow()->height());
    // Unlike the check above, this leaves out the grid's x, so the two formulas agree only while
    // the grid starts at the window's left edge.
    QTRY_COMPARE(mainWindow()->grid->width(), mainWindow()->frameGeometry().width() - 8);
}

void TestMain::moreThanAHundredFilters()
{
    Log log(m_folder->log());
    // Filter i has the condition k = i, so each filter picks a single observation by its key.
    log.exec(u("with recursive n(i) as (select 1 union all select i+1 from n where i < 150) "
               "insert into usl(npp, name, usl) select i, 'Фильтр ' || i, 'k = ' || i from n"));
    for (int i = 0; i < 150; ++i)
        log.observation(1000000 + i, u("Место"), QString::number(i + 1));
    mainWindow()->show();
    QCOMPARE(mainWindow()->filterChooser->count(), 150);
    QCOMPARE(mainWindow()->lastFilter, 149);
    QCOMPARE(mainWindow()->filterCache.back().name, u("Фильтр 150"));
    mainWindow()->filterChooser->setFocus();
    mainWindow()->filterChooser->lineEdit()->selectAll();
    // Shorter filter names such as «Фильтр 1» and «Фильтр 15» are passed while typing. Only the
    // complete text decides the final index, 149.
    typeText(mainWindow()->filterChooser->lineEdit(), u("Фильтр 150"));
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 149);
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{u("1,000149|Место|150")});
}

void TestMain::gridAndCursorFollowEachOther()
{
    standardLog();
    mainWindow()->show();
    platform::DataGrid* grid = mainWindow()->grid;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    // Record numbers count from 1, while the rows of the grid and of value() count from 0, so the
    // second row is record 2.
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 2);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<2/4>"));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 4);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<4/4>"));

    // A locate in code moves the grid's current row and its indicator.
    const qint64 key = mainWindow()->listQuery->value(1, 0).toLongLong();
    QVERIFY(mainWindow()->listQuery->locate(u("k"), key));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->model()->headerData(1, Qt::Vertical).toString(), u("▶"));
    // The indicator must also leave the row it was on, otherwise two rows would look current.
    QCOMPARE(grid->model()->headerData(3, Qt::Vertical).toString(), QString());
    QCOMPARE(mainWindow()->positionLabel->text(), u("<2/4>"));

    // A click on a row moves the cursor there.
    const QRect cell = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 3);
}

void TestMain::oneFont_data()
{
    QTest::addColumn<QWidget*>("window");
    QTest::addColumn<bool>("bigButtons"); // the tool windows' buttons are drawn at 16 pixels
    // The casts are needed because the column holds QWidget*, and a row's data must have exactly
    // the column's type. The pointers are taken while the table is built, so the windows have to
    // exist by then and outlive the run.
    QTest::newRow("mainWindow") << static_cast<QWidget*>(mainWindow()) << false;
    QTest::newRow("displayOptions") << static_cast<QWidget*>(displayOptions()) << true;
    QTest::newRow("recordEditor") << static_cast<QWidget*>(editor()) << true;
    QTest::newRow("filterEditor") << static_cast<QWidget*>(filterEditor()) << true;
}

// One font draws every caption, none narrowed to fit, and every caption is read whole: a label ends
// before the box it names, and a button's or radio button's text fits inside it.
void TestMain::oneFont()
{
    QFETCH(QWidget*, window);
    QFETCH(bool, bigButtons);
    auto log = standardLog();
    mainWindow()->show();
    window->show();
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren does not include the window itself, so it is added to have its own font checked
    // too.
    widgets << window;
    for (QWidget* w : std::as_const(widgets)) {
        const QByteArray name = w->metaObject()->className() + QByteArray(" ") + w->objectName().toUtf8();
        // Only push buttons in the tool windows are expected at 16 pixels. Other widgets there,
        // and the push buttons of the main window, are held to 11.
        const bool big = bigButtons && qobject_cast<QPushButton*>(w);
        QVERIFY2(QFontInfo(w->font()).family() == u("Liberation Sans"),
                 name + " " + QFontInfo(w->font()).family().toUtf8());
        QVERIFY2(w->font().pixelSize() == (big ? 16 : 11), name);
        // Either value means that no narrowing was asked for; a condensed font would have a
        // stretch below 100.
        QVERIFY2(w->font().stretch() == QFont::AnyStretch || w->font().stretch() == QFont::Unstretched, name);
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible()) {
            const int text = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(text <= label->width(), name);
            // The overlap is checked only for a label on the same line as its box. It uses the end
            // of the text and not the label's right edge, since a label may be wider than its
            // text.
            if (QWidget* box = label->buddy(); box && box->y() == label->y())
                QVERIFY2(label->x() + text < box->x(), name);
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            QVERIFY2(button->sizeHint().width() <= button->width(), name);
    }
}

void TestMain::processLocale_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("frequency"); // 145.5 MHz in the grid
    QTest::addColumn<QString>("dateFormat");

    // The three neutral locales name no language or country, so the program falls back to Russian
    // for them. A locale that the user did choose is kept.
    QTest::newRow("C: Russian") << QLocale::c() << u("145,5") << u("dd.MM.yyyy");
    QTest::newRow("C.UTF-8: Russian") << QLocale(u("C.UTF-8")) << u("145,5") << u("dd.MM.yyyy");
    QTest::newRow("POSIX: Russian") << QLocale(u("POSIX")) << u("145,5") << u("dd.MM.yyyy");
    QTest::newRow("Russian") << QLocale(u("ru_RU")) << u("145,5") << u("dd.MM.yyyy");
    // This row proves that a chosen locale is respected: it differs from Russian both in the
    // decimal separator and in the date format. The German row expects the same texts as the
    // Russian one.
    QTest::newRow("chosen: US English") << QLocale(u("en_US")) << u("145.5") << u("M/d/yyyy");
    QTest::newRow("chosen: German") << QLocale(u("de_DE")) << u("145,5") << u("dd.MM.yyyy");
}

// The locale a process starts with decides how the grid shows numbers and the editor offers dates.
void TestMain::processLocale()
{
    QFETCH(QLocale, system);
    QFETCH(QString, frequency);
    QFETCH(QString, dateFormat);

    // The default locale belongs to the whole process. The guard puts Russian back even when a
    // failed check returns early, so the tests that follow still find the decimal comma.
    const auto restore = qScopeGuard([] { useRussianLocale(); });
    // The locale has to be set before the window is shown, because the numbers in the grid are
    // formatted with it.
    QLocale::setDefault(forms::programLocale(system));
    auto log = standardLog();
    mainWindow()->show();
    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY2(gridRows(mainWindow()->grid).contains(frequency + u("|Москва|МЧС")),
             qPrintable(gridRows(mainWindow()->grid).join(u("; "))));
    // Insert in the grid opens the editor for a new observation, which offers today's date in the
    // locale's short format.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->dateEdit->text(), QDate::currentDate().toString(dateFormat));
}

void TestMain::focusByKeyboard_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys"); // from the grid, on its first cell
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("column");

    const auto ctrlTab = QKeyCombination(Qt::ControlModifier, Qt::Key_Tab);
    // Tab steps through the cells of a row, so leaving the grid takes Ctrl+Tab. The column
    // expected last tells the two apart: 1 after Tab, and still 0 after the focus has gone to the
    // chooser.
    QTest::newRow("Tab moves within the grid") << QList<QKeyCombination>{Qt::Key_Tab} << u("grid") << 1;
    QTest::newRow("Ctrl+Tab: the chooser") << QList<QKeyCombination>{ctrlTab} << u("filterChooser") << 0;
    // Qt reports Tab with Shift as Key_Backtab, so the test has to send that key. Forwards and
    // backwards both reach the chooser.
    QTest::newRow("Ctrl+Shift+Tab: the chooser")
        << QList<QKeyCombination>{QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab)}
        << u("filterChooser") << 0;
    QTest::newRow("Ctrl+Tab, Tab: back to the grid")
        << QList<QKeyCombination>{ctrlTab, Qt::Key_Tab} << u("grid") << 0;
    QTest::newRow("Ctrl+Tab, Shift+Tab: back to the grid")
        << QList<QKeyCombination>{ctrlTab, QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)} << u("grid")
        << 0;
}

void TestMain::focusByKeyboard()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, focus);
    QFETCH(int, column);

    standardLog();
    mainWindow()->show();
    mainWindow()->activateWindow();
    // The keys are sent to the window and not to a widget, so the window must be active before
    // they are passed to the child with the focus.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    mainWindow()->grid->setFocus(); // where the last test left it
    for (const QKeyCombination key : keys) {
        // Sending to the window handle lets Qt find the receiver itself. Each key therefore lands
        // where the one before it left the focus.
        QTest::keyClick(mainWindow()->windowHandle(), key.key(), key.keyboardModifiers());
        QWidget* w = mainWindow()->focusWidget();
        QVERIFY(w);
        // Checked after every key, so that the focus cannot pass through a hidden widget on its
        // way.
        QVERIFY2(w->isVisible(), w->metaObject()->className());
    }
    QWidget* w = mainWindow()->focusWidget();
    // The combo box may hand the focus to its inner line edit, which is a child with another name.
    // The parent is compared in that case.
    if (w->parentWidget() == mainWindow()->filterChooser)
        w = w->parentWidget();
    QCOMPARE(w->objectName(), focus);
    QCOMPARE(mainWindow()->grid->currentIndex().column(), column);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 1);
}

void TestMain::keysKeepTheRowInView_data()
{
    using Keys = QList<QKeyCombination>;
    QTest::addColumn<int>("records");
    QTest::addColumn<Keys>("keys"); // from the first row
    QTest::addColumn<int>("row");   // -1: anywhere below the first
    QTest::addColumn<bool>("fromEnd");

    const auto ctrl = [](Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); };
    // A short list, and one longer than the rows the grid's model holds at a time.
    for (const int records : {40, 3 * platform::QueryModel::windowSize()}) {
        // Starts a table row named after the keys and the list's length, and fills its first
        // column. The caller streams the remaining three: the keys, the row and the side it is
        // counted from.
        const auto row = [records](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1 of %2").arg(QLatin1String(name)).arg(records)))
                   << records;
        };
        // With fromEnd set, the row is counted back from the last record: 0 is the last one,
        // record 39 of 40 counting from 0. Plain End and Home change the record here and do not
        // merely move along the row.
        row("End: the last row") << Keys{Qt::Key_End} << 0 << true;
        row("Ctrl+End") << Keys{ctrl(Qt::Key_End)} << 0 << true;
        row("Ctrl+End, Home") << Keys{ctrl(Qt::Key_End), Qt::Key_Home} << 0 << false;
        row("Ctrl+End, Ctrl+Home") << Keys{ctrl(Qt::Key_End), ctrl(Qt::Key_Home)} << 0 << false;
        // How far a page goes depends on the height of the grid, so only the direction is checked:
        // below the first row here, and above the last one for Page Up from the end.
        row("Page Down twice") << Keys{Qt::Key_PageDown, Qt::Key_PageDown} << -1 << false;
        row("Down ten times") << Keys(10, Qt::Key_Down) << 10 << false;
        row("Tab to the last column") << Keys{Qt::Key_Tab, Qt::Key_Tab} << 0 << false;
        // One up from the end: with 40 records the expected zero-based record is 40 - 1 - 1 = 38.
        row("Ctrl+End, Up") << Keys{ctrl(Qt::Key_End), Qt::Key_Up} << 1 << true;
        row("Ctrl+End, Page Up") << Keys{ctrl(Qt::Key_End), Qt::Key_PageUp} << -1 << true;
    }
}

void TestMain::keysKeepTheRowInView()
{
    QFETCH(int, records);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, row);
    QFETCH(bool, fromEnd);

    Log log(m_folder->log());
    // The frequencies rise by 1000 Hz with i, so record i in the list is the place ending in i.
    // The long texts make the columns wider than the narrowed window.
    log.exec(u("insert into log(freq_rx, qth, pr) with recursive n(i) as (select 0 union all select i + 1 "
               "from n where i < %1) select 12226000 + i * 1000, 'Город на краю света ' || i, "
               "'Владелец с длинным именем' from n")
                 .arg(records - 1));
    log.unit(u("Гц"));
    mainWindow()->show();
    platform::DataGrid* grid = mainWindow()->grid;
    // Narrower than its columns.
    mainWindow()->resize(300, mainWindow()->height());
    QTRY_VERIFY(grid->horizontalScrollBar()->isVisible());
    grid->setFocus();
    for (const QKeyCombination key : keys)
        QTest::keyClick(grid, key.key(), key.keyboardModifiers());
    // Turned into a zero-based number, to compare with the number in the place name.
    const int record = mainWindow()->listQuery->recordNumber() - 1;
    if (row < 0)
        QVERIFY(fromEnd ? record < records - 1 : record > 0);
    else
        QCOMPARE(record, fromEnd ? records - 1 - row : row);
    // The grid's current row is that record, marked, with the frequency column from its left edge, whole.
    const QModelIndex current = grid->currentIndex();
    QVERIFY(current.isValid());
    // The record is recognised by its text and not by its row, because in a long list the model
    // holds only some of the records and a model row need not equal the record number.
    QCOMPARE(grid->model()->index(current.row(), 1).data().toString(),
             u("Город на краю света %1").arg(record));
    QCOMPARE(grid->model()->headerData(current.row(), Qt::Vertical).toString(), u("▶"));
    // The view must not stay scrolled sideways, not even after Tab has gone to the last column, or
    // the frequency would be cut off.
    QCOMPARE(grid->columnViewportPosition(0), 0);
    const QRect cell = grid->visualRect(grid->model()->index(current.row(), 0));
    QVERIFY2(grid->viewport()->rect().contains(cell), qPrintable(u("row %1 at %2..%3 of %4")
                                                                     .arg(current.row())
                                                                     .arg(cell.top())
                                                                     .arg(cell.bottom())
                                                                     .arg(grid->viewport()->height())));
}

// A list longer than the rows the grid's model holds: the scroll bar counts the records and reaches the
// last; clicks, the cursor's moves and a delete show the records where they stand.
void TestMain::longListScrollsThroughEveryRecord()
{
    // Three times what the model holds, so the start, the middle and the end cannot all be loaded
    // at once.
    const int records = 3 * platform::QueryModel::windowSize();
    Log log(m_folder->log());
    numberedPlaces(log, records);
    mainWindow()->show();
    // The scroll bars settle to the size the window was left at, and the list's rest is read.
    QCoreApplication::processEvents();
    // The rest of the list is read after the window is shown. Until that is finished the scroll
    // bar cannot stand for the full number of records.
    QTRY_VERIFY(mainWindow()->listQuery->isComplete());
    platform::DataGrid* grid = mainWindow()->grid;
    // Lives through the scrolling, the clicks and the delete below, and so also checks the signals
    // the model sends as its rows are exchanged.
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(grid->model()->rowCount() < records);
    grid->setFocus();
    QScrollBar* bar = grid->verticalScrollBar();
    // One step of the bar is one record. With 100 records and a page of 20 the maximum would be
    // 80, the record at the top when the last page is shown.
    QCOMPARE(bar->maximum() + bar->pageStep(), records);
    // Reads the place shown at a height in the viewport, so it tests what is on the screen and not
    // only what the model holds. The 2 pixels put the point inside the column rather than on its
    // edge.
    const auto placeAt = [grid](int y) {
        return grid->indexAt(QPoint(grid->columnViewportPosition(1) + 2, y))
            .siblingAtColumn(1)
            .data()
            .toString();
    };
    const auto clickAt = [grid](int y) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(grid->columnViewportPosition(1) + 2, y));
    };
    const int bottom = grid->viewport()->height() - 3;

    // Scrolling does not move the cursor; a click on a row scrolled to does.
    bar->setValue(bar->maximum());
    QCOMPARE(placeAt(bottom), u("Место %1").arg(records - 1));
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 1);
    clickAt(bottom);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), records);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<%1/%1>").arg(records));
    QCOMPARE(grid->model()->headerData(grid->currentIndex().row(), Qt::Vertical).toString(), u("▶"));

    // The bar's value is the zero-based number of the top record, so the record at the top is
    // records / 2 and its record number is one higher.
    bar->setValue(records / 2);
    QCOMPARE(placeAt(2), u("Место %1").arg(records / 2));
    clickAt(2);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), records / 2 + 1);
    QCOMPARE(grid->currentIndex().siblingAtColumn(1).data().toString(), u("Место %1").arg(records / 2));

    // Scrolled away from the current row, a key moves from it and brings it back into view.
    bar->setValue(0);
    QCOMPARE(placeAt(2), u("Место 0"));
    // The key counts from the cursor at records / 2 + 1 and not from the rows in view, which start
    // at 0. The expected record is therefore records / 2 + 2, whose zero-based place number is
    // records / 2 + 1.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), records / 2 + 2);
    QCOMPARE(placeAt(grid->visualRect(grid->currentIndex()).center().y()),
             u("Место %1").arg(records / 2 + 1));
    QCOMPARE(grid->model()->headerData(grid->currentIndex().row(), Qt::Vertical).toString(), u("▶"));

    // A locate in code moves the grid there.
    const qint64 key = mainWindow()->listQuery->value(10, 0).toLongLong();
    QVERIFY(mainWindow()->listQuery->locate(u("k"), key));
    QCOMPARE(placeAt(grid->visualRect(grid->currentIndex()).center().y()), u("Место 10"));
    QCOMPARE(mainWindow()->positionLabel->text(), u("<11/%1>").arg(records));

    // A delete at the list's end: the rows shown are the records that stay.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // The answer must be queued before the key is pressed, because the confirmation is asked while
    // the key is being handled.
    m_boxes->answers << QMessageBox::Yes;
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(mainWindow()->listQuery->recordCount(), records - 1);
    // The deleted record was the last, so the cursor moves back to the new last one, which carries
    // the place number records - 2.
    QCOMPARE(mainWindow()->listQuery->recordNumber(), records - 1);
    QCOMPARE(placeAt(bottom), u("Место %1").arg(records - 2));
    QCOMPARE(grid->currentIndex().siblingAtColumn(1).data().toString(), u("Место %1").arg(records - 2));
    const QStringList shown = gridRows(grid);
    // After the delete the model holds the end of the list, so its first row is the number of rows
    // read less the number of rows held: 299 read and 100 held would start at «Место 199». Each
    // row must continue from there without a gap or a repeat.
    const int first = mainWindow()->listQuery->rowsRead() - int(shown.size());
    for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(shown[row].section(QLatin1Char('|'), 1, 1), u("Место %1").arg(first + row));
}

// The grid has no search by typing: a letter or digit typed into it leaves the cursor where it is (on a
// long list the view would search only the rows its model holds at a time).
void TestMain::typingDoesNotSearch()
{
    const int records = 3 * platform::QueryModel::windowSize();
    Log log(m_folder->log());
    numberedPlaces(log, records);
    mainWindow()->show();
    platform::DataGrid* grid = mainWindow()->grid;
    grid->setFocus();
    QTest::keyClicks(grid, QStringLiteral("10"));
    // The query's cursor and the grid's current row are checked separately, since a search in the
    // view could move one of them.
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 1);
    QCOMPARE(grid->currentIndex().siblingAtColumn(1).data().toString(), u("Место 0"));
}

// Generates main, which creates the application and runs the private slots in the order they are
// declared. The moc file has to be included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestMain)
#include "test_main.moc"
