// «В эфире сейчас» and the panel «Что на этой частоте» on the real windows, over a real log in a
// temporary folder, by their keys: the toggle narrows the chosen filter to the records on air at the
// window's clock and follows the minute's turn; the panel shows the records about the cursor's frequency
// and who of them is on air until when, the band's services, and follows the receiver (Hamlib's dummy
// receiver, rigctld -m 1), where «Новая запись…» opens the editor at its frequency. The editor's line
// «В эфире (UTC)» is read and saved with the record, and a deleted record's times go with it.

#include "datagrid.h"
#include "frequencypanel.h"
#include "receiversuite.h"
#include "scheduletable.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeWidget>

using guitest::Log;
using rigtest::Rigctld;
using testutil::u;

// Drives the real main window, its frequency panel and the record editor by keys, then compares
// what they show and what they store with expected texts. A test first fills a temporary log, then
// fixes the window's clock if the result depends on the time, then calls showMain() and sends its
// keys. The keys in m_keys tie the records of standardLog() to the expectations, while
// listOwners() and panelRows() flatten the list and the panel into strings. Since the tests leave
// switches and a clock set in the window, cleanup() puts them back before the base class cleans
// up.
class TestOnAirWindow : public guitest::ReceiverSuite {
    Q_OBJECT

private slots:
    // Qt Test finds these four by name among the slots of the test object, so the versions of the
    // base are declared here as slots that pass the call on.
    void initTestCase() { guitest::ReceiverSuite::initTestCase(); }
    void cleanupTestCase() { guitest::ReceiverSuite::cleanupTestCase(); }
    void init() { guitest::ReceiverSuite::init(); }
    void cleanup();

    void toggleNarrowsTheFilter_data();
    void toggleNarrowsTheFilter();
    void minuteTurnOpensTheListAnew();
    void panelShowsTheFrequency();
    void panelFollowsTheReceiver();
    void panelKeepsTheCursorInSight();
    void fileWithoutTheTable();
    void editorLineSavesTheTimes();
    void deleteTakesTheTimes();

private:
    // Broadcasts on 31 m with their times, one with none, a record on 2 m; the filter «AM» second.
    void standardLog();
    void showMain();
    void setClock(const char* isoUtc);
    QStringList listOwners();
    QStringList panelRows();
    // Reads through the log's own database handle and not through a window, so it shows what was
    // really stored. A record without slots gives an empty text.
    QString times(qint64 key) { return data::slotsText(data::readSlots(m_log->handle(), key)); }
};

namespace {

QDateTime at(const char* isoUtc)
{
    // Text without a zone is read as local time. setTimeZone() keeps the clock reading and changes
    // the zone alone, so 16:40 stays 16:40 and becomes UTC; a conversion with toUTC() would shift
    // it by the offset of the machine.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

} // namespace

void TestOnAirWindow::cleanup()
{
    if (mainWindow()->onAirAction->isChecked())
        mainWindow()->onAirAction->setChecked(false);
    // The check has to come first, because trigger() flips the action: with the panel already
    // closed it would open it for the next test.
    if (mainWindow()->panelAction->isChecked())
        mainWindow()->panelAction->trigger();
    // The lambda asks for the time at each call, so the window runs on the real clock again
    // instead of the moment a test fixed.
    mainWindow()->setClock([] { return QDateTime::currentDateTimeUtc(); });
    guitest::ReceiverSuite::cleanup();
}

void TestOnAirWindow::standardLog()
{
    m_log = std::make_unique<Log>(m_folder->log());
    m_log->unit(u("КГц"));
    m_log->filter(1, u("Все"), QString());
    m_log->filter(2, u("AM"), u("mode = 'AM'"));
    // A braced list is evaluated from left to right, so the records are added in this order and
    // m_keys[0] to m_keys[5] rise with the frequency. The tests address records by these indexes,
    // so a record put in between would shift them.
    m_keys = {m_log->observation(9450000, u("Пекин"), u("China Radio Int."), u("AM")),
              m_log->observation(9452000, u("Ташкент"), u("Радио Ташкент"), u("AM")),
              m_log->observation(9460000, u("Москва"), u("Голос России"), u("AM")),
              m_log->observation(9470000, u("Лондон"), u("BBC"), u("USB")),
              m_log->observation(9480000, u("Тверь"), u("Без расписания"), u("AM")),
              m_log->observation(145500000, u("Тверь"), u("Ретранслятор"), u("FM"))};
    sqlite3* db = m_log->handle();
    // The result of the parser is dereferenced unchecked, so a line passed here must be a readable
    // schedule.
    const auto slot = [](const char* line) {
        return data::Slot{*data::parseScheduleLine(QString::fromLatin1(line)), {}, {}, {}, -1};
    };
    // The second slot has no days and runs past midnight: at 00:30 on Tuesday the record is still
    // on air from 23:00 on Monday, which the row "past midnight" needs.
    data::writeSlots(db, m_keys[0], {slot("1600-1700 Mo-Fr"), slot("2300-0100")});
    data::writeSlots(db, m_keys[1], {slot("1630-1730 Sa,Su")});
    data::writeSlots(db, m_keys[2], {slot("1700-1800")});
    // A line with irr counts as on air within its hours, whatever the day: BBC is expected at
    // 16:40 on a Monday and on a Saturday. The last two records get no slots at all.
    data::writeSlots(db, m_keys[3], {slot("1500-1800 irr")});
}

void TestOnAirWindow::showMain()
{
    mainWindow()->show();
    QApplication::setActiveWindow(mainWindow());
    // Qt fires window shortcuts such as F8 in the active window, so keys must wait for the
    // activation. A failed QVERIFY leaves this helper, not the test that called it.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    mainWindow()->grid->setFocus();
}

void TestOnAirWindow::setClock(const char* isoUtc)
{
    // The moment is parsed once and copied into the lambda, so the clock does not hold on to the
    // pointer. toggleNarrowsTheFilter() passes the bytes of a temporary that is gone after the
    // call.
    const QDateTime t = at(isoUtc);
    mainWindow()->setClock([t] { return t; });
}

QStringList TestOnAirWindow::listOwners()
{
    QStringList owners;
    // Sections are counted from 0, so this takes the third cell. The order of the rows is kept,
    // and the comparisons depend on it.
    for (const QString& row : guitest::gridRows(mainWindow()->grid))
        owners << row.section(QLatin1Char('|'), 2, 2);
    return owners;
}

QStringList TestOnAirWindow::panelRows()
{
    QStringList rows;
    QTreeWidget* view = mainWindow()->frequencyPanel->recordsView;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c)
            cells << view->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void TestOnAirWindow::toggleNarrowsTheFilter_data()
{
    // The filter is an index into the chooser counted from 0, so 0 is «Все» and 1 is «AM». The
    // expected owners stand in the order of the list, by rising frequency.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QStringList>("onAir");

    // 4 January 2027 is a Monday.
    QTest::newRow("Monday afternoon, every record")
        << 0 << u("2027-01-04T16:40:00") << QStringList{u("China Radio Int."), u("BBC")};
    // Both 1600-1700 Mo-Fr and 1500-1800 irr cover this moment, but BBC is stored as USB, so the
    // filter drops it.
    QTest::newRow("Monday afternoon, AM")
        << 1 << u("2027-01-04T16:40:00") << QStringList{u("China Radio Int.")};
    // On Saturday the Mo-Fr slot falls away and 1630-1730 Sa,Su takes effect.
    QTest::newRow("Saturday afternoon")
        << 0 << u("2027-01-09T16:40:00") << QStringList{u("Радио Ташкент"), u("BBC")};
    QTest::newRow("past midnight") << 0 << u("2027-01-05T00:30:00") << QStringList{u("China Radio Int.")};
    QTest::newRow("nothing on air") << 1 << u("2027-01-04T12:00:00") << QStringList{};
}

void TestOnAirWindow::toggleNarrowsTheFilter()
{
    QFETCH(int, filter);
    QFETCH(QString, moment);
    QFETCH(QStringList, onAir);
    standardLog();
    setClock(moment.toLatin1().constData());
    showMain();
    mainWindow()->filterChooser->setItemIndex(filter);
    mainWindow()->filterChosen();
    const QStringList all = listOwners();
    // Makes sure that there is something to narrow: the whole list has six records, the AM list
    // four, and at most two are on air.
    QVERIFY(all.size() > onAir.size());

    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    QVERIFY(mainWindow()->onAirAction->isChecked());
    QCOMPARE(listOwners(), onAir);
    // The list is already right when the key returns, but the label may follow later, hence the
    // retry. Both %2 take the size; an empty list has no current row, so its text is "<-1/0>".
    QTRY_COMPARE(mainWindow()->positionLabel->text(),
                 u("<%1/%2> в эфире сейчас: %2").arg(onAir.isEmpty() ? -1 : 1).arg(onAir.size()));
    QCOMPARE(mainWindow()->onAirAction->text(), u("В &эфире сейчас"));
    QCOMPARE(mainWindow()->onAirAction->shortcut(), QKeySequence(Qt::Key_F8));
    QVERIFY(mainWindow()->recordMenu->actions().contains(mainWindow()->onAirAction));

    // Off: the filter's list again, the cursor on the record it was on.
    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    QVERIFY(!mainWindow()->onAirAction->isChecked());
    QCOMPARE(listOwners(), all);
    // The position is that of the record in the full list: on Saturday the cursor was on «Радио
    // Ташкент», second of six, so "<2/6>". With nothing on air there was no record to return to,
    // and the first row is taken.
    QTRY_COMPARE(mainWindow()->positionLabel->text(),
                 u("<%1/%2>").arg(onAir.isEmpty() ? 1 : all.indexOf(onAir.first()) + 1).arg(all.size()));
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestOnAirWindow::minuteTurnOpensTheListAnew()
{
    standardLog();
    // A clock that runs, a moment before five o'clock.
    const QDateTime start = at("2027-01-04T16:59:59.700");
    QElapsedTimer running;
    running.start();
    // The lambda holds a copy of the started timer. The copy keeps the same starting moment, so
    // the window's clock and the test's own timer agree.
    mainWindow()->setClock([start, running] { return start.addMSecs(running.elapsed()); });
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    QCOMPARE(listOwners(), (QStringList{u("China Radio Int."), u("BBC")}));
    QTRY_VERIFY(mainWindow()->onAirTimer->isActive() || running.elapsed() > 300);
    // The timer is set to the turn of the minute and not to a fixed period: 300 ms are left from
    // 16:59:59.700, with a little room for rounding up.
    QVERIFY(mainWindow()->onAirTimer->interval() <= 400);
    // At 17:00 the first slot ends and the next begins, without a key pressed.
    QTRY_COMPARE(listOwners(), (QStringList{u("Голос России"), u("BBC")}));
    QTRY_COMPARE(mainWindow()->positionLabel->text(), u("<1/2> в эфире сейчас: 2"));
    // The next turn is a minute on.
    QVERIFY(mainWindow()->onAirTimer->isActive());
    // Just after 17:00:00 almost 60000 ms remain to 17:01; the limit leaves room for the time the
    // test itself takes.
    QVERIFY(mainWindow()->onAirTimer->interval() > 50000);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    QVERIFY(!mainWindow()->onAirTimer->isActive());
}

void TestOnAirWindow::panelShowsTheFrequency()
{
    standardLog();
    setClock("2027-01-04T16:40:00");
    showMain();
    FrequencyPanel* panel = mainWindow()->frequencyPanel;
    // Taken before the panel opens, to show at the end that closing it gives the grid its full
    // height back.
    const int gridHeight = mainWindow()->grid->height();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F9);
    QVERIFY(mainWindow()->panelAction->isChecked());
    QTRY_VERIFY(panel->isVisible());
    // Under the grid, which gives it its room.
    QVERIFY(mainWindow()->grid->height() < gridHeight);
    QVERIFY(panel->geometry().top() > mainWindow()->grid->geometry().bottom());
    QCOMPARE(currentKey(), m_keys[0]);
    QCOMPARE(panel->titleLabel->text(),
             u("Что на этой частоте (запись): 9450 КГц ± 5 КГц — записей: 2, в эфире "
               "сейчас: 1 (16:40 UTC)"));
    // The window is 9445 to 9455 kHz, so 9450 and 9452 are in and 9460 is out. A record on air
    // shows its end; one that is not shows its schedule, as on this Monday the Sa,Su slot does.
    QCOMPARE(panelRows(), (QStringList{u("9450|China Radio Int.|Пекин|в эфире до 17:00 UTC"),
                                       u("9452|Радио Ташкент|Ташкент|1630-1730 Sa,Su")}));
    QCOMPARE(panel->servicesLabel->text(),
             u("Службы полосы 9400 КГц–9500 КГц (Регламент радиосвязи, Район 1): "
               "РАДИОВЕЩАТЕЛЬНАЯ"));
    QVERIFY(!panel->newRecordButton->isVisible());

    // The cursor moves: the panel follows it.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[2]);
    QCOMPARE(panelRows(), (QStringList{u("9460|Голос России|Москва|1700-1800")}));

    // A wider window the user sets.
    panel->windowBox->setFocus();
    guitest::typeInto(panel->windowBox->findChild<QLineEdit*>(), u("12"));
    QTest::keyClick(panel->windowBox, Qt::Key_Return);
    QCOMPARE(panel->windowBox->value(), 12.0);
    // From 9460 the window now reaches from 9448 to 9472 kHz: four records are in and 9480 is out.
    QCOMPARE(panelRows(), (QStringList{u("9450|China Radio Int.|Пекин|в эфире до 17:00 UTC"),
                                       u("9452|Радио Ташкент|Ташкент|1630-1730 Sa,Su"),
                                       u("9460|Голос России|Москва|1700-1800"),
                                       u("9470|BBC|Лондон|в эфире до 18:00 UTC")}));
    QVERIFY(panel->titleLabel->text().contains(u("± 12 КГц — записей: 4, в эфире сейчас: 2")));

    // Above 30 MHz the default window is ±25 kHz; the chosen filter holds the panel's records too.
    panel->windowBox->setValue(0);
    mainWindow()->grid->setFocus();
    QTest::keyClick(mainWindow()->grid, Qt::Key_End);
    QCOMPARE(currentKey(), m_keys[5]);
    QCOMPARE(panel->titleLabel->text(), u("Что на этой частоте (запись): 145500 КГц ± 25 КГц — записей: 1, в "
                                          "эфире сейчас: 0 (16:40 UTC)"));
    mainWindow()->filterChooser->setItemIndex(1);
    mainWindow()->filterChosen();
    QCOMPARE(currentKey(), m_keys[0]);
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    // The AM list holds 9450, 9452, 9460 and 9480 kHz. One step down is 9452, whose window from
    // 9447 to 9457 takes in the first two.
    QCOMPARE(panelRows(), (QStringList{u("9450|China Radio Int.|Пекин|в эфире до 17:00 UTC"),
                                       u("9452|Радио Ташкент|Ташкент|1630-1730 Sa,Su")}));

    QTest::keyClick(mainWindow()->grid, Qt::Key_F9);
    QTRY_VERIFY(!panel->isVisible());
    QCOMPARE(mainWindow()->grid->height(), gridHeight);
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestOnAirWindow::panelFollowsTheReceiver()
{
    standardLog();
    m_rig = std::make_unique<Rigctld>();
    receiver::Settings s;
    s.address = m_rig->address();
    windows().receiver().setSettings(s);
    // The receiver is tuned before the window starts to follow it, to a frequency that no record
    // has, between 9450 and 9452 kHz.
    QCOMPARE(m_rig->rigctl({u("F"), u("9451000")}), QString());
    QCOMPARE(m_rig->rigctl({u("M"), u("AM"), u("0")}), QString());
    setClock("2027-01-04T16:40:00");
    showMain();
    FrequencyPanel* panel = mainWindow()->frequencyPanel;
    // Puts the cursor on the 145500 kHz record, so the rows near 9451 kHz expected below cannot
    // come from the cursor.
    QTest::keyClick(mainWindow()->grid, Qt::Key_End);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F9);
    QTRY_VERIFY(panel->isVisible());
    QTest::keyClick(mainWindow()->grid, Qt::Key_F6);
    QVERIFY(mainWindow()->followAction->isChecked());
    // The value travels from the receiver's process to the window, so the test waits for it for up
    // to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(panel->frequency(), std::optional<double>(9451000), 5000);
    QTRY_COMPARE(panelRows(), (QStringList{u("9450|China Radio Int.|Пекин|в эфире до 17:00 UTC"),
                                           u("9452|Радио Ташкент|Ташкент|1630-1730 Sa,Su")}));
    QVERIFY(panel->titleLabel->text().startsWith(u("Что на этой частоте (приёмник): 9451 КГц ± 5 КГц")));

    // A step to where the log has nothing: a new record there, at the receiver's frequency and modulation.
    QCOMPARE(m_rig->rigctl({u("F"), u("5000000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(panel->frequency(), std::optional<double>(5000000), 5000);
    QTRY_VERIFY(panel->newRecordButton->isVisible());
    QCOMPARE(panelRows(), QStringList());
    QCOMPARE(panel->servicesLabel->text(),
             u("Службы полосы 4995 КГц–5003 КГц (Регламент радиосвязи, Район 1): СЛУЖБА СТАНДАРТНЫХ ЧАСТОТ И "
               "СИГНАЛОВ ВРЕМЕНИ (5000 кГц)"));
    QTest::mouseClick(panel->newRecordButton, Qt::LeftButton);
    QTRY_VERIFY(editor()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(editor()->modeBox->text(), u("AM"), 5000);
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("5000000"));
    // The date is today's by the machine, not that of the window's clock, which stands in January
    // 2027.
    QCOMPARE(editor()->dateEdit->text(), QDate::currentDate().toString(u("dd.MM.yyyy")));
    QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
    editor()->cancel();
    QVERIFY(m_boxes->shown.isEmpty());
}

// Found by hand: the panel took the grid's lower rows, and the record it was about went out of sight.
void TestOnAirWindow::panelKeepsTheCursorInSight()
{
    m_log = std::make_unique<Log>(m_folder->log());
    m_log->filter(1, u("Все"), QString());
    // Eighty records 5 kHz apart, from 6000 to 6395 kHz, meant to be more than the grid can show
    // at once, so that the panel takes rows away from it.
    for (int i = 0; i < 80; ++i)
        m_log->observation(6000000 + i * 5000, u("Город"), u("Станция %1").arg(i));
    showMain();
    platform::DataGrid* grid = mainWindow()->grid;
    const int rows = grid->viewport()->height() / grid->rowHeight(0);
    QVERIFY(rows > 3);
    // The cursor on the last row the grid shows whole, then the panel.
    grid->scrollToTop();
    for (int i = 1; i < rows - 1; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())));
    QTest::keyClick(grid, Qt::Key_F9);
    QTRY_VERIFY(mainWindow()->frequencyPanel->isVisible());
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex())));
}

// A log of the release before has no schedule table: it opens as before, nothing is on air, and the
// table comes with the first times saved.
void TestOnAirWindow::fileWithoutTheTable()
{
    standardLog();
    m_log->exec(u("DROP TABLE schedule"));
    setClock("2027-01-04T16:40:00");
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F9);
    QTRY_VERIFY(mainWindow()->frequencyPanel->isVisible());
    // The records about 9450 kHz are still listed: the missing table takes away the times, not the
    // rows.
    QCOMPARE(mainWindow()->frequencyPanel->recordsView->topLevelItemCount(), 2);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    QCOMPARE(listOwners(), QStringList());
    QTRY_COMPARE(mainWindow()->positionLabel->text(), u("<-1/0> в эфире сейчас: 0"));
    QTest::keyClick(mainWindow()->grid, Qt::Key_F8);
    // Looking at the panel and switching the toggle must not change the file; the table may appear
    // only with the save below.
    QCOMPARE(m_log->value(u("select count(*) from sqlite_schema where name = 'schedule'")), u("0"));
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    QCOMPARE(editor()->onAirEdit->text(), QString());
    guitest::typeInto(editor()->onAirEdit, u("1600-1700"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!editor()->isVisible());
    QCOMPARE(times(m_keys[0]), u("1600-1700"));
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestOnAirWindow::editorLineSavesTheTimes()
{
    standardLog();
    // What the line does not show (an EiBi slot's language and dates) stays while the line is unchanged.
    data::Slot eibi{*data::parseSchedule(u("1600-1700"), u("Mo-Fr"), u("2503"), u("2810")), u("E"), u("EEu"),
                    u("/ARS"), 1};
    data::writeSlots(m_log->handle(), m_keys[0], {eibi});
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    QCOMPARE(editor()->onAirEdit->text(), u("1600-1700 Mo-Fr"));
    QCOMPARE(editor()->onAirCaption->text(), u("В эфире (UTC)"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!editor()->isVisible());
    // The comparison covers whole slots, so it would fail if the save rebuilt the slot from the
    // line, which carries neither the language nor the dates.
    QCOMPARE(data::readSlots(m_log->handle(), m_keys[0]), QList<data::Slot>{eibi});

    // Typed anew: saved as typed.
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    guitest::typeInto(editor()->onAirEdit, u("1800-1900; 0600-0700 Sa,Su"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!editor()->isVisible());
    // The times come back sorted by their start, not in the order typed.
    QCOMPARE(times(m_keys[0]), u("0600-0700 Sa,Su; 1800-1900"));

    // A line that is no time saves nothing and says how to write it.
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    // The owner is changed along with the bad line to show that the save is refused as a whole:
    // the stored owner is checked below and is still the old one.
    guitest::typeInto(editor()->ownerEdit, u("CRI"));
    guitest::typeInto(editor()->onAirEdit, u("вечером"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QCOMPARE(m_boxes->errors(),
             QStringList{u("«вечером» не читается как время в эфире. Введите часы по UTC и "
                           "дни, например 0600-0700 Mo-Fr, несколько — через «;».")});
    // Empties the list of boxes seen, so the expected error does not count against later checks.
    m_boxes->clear();
    QVERIFY(editor()->isVisible());
    QCOMPARE(m_log->value(u("select pr from log where k = ") + QString::number(m_keys[0])),
             u("China Radio Int."));
    QCOMPARE(times(m_keys[0]), u("0600-0700 Sa,Su; 1800-1900"));
    // Emptied: no times.
    guitest::typeInto(editor()->onAirEdit, QString());
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!editor()->isVisible());
    QCOMPARE(times(m_keys[0]), QString());

    // A new record with its times.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QTRY_VERIFY(editor()->isVisible());
    QCOMPARE(editor()->onAirEdit->text(), QString());
    guitest::typeInto(editor()->rxFrequencyEdit, u("6000000"));
    guitest::typeInto(editor()->onAirEdit, u("0000-2400"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QTRY_VERIFY(!editor()->isVisible());
    // The new record has the highest key, which is how the test finds it without asking the
    // window.
    const qint64 added = m_log->value(u("select max(k) from log")).toLongLong();
    QCOMPARE(m_log->value(u("select freq_rx from log where k = ") + QString::number(added)), u("6000000.0"));
    QCOMPARE(times(added), u("0000-2400"));
}

void TestOnAirWindow::deleteTakesTheTimes()
{
    standardLog();
    showMain();
    QCOMPARE(currentKey(), m_keys[0]);
    QVERIFY(!times(m_keys[0]).isEmpty());
    // The answer is queued before the key, because the question is asked and the record deleted
    // before keyClick() returns.
    m_boxes->answers << QMessageBox::Yes;
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(m_log->value(u("select count(*) from log where k = ") + QString::number(m_keys[0])), u("0"));
    QCOMPARE(m_log->value(u("select count(*) from schedule where k = ") + QString::number(m_keys[0])),
             u("0"));
    // The neighbour keeps its times, so the deletion went by the key and did not empty the table.
    QCOMPARE(times(m_keys[1]), u("1630-1730 Sa,Su"));
}

// Real widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestOnAirWindow)
#include "test_onairwindow.moc"
