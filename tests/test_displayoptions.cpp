// The display options window: its layout, reading the stored unit on show, saving and cancelling.

#include "captionwidth.h"
#include "guitest.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

using namespace guitest;

namespace {

// A click where the user aims: on the round indicator.
void clickRadio(QRadioButton* button)
{
    // The style works out the indicator's place from the option, so the option first takes the
    // button's size and state. The rectangle comes back in the button's own coordinates, which is
    // what mouseClick() expects, so no mapping is needed.
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect indicator = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}

// The row counts from 0 and must exist and be in sight. The click goes to the viewport and not to
// the grid itself, because visualRect() answers in viewport coordinates and an item view takes its
// mouse input there.
void clickRow(platform::DataGrid* grid, int row)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The text of the grid's current row, cells joined by '|'.
QString currentRow(platform::DataGrid* grid)
{
    const int row = grid->currentIndex().row();
    const QStringList rows = gridRows(grid);
    // Without a current index the row is -1; the answer is then a null string, which fails a
    // test's comparison instead of reading outside the list.
    return row >= 0 && row < rows.size() ? rows[row] : QString();
}

// Both texts are compared with commandQuery->sql() to tell how far a handler got: the select is
// there after a show or a finished save, the update when the save stopped at its own statement.
const QString selectUnit = QString::fromUtf8("select str_val from vars where var_name='freq_in'");
const QString updateUnit = QString::fromUtf8("update vars set str_val=(:p1) where var_name='freq_in'");

} // namespace

// A test that needs data builds the log first, then shows the main window, then opens the options
// through their action. Results are read from three sides: the log file, the main window's grid
// and queries, and the message boxes recorded in m_boxes. The data tables number the buttons 1 to
// 5, from hertz to metres, with 0 for none checked.
class TestDisplayOptions : public WindowSuite {
    Q_OBJECT

private slots:

    void window();
    void members_data();
    void members();
    void placementAndSize();
    void buttonsFormOneGroup();
    void showChecksStoredUnit_data();
    void showChecksStoredUnit();
    void saveUnit_data();
    void saveUnit();
    void saveWithSecondFilter_data();
    void saveWithSecondFilter();
    void cancelStoresNothing();
    void saveWithNoneChecked_data();
    void saveWithNoneChecked();
    void saveWithoutUnitRow();
    void failures_data();
    void failures();
    void saveWhileChosenFilterIsBroken();
    void keyboard_data();
    void keyboard();

private:
    // n runs from 1 to 5. There is no bounds check, so the 0 that the data tables use for "none
    // checked" has to be dealt with before the call, as checkedName() does.
    QRadioButton* radioButton(int n)
    {
        const std::array<QRadioButton*, 5> all{
            displayOptions()->hertzButton, displayOptions()->kilohertzButton,
            displayOptions()->megahertzButton, displayOptions()->gigahertzButton,
            displayOptions()->metresButton};
        return all[size_t(n - 1)];
    }

    // The names of the checked radio buttons, so that a failure shows what was checked.
    QStringList checkedButtons()
    {
        // The loop does not stop at the first checked button, so two buttons checked at once give
        // two names and the comparison fails.
        QStringList names;
        for (int n = 1; n <= 5; ++n) {
            if (radioButton(n)->isChecked())
                names << radioButton(n)->objectName();
        }
        return names;
    }

    // Gives the list that checkedButtons() should return: 3 gives {"megahertzButton"}, 0 an empty
    // list. Comparing whole lists also proves that the other buttons are unchecked.
    QStringList checkedName(int n)
    {
        return n == 0 ? QStringList() : QStringList{radioButton(n)->objectName()};
    }

    // A failing QVERIFY in here leaves this helper but not the test that called it, which goes on
    // with its next line.
    void openOptions()
    {
        mainWindow()->displayOptionsAction->trigger();
        QVERIFY(displayOptions()->isVisible());
    }

    // Three observations sorted by frequency; the middle one, 145 MHz, is the record the tests follow.
    std::unique_ptr<Log> standardLog(const QString& firstFilter = {}, bool unitRow = true)
    {
        // The file stays when the Log object is dropped, so a test that does not look into the log
        // may ignore the result. The stored unit is МГц until a test calls unit(); with unitRow
        // false the vars table stays empty.
        auto log = std::make_unique<Log>(m_folder->log(), unitRow);
        log->filter(1, u("Первый"), firstFilter);
        log->filter(2, u("FM"), u("mode='FM'"));
        log->observation(100000000, u("Москва"), u("Радио России"), u("FM"));
        m_key = log->observation(145000000, u("Калуга"), u("МЧС"), u("FM"));
        log->observation(433920000, u("Москва"), u("ЛПД"), u("AM"));
        return log;
    }

    // Set by standardLog(). Tests compare it with the list query's field k, which tells the same
    // record from another one that happens to stand in the same row.
    qint64 m_key = 0;
};

void TestDisplayOptions::window()
{
    QCOMPARE(displayOptions()->windowTitle(), u("Параметры отображения частоты сигнала"));
    QVERIFY(displayOptions()->isWindow());
    QVERIFY(!displayOptions()->isVisible()); // created hidden
    QCOMPARE(displayOptions()->font().pixelSize(), 11);

    // The frame has no items of its own; the five buttons belong to the window, in one exclusive group.
    QCOMPARE(displayOptions()->unitFrame->title(), u("Частота отображается в:"));
    QVERIFY(displayOptions()->unitFrame->findChildren<QAbstractButton*>().isEmpty());
    QVERIFY(!displayOptions()->unitFrame->isCheckable());
    QCOMPARE(displayOptions()->unitFrame->focusPolicy(), Qt::NoFocus);
    // As a child of the window the group is deleted with it. Five members means that the two
    // command buttons stay out of the exclusive choice.
    QCOMPARE(displayOptions()->unitGroup->parent(), displayOptions());
    QVERIFY(displayOptions()->unitGroup->exclusive());
    QCOMPARE(displayOptions()->unitGroup->buttons().size(), 5);

    // Tab order: the unit buttons 1 to 4, the two command buttons, then "Метрах".
    const QList<QWidget*> members{displayOptions()->hertzButton,     displayOptions()->kilohertzButton,
                                  displayOptions()->megahertzButton, displayOptions()->gigahertzButton,
                                  displayOptions()->metresButton,    displayOptions()->saveButton,
                                  displayOptions()->cancelButton};
    QStringList chain;
    QWidget* w = displayOptions()->hertzButton;
    // The focus chain is a ring that also passes widgets outside the list, so those are skipped.
    // The size limit ends the walk if it keeps meeting listed widgets without coming back to
    // hertzButton.
    do {
        if (members.contains(w))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != displayOptions()->hertzButton && chain.size() <= members.size());
    QCOMPARE(chain,
             (QStringList{u("hertzButton"), u("kilohertzButton"), u("megahertzButton"), u("gigahertzButton"),
                          u("saveButton"), u("cancelButton"), u("metresButton")}));
}

void TestDisplayOptions::members_data()
{
    QTest::addColumn<QString>("name");
    // For the radio buttons only x and the size of this rectangle are compared; their y is judged
    // against the frame, so the y given here is the old design's.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("fontSize");

    QTest::newRow("unitFrame") << u("unitFrame") << QRect(8, 8, 153, 105) << u("Частота отображается в:")
                               << 11;
    QTest::newRow("hertzButton") << u("hertzButton") << QRect(24, 24, 113, 17) << u("Герцах") << 11;
    QTest::newRow("kilohertzButton") << u("kilohertzButton") << QRect(24, 40, 113, 17) << u("КилоГерцах")
                                     << 11;
    QTest::newRow("megahertzButton") << u("megahertzButton") << QRect(24, 56, 113, 17) << u("МегаГерцах")
                                     << 11;
    QTest::newRow("gigahertzButton") << u("gigahertzButton") << QRect(24, 72, 113, 17) << u("ГигаГерцах")
                                     << 11;
    QTest::newRow("metresButton") << u("metresButton") << QRect(24, 88, 113, 17) << u("Метрах") << 11;
    QTest::newRow("saveButton") << u("saveButton") << QRect(176, 16, 153, 41) << u("Сохранить") << 16;
    QTest::newRow("cancelButton") << u("cancelButton") << QRect(176, 72, 153, 41) << u("Отмена") << 16;
}

void TestDisplayOptions::members()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, fontSize);

    // Looking the widget up by its object name puts the name itself under test: an unknown one
    // gives null and ends the row at the next line.
    auto* w = displayOptions()->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), displayOptions());
    QCOMPARE(w->font().pixelSize(), fontSize);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        // Where the old window had it, but below the frame's title and its line, whole inside the frame; one
        // under another.
        QCOMPARE(w->x(), geometry.x());
        QCOMPARE(w->size(), geometry.size());
        QGroupBox* frame = displayOptions()->unitFrame;
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        // The title is part of the option because the contents rectangle depends on it: without a
        // text the style need not reserve a line for the title, and the check below could let a
        // button slide up under it.
        option.text = frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        // Qt's style says where a frame's contents go: under its title and the line drawn beside it.
        const QRect contents =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, frame);
        // subControlRect() answers in the frame's coordinates while the button's y is the
        // window's, so the frame's y is added: with the frame at 8, a contents top of 16 asks for
        // a button y of 24 or more.
        QVERIFY2(w->y() >= frame->y() + contents.top(), qPrintable(QString::number(w->y())));
        // QRect::bottom() is y + height - 1. The frame ends at 8 + 105 - 1 = 112, so a button 17
        // pixels high can start at 96 at the latest.
        QVERIFY(w->geometry().bottom() <= frame->geometry().bottom());
        // The designed rows step by 16 pixels (24, 40, 56, 72, 88), one less than a button's
        // height, so 16 is the distance asked for here and not 17.
        if (radio != displayOptions()->hertzButton)
            QVERIFY(w->y() >= displayOptions()->hertzButton->y() + 16);
    } else {
        QCOMPARE(w->geometry(), geometry);
    }
    if (auto* box = qobject_cast<QGroupBox*>(w))
        QCOMPARE(box->title(), caption);
    else
        QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), caption);
    // The buttons lie above the frame, so the frame never takes their clicks.
    if (qobject_cast<QRadioButton*>(w)) {
        // Qt keeps sibling widgets in children() in stacking order, the topmost last, so a higher
        // index means lying above the frame. childAt() then confirms it from the side of a mouse
        // click.
        const QList<QObject*> order = displayOptions()->children();
        QVERIFY(order.indexOf(w) > order.indexOf(displayOptions()->unitFrame));
        QCOMPARE(displayOptions()->childAt(w->geometry().center()), w);
    }
}

void TestDisplayOptions::placementAndSize()
{
    standardLog();
    mainWindow()->show();
    openOptions();
    // At least the designed 339 pixels, and as wide as a title bar needs for the whole caption.
    const QSize fixed = displayOptions()->size();
    // The height is compared exactly, the width only from below, because the room a caption needs
    // depends on the font in use.
    QCOMPARE(fixed.height(), 122);
    QVERIFY(fixed.width() >= 339);
    QVERIFY2(fixed.width() >= platform::captionWidth(displayOptions()->windowTitle()),
             qPrintable(QString::number(fixed.width())));
    displayOptions()->resize(500, 400);
    QCOMPARE(displayOptions()->size(), fixed);

    // Centred when first shown; later shows keep the place where it was left.
    const QRect screen = displayOptions()->screen()->availableGeometry();
    // One pixel of slack covers the halves lost when centres are worked out in whole pixels.
    QVERIFY(qAbs(displayOptions()->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(displayOptions()->frameGeometry().center().y() - screen.center().y()) <= 1);
    displayOptions()->move(20, 30);
    // The place is read back instead of being taken as (20, 30), so the later comparison also
    // holds where the window system puts the window slightly elsewhere.
    const QPoint left = displayOptions()->pos();
    QTest::mouseClick(displayOptions()->cancelButton, Qt::LeftButton);
    QVERIFY(!displayOptions()->isVisible());
    openOptions();
    QCOMPARE(displayOptions()->pos(), left);
}

void TestDisplayOptions::buttonsFormOneGroup()
{
    standardLog();
    mainWindow()->show();
    openOptions();
    QCOMPARE(checkedButtons(), checkedName(3));
    // The order jumps about instead of going down the column, and it ends on 3, the button that is
    // clicked once more afterwards.
    for (int n : {1, 5, 2, 4, 3}) {
        clickRadio(radioButton(n));
        QCOMPARE(checkedButtons(), checkedName(n));
    }
    // Clicking the checked button again keeps it checked.
    clickRadio(radioButton(3));
    QCOMPARE(checkedButtons(), checkedName(3));
}

void TestDisplayOptions::showChecksStoredUnit_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("unitRow");
    QTest::addColumn<int>("before"); // checked before the show, from the last visit
    QTest::addColumn<int>("expected");

    // In this table the button checked before differs from the expected result in each row, so a
    // show that left the buttons alone could not pass.
    QTest::newRow("Гц") << u("Гц") << true << 5 << 1;
    QTest::newRow("КГц") << u("КГц") << true << 1 << 2;
    QTest::newRow("МГц") << u("МГц") << true << 1 << 3;
    QTest::newRow("ГГц") << u("ГГц") << true << 3 << 4;
    QTest::newRow("метры") << u("метры") << true << 1 << 5;
    QTest::newRow("unknown unit") << u("дюймы") << true << 2 << 0;
    // The unit is matched exactly, with case and trailing spaces. The button checked beforehand is
    // the one a looser match would pick, so the row also shows that it gets cleared.
    QTest::newRow("lower-case мгц") << u("мгц") << true << 3 << 0;
    QTest::newRow("capital Метры") << u("Метры") << true << 5 << 0;
    QTest::newRow("trailing space") << u("МГц ") << true << 3 << 0;
    QTest::newRow("empty unit") << QString(u("")) << true << 4 << 0;
    // The null unit is not stored: with unitRow false the test skips unit(), and the show finds no
    // row at all. An empty text in an existing row is the case above.
    QTest::newRow("no freq_in row") << QString() << false << 1 << 0;
}

void TestDisplayOptions::showChecksStoredUnit()
{
    QFETCH(QString, unit);
    QFETCH(bool, unitRow);
    QFETCH(int, before);
    QFETCH(int, expected);

    auto log = standardLog({}, unitRow);
    if (unitRow)
        log->unit(unit);
    mainWindow()->show();
    // Checking a button while the window is hidden stands for a choice left over from an earlier
    // visit.
    radioButton(before)->setChecked(true);

    openOptions();
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(checkedButtons(), checkedName(expected));
    QCOMPARE(mainWindow()->commandQuery->sql(), selectUnit);
    // Clearing all five leaves the group exclusive again.
    QVERIFY(displayOptions()->unitGroup->exclusive());
    // Two clicks are needed to see it: in a group left non-exclusive both 2 and 4 would stay
    // checked.
    clickRadio(radioButton(2));
    clickRadio(radioButton(4));
    QCOMPARE(checkedButtons(), checkedName(4));
}

void TestDisplayOptions::saveUnit_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown"); // 145 MHz in the new unit

    QTest::newRow("Герцах") << 1 << u("МГц") << u("Гц") << u("Частота (Гц)") << u("145000000");
    QTest::newRow("КилоГерцах") << 2 << u("МГц") << u("КГц") << u("Частота (КГц)") << u("145000");
    QTest::newRow("МегаГерцах") << 3 << u("Гц") << u("МГц") << u("Частота (МГц)") << u("145");
    QTest::newRow("ГигаГерцах") << 4 << u("МГц") << u("ГГц") << u("Частота (ГГц)") << u("0,145");
    // The speed of light divided by the frequency: 299792458 / 145000000 = 2.0675, shown with two
    // places and the Russian decimal comma.
    QTest::newRow("Метрах") << 5 << u("МГц") << u("метры") << u("Длина волны(м)") << u("2,07");
    QTest::newRow("from an unknown unit")
        << 5 << u("дюймы") << u("метры") << u("Длина волны(м)") << u("2,07");
}

void TestDisplayOptions::saveUnit()
{
    QFETCH(int, button);
    QFETCH(QString, before);
    QFETCH(QString, stored);
    QFETCH(QString, title);
    QFETCH(QString, shown);

    auto log = standardLog();
    log->unit(before);
    mainWindow()->show();
    clickRow(mainWindow()->grid, 1);
    // Row 1 is the 145 MHz record because the list is sorted by frequency. The check makes sure
    // that the query followed the click before anything is saved.
    QCOMPARE(mainWindow()->listQuery->field(u("k")).asInteger(), m_key);

    openOptions();
    clickRadio(radioButton(button));
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(!displayOptions()->isVisible());
    QCOMPARE(log->value(u("select str_val from vars where var_name='freq_in'")), stored);
    QCOMPARE(mainWindow()->commandQuery->sql(), selectUnit); // the list read it back
    QCOMPARE(gridTitles(mainWindow()->grid), (QStringList{title, u("Город"), u("Принадлежность")}));
    // The cursor stays on the record, in the grid and in the query.
    QCOMPARE(mainWindow()->listQuery->field(u("k")).asInteger(), m_key);
    QCOMPARE(mainWindow()->grid->currentIndex().row(), 1);
    QCOMPARE(currentRow(mainWindow()->grid), shown + u("|Калуга|МЧС"));
    QCOMPARE(mainWindow()->positionLabel->text(), u("<2/3>"));
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    // Activation arrives as an event from the window system, so it is waited for and not read
    // once.
    QTRY_COMPARE(QApplication::activeWindow(), mainWindow());

    // The next show starts from what was stored.
    openOptions();
    QCOMPARE(checkedButtons(), checkedName(button));
}

void TestDisplayOptions::saveWithSecondFilter_data()
{
    QTest::addColumn<QString>("firstFilter");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("current"); // row of the grid that is current afterwards

    // 299792458 / 100000000 = 2.998 rounds to 3.00 and is shown as 3, without trailing zeros;
    // 433.92 MHz gives 0.69.
    QTest::newRow("first filter shows the record")
        << QString() << QStringList{u("3|Москва|Радио России"), u("2,07|Калуга|МЧС"), u("0,69|Москва|ЛПД")}
        << 1;
    // The record followed is in Калуга, so after the return to the first filter it is not in the
    // list, and the cursor falls back to the first row.
    QTest::newRow("first filter hides the record")
        << u("qth='Москва'") << QStringList{u("3|Москва|Радио России"), u("0,69|Москва|ЛПД")} << 0;
}

void TestDisplayOptions::saveWithSecondFilter()
{
    QFETCH(QString, firstFilter);
    QFETCH(QStringList, rows);
    QFETCH(int, current);

    standardLog(firstFilter);
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);
    QCOMPARE(gridRows(mainWindow()->grid).size(), 2); // the FM filter
    clickRow(mainWindow()->grid, 1);
    QCOMPARE(mainWindow()->listQuery->field(u("k")).asInteger(), m_key);

    openOptions();
    clickRadio(displayOptions()->metresButton);
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    QCOMPARE(mainWindow()->filterChooser->text(), u("Первый"));
    QCOMPARE(gridRows(mainWindow()->grid), rows);
    QCOMPARE(mainWindow()->grid->currentIndex().row(), current);
    // Record numbers count from 1 and grid rows from 0, hence the + 1 here and in the label.
    QCOMPARE(mainWindow()->listQuery->recordNumber(), current + 1);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<%1/%2>").arg(current + 1).arg(rows.size()));
}

void TestDisplayOptions::cancelStoresNothing()
{
    auto log = standardLog();
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    clickRow(mainWindow()->grid, 1);
    const QStringList rows = gridRows(mainWindow()->grid);

    openOptions();
    clickRadio(displayOptions()->metresButton);
    QTest::mouseClick(displayOptions()->cancelButton, Qt::LeftButton);

    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(!displayOptions()->isVisible());
    QCOMPARE(log->value(u("select str_val from vars where var_name='freq_in'")), u("МГц"));
    QCOMPARE(mainWindow()->commandQuery->sql(), selectUnit); // no statement was run
    // Nothing is rebuilt: the chosen filter, the grid and its cursor stay.
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);
    QCOMPARE(gridRows(mainWindow()->grid), rows);
    QCOMPARE(gridTitles(mainWindow()->grid).first(), u("Частота (МГц)"));
    QCOMPARE(mainWindow()->listQuery->field(u("k")).asInteger(), m_key);
    QTRY_COMPARE(QApplication::activeWindow(), mainWindow());

    // The next show checks the stored unit again, not the last choice.
    openOptions();
    QCOMPARE(checkedButtons(), checkedName(3));
}

void TestDisplayOptions::saveWithNoneChecked_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("title");

    QTest::newRow("unknown unit") << u("дюймы") << u("Частота (дюймы)");
    QTest::newRow("empty unit") << QString(u("")) << u("Частота ()");
}

void TestDisplayOptions::saveWithNoneChecked()
{
    QFETCH(QString, unit);
    QFETCH(QString, title);

    auto log = standardLog();
    log->unit(unit);
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    clickRow(mainWindow()->grid, 1);

    openOptions();
    QCOMPARE(checkedButtons(), QStringList());
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    // The unit stays exactly as it was (not NULL); the chooser and the grid are rebuilt all the same.
    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(!displayOptions()->isVisible());
    // typeof() tells an empty text from NULL: the empty unit gives "text:", while NULL would make
    // the whole concatenation NULL.
    QCOMPARE(log->value(u("select typeof(str_val) || ':' || str_val from vars where var_name='freq_in'")),
             u("text:") + unit);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    QCOMPARE(gridTitles(mainWindow()->grid).first(), title);
    QCOMPARE(gridRows(mainWindow()->grid).size(), 3);
    QCOMPARE(currentRow(mainWindow()->grid), u("145000000|Калуга|МЧС"));
    QTRY_COMPARE(QApplication::activeWindow(), mainWindow());
}

void TestDisplayOptions::saveWithoutUnitRow()
{
    auto log = standardLog({}, false);
    mainWindow()->show();
    clickRow(mainWindow()->grid, 1);

    openOptions();
    QCOMPARE(checkedButtons(), QStringList());
    clickRadio(displayOptions()->megahertzButton);
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    // The update runs and changes no row; the grid goes on in hertz under an empty unit.
    QVERIFY(m_boxes->errors().isEmpty());
    // A count of 0 shows that the save did not insert the missing row in place of updating it.
    QCOMPARE(log->value(u("select count(*) from vars")), u("0"));
    QCOMPARE(gridTitles(mainWindow()->grid).first(), u("Частота ()"));
    QCOMPARE(currentRow(mainWindow()->grid), u("145000000|Калуга|МЧС"));
    QCOMPARE(mainWindow()->listQuery->field(u("k")).asInteger(), m_key);

    openOptions();
    QCOMPARE(checkedButtons(), QStringList());
}

void TestDisplayOptions::failures_data()
{
    // Decides when the statement runs: before the options window opens, or between its opening and
    // the click on the save button.
    QTest::addColumn<bool>("onShow");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    QTest::newRow("reading the unit") << true << u("alter table vars rename to vars_old") << u("vars");
    // The trigger blocks only the update, so the show can still read the unit and the failure
    // falls on the save alone.
    QTest::newRow("storing the unit") << false
                                      << u("create trigger keep_unit before update on vars begin select "
                                           "raise(abort, 'единица защищена'); end")
                                      << u("единица защищена");
}

void TestDisplayOptions::failures()
{
    QFETCH(bool, onShow);
    QFETCH(QString, statement);
    QFETCH(QString, message);

    auto log = standardLog();
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    const QStringList rows = gridRows(mainWindow()->grid);
    // The main window has been shown by now, so its own reading of the unit went well and the one
    // error counted later belongs to the options window.
    if (onShow)
        log->exec(statement);
    // Hertz is not the stored unit, МГц: when reading fails it is still checked, which proves that
    // the buttons were not cleared on the way.
    radioButton(1)->setChecked(true);

    openOptions();
    if (onShow) {
        // The window is shown all the same, and the buttons keep what they had.
        QCOMPARE(m_boxes->errors().size(), 1);
        QVERIFY2(m_boxes->errors().first().contains(message), qPrintable(m_boxes->errors().first()));
        QVERIFY(displayOptions()->isVisible());
        QCOMPARE(checkedButtons(), checkedName(1));
        return;
    }
    QVERIFY(m_boxes->errors().isEmpty());
    log->exec(statement);
    clickRadio(displayOptions()->metresButton);
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    // The handler ends at the failed statement: the window is already hidden, nothing is rebuilt.
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(message), qPrintable(m_boxes->errors().first()));
    QCOMPARE(m_boxes->shown.first().owner, displayOptions());
    QVERIFY(!displayOptions()->isVisible());
    QCOMPARE(log->value(u("select str_val from vars where var_name='freq_in'")), u("МГц"));
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);
    QCOMPARE(gridRows(mainWindow()->grid), rows);
    // The update is still the query's last text: the list did not read the unit back after the
    // failure.
    QCOMPARE(mainWindow()->commandQuery->sql(), updateUnit);
}

void TestDisplayOptions::saveWhileChosenFilterIsBroken()
{
    auto log = standardLog();
    log->filter(3, u("Сломанный"), u("nosuch = 1"));
    mainWindow()->show();
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    // The second Down passes over the FM filter; the broken one is the third item, index 2.
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 2);
    QCOMPARE(m_boxes->errors().size(), 1); // the rejected condition; the list is closed
    QVERIFY(!mainWindow()->listQuery->isActive());

    openOptions();
    clickRadio(displayOptions()->metresButton);
    QTest::mouseClick(displayOptions()->saveButton, Qt::LeftButton);

    // The unit is stored and the window recovers on the first filter, in the new unit.
    QCOMPARE(m_boxes->errors().size(), 1);
    QCOMPARE(log->value(u("select str_val from vars where var_name='freq_in'")), u("метры"));
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 0);
    QCOMPARE(gridRows(mainWindow()->grid),
             (QStringList{u("3|Москва|Радио России"), u("2,07|Калуга|МЧС"), u("0,69|Москва|ЛПД")}));
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 1);
}

void TestDisplayOptions::keyboard_data()
{
    using Keys = QList<QKeyCombination>;
    QTest::addColumn<QString>("unit");
    QTest::addColumn<Keys>("keys");     // pressed in the window just shown
    QTest::addColumn<QString>("focus"); // empty: the window was closed
    QTest::addColumn<int>("checked");
    QTest::addColumn<QString>("stored");

    const Keys none;
    const Keys tab{Qt::Key_Tab};
    QTest::newRow("on the checked unit: Space keeps it")
        << u("МГц") << Keys{Qt::Key_Space} << u("megahertzButton") << 3 << u("МГц");
    QTest::newRow("none checked: the first") << u("дюймы") << none << u("hertzButton") << 0 << u("дюймы");
    // An arrow key moves the focus and checks the button at once, but the stored unit stays ГГц
    // because nothing was saved.
    QTest::newRow("Down to Метрах") << u("ГГц") << Keys{Qt::Key_Down} << u("metresButton") << 5 << u("ГГц");
    QTest::newRow("Up from Метрах") << u("метры") << Keys{Qt::Key_Up} << u("gigahertzButton") << 4
                                    << u("метры");
    QTest::newRow("Down through all five")
        << u("Гц") << Keys{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << u("metresButton") << 5
        << u("Гц");
    QTest::newRow("Tab: Сохранить") << u("МГц") << tab << u("saveButton") << 3 << u("МГц");
    QTest::newRow("Tab, Tab: Отмена")
        << u("МГц") << Keys{Qt::Key_Tab, Qt::Key_Tab} << u("cancelButton") << 3 << u("МГц");
    // Tab enters an exclusive group only at its checked button, so the ring has three stops here:
    // the unit, «Сохранить», «Отмена».
    QTest::newRow("Tab three times: back to the unit")
        << u("МГц") << Keys{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab} << u("megahertzButton") << 3 << u("МГц");
    QTest::newRow("Shift+Tab: Отмена")
        << u("метры") << Keys{QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)} << u("cancelButton") << 5
        << u("метры");
    QTest::newRow("Enter on Сохранить")
        << u("МГц") << Keys{Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return} << QString() << 4 << u("ГГц");
    QTest::newRow("keypad Enter on Сохранить")
        << u("МГц") << Keys{Qt::Key_Up, Qt::Key_Tab, QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)}
        << QString() << 2 << u("КГц");
    // The checked button stays at 4 in the hidden window though МГц is still stored; the next show
    // reads the stored unit again.
    QTest::newRow("Enter on Отмена") << u("МГц")
                                     << Keys{Qt::Key_Down, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}
                                     << QString() << 4 << u("МГц");
}

void TestDisplayOptions::keyboard()
{
    QFETCH(QString, unit);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, focus);
    QFETCH(int, checked);
    QFETCH(QString, stored);

    auto log = standardLog();
    log->unit(unit);
    mainWindow()->show();
    openOptions();
    // Focus settles only when the window becomes active, so the keys wait for that.
    QVERIFY(QTest::qWaitForWindowActive(displayOptions()));
    // Sending the keys to the window handle leaves it to Qt to find the focused widget, as with a
    // real keyboard, so Tab and the arrows take effect from key to key.
    for (const QKeyCombination key : keys)
        QTest::keyClick(displayOptions()->windowHandle(), key.key(), key.keyboardModifiers());
    QCOMPARE(displayOptions()->isVisible(), !focus.isEmpty());
    if (!focus.isEmpty())
        QCOMPARE(displayOptions()->focusWidget() ? displayOptions()->focusWidget()->objectName() : QString(),
                 focus);
    QCOMPARE(checkedButtons(), checkedName(checked));
    QCOMPARE(log->value(selectUnit), stored);
    QVERIFY(m_boxes->errors().isEmpty());
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestDisplayOptions)
#include "test_displayoptions.moc"
