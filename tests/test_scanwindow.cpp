// Receptions and the scan in the real windows, against Hamlib's dummy receiver (rigctld -m 1), whose level
// is high below 7 MHz and low above 50 MHz: F11 records a reception of the record under the cursor with
// the receiver's frequency, modulation and level; the editor lists them, newest first, takes one more and
// removes one; the row's tooltip shows the last; a deleted record's receptions go with it; F10 scans the
// list from the cursor on, passes over the record locked out in «Приёмник», stops on the right record with
// one reception and the cursor on it, and stops on a key in the grid or, with one message, on a lost
// receiver.

#include "frequencypanel.h"
#include "receiversettings.h"
#include "receiversuite.h"
#include "receptionlist.h"
#include "receptions.h"
#include "scancommands.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

using guitest::Log;
using rigtest::Rigctld;
using testutil::u;

// Drives the main window, the record editor, the reception list and the receiver settings by key
// and mouse, then checks what reached the screen and the log's tables. Tests share state through
// the suite's members: m_log is the log being read and written, m_keys holds the keys of its
// records, m_rig is the running dummy receiver and m_boxes collects the message boxes. The order
// of the steps matters: the log is filled first, the receiver is started where a test needs one,
// and the main window is shown last. Scans and measurements answer later, so their results are
// polled with a timeout, while the effects of plain clicks are mostly checked at once.
class TestScanWindow : public guitest::ReceiverSuite {
    Q_OBJECT

private slots:
    // Qt Test calls private slots alone. The suite's versions can be called from here, so they are
    // not private, and these four forwarders are what makes the setup and cleanup run.
    void initTestCase() { guitest::ReceiverSuite::initTestCase(); }
    void cleanupTestCase() { guitest::ReceiverSuite::cleanupTestCase(); }
    void init() { guitest::ReceiverSuite::init(); }
    void cleanup() { guitest::ReceiverSuite::cleanup(); }

    void markByKeyAndInTheEditor();
    void typedReportPlaceAndNote_data();
    void typedReportPlaceAndNote();
    void toolTipShowsTheLast();
    void panelShowsTheLast();
    void deletedRecordTakesItsReceptions_data();
    void deletedRecordTakesItsReceptions();
    void scanSkipsTheLockedAndStopsOnTheLoud();
    void lostReceiverStopsTheScan();

private:
    // 3 MHz, 6 MHz (loud on the dummy), 145 and 433 MHz (quiet).
    void standardLog();
    void showMain();
    // As the suite's own: the settings saved, with a longer wait for a busy machine.
    void useRigctld();
    // Counts receptions matching a piece of SQL pasted in after "where"; the default "1" is true
    // for each row, so it counts the whole table.
    int receptions(const QString& where = u("1"))
    {
        // The table may not exist while no reception has been stored. Answering 0 lets a polling
        // check start before the first one arrives, instead of running a query on a missing table.
        if (!data::hasReceptionTable(m_log->handle()))
            return 0;
        return m_log->value(u("select count(*) from reception where ") + where).toInt();
    }
    // Sets the scan's settings and the lockout of the record under the cursor in «Приёмник», as a user.
    void scanSettings(int dwell, int threshold, bool skip);
};

void TestScanWindow::standardLog()
{
    m_log = std::make_unique<Log>(m_folder->log());
    // The keys stand in rising order of frequency, which is also the order of the grid's rows: one
    // Down from the top reaches m_keys[1], and model row 2 is m_keys[2]. A record added in between
    // would shift the indexes used by the tests.
    m_keys = {m_log->observation(3000000, u("Москва"), u("Маяк"), u("AM")),
              m_log->observation(6000000, u("Тверь"), u("Вещание"), u("AM")),
              m_log->observation(145000000, u("Ярославль"), u("Ретранслятор"), u("FM")),
              m_log->observation(433000000, u("Тверь"), u("Ретранслятор"), u("FM"))};
}

void TestScanWindow::showMain()
{
    mainWindow()->show();
    // A window shortcut in Qt fires only while its window is active, so activation is requested
    // and waited for before a test sends its first key.
    QApplication::setActiveWindow(mainWindow());
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QVERIFY(mainWindow()->connection->isOpen());
    mainWindow()->grid->setFocus();
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestScanWindow::useRigctld()
{
    m_rig = std::make_unique<Rigctld>();
    receiver::Settings s;
    s.address = m_rig->address();
    s.timeout = rigtest::kRigctldWait;
    // The settings go both to the receiver object already in use and to the saved ones, so the two
    // name the same rigctld.
    windows().receiver().setSettings(s);
    s.save();
}

// Goes through the menu and the dialog, so the main window must be shown and the cursor must
// already be on the record whose lockout is to change.
void TestScanWindow::scanSettings(int dwell, int threshold, bool skip)
{
    clickMenuItem(mainWindow()->settingsMenu, mainWindow()->receiverAction);
    ReceiverSettings* w = &windows().receiverSettings();
    QTRY_VERIFY(w->isVisible());
    guitest::typeInto(w->dwellBox, QString::number(dwell));
    guitest::typeInto(w->thresholdBox, QString::number(threshold));
    guitest::typeInto(w->delayBox, u("0"));
    QVERIFY(w->skipBox->isEnabled());
    // A click toggles the box, so it is made only when the state differs from the one wanted. The
    // point near the left edge falls on the box's mark; the middle of a wide check box can lie
    // beyond its text, where a click does nothing.
    if (w->skipBox->isChecked() != skip)
        QTest::mouseClick(w->skipBox, Qt::LeftButton, {}, QPoint(4, w->skipBox->height() / 2));
    QCOMPARE(w->skipBox->isChecked(), skip);
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestScanWindow::markByKeyAndInTheEditor()
{
    standardLog();
    useRigctld();
    showMain();
    MainWindow* w = mainWindow();
    QTest::keyClick(w->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[1]);
    QCOMPARE(w->markAction->text(), u("&Отметить приём"));
    // The receiver is put on the record's own frequency and mode first. Below 7 MHz the dummy
    // reports a level from -20 to 15, the range checked once the reception is stored.
    QCOMPARE(m_rig->rigctl({u("F"), u("6000000")}), QString());
    QCOMPARE(m_rig->rigctl({u("M"), u("AM"), u("10000")}), QString());

    // One key: a reception of the record with the receiver's frequency, modulation and level.
    QTest::keyClick(w->grid, Qt::Key_F11);
    QTRY_COMPARE_WITH_TIMEOUT(receptions(), 1, 10000);
    // The frequency column holds a real number, which SQLite turns into text with a fraction,
    // hence "6000000.0".
    QCOMPARE(m_log->value(u("select k || ' ' || freq || ' ' || mode from reception")),
             QString::number(m_keys[1]) + u(" 6000000.0 AM"));
    const int level = m_log->value(u("select level from reception")).toInt();
    QVERIFY2(level >= -20 && level <= 15, qPrintable(QString::number(level)));
    const QList<data::Reception> one = data::receptionsOf(m_log->handle(), m_keys[1]);
    QCOMPARE(one.size(), 1);
    QCOMPARE(w->followLabel->text(), u("приём отмечен: ") + data::receptionText(one[0]));
    // The stored time must lie within ten minutes of now, on either side. A local time written as
    // UTC would be off by the zone's hours and fail.
    QVERIFY(qAbs(one[0].utc.secsTo(QDateTime::currentDateTimeUtc())) < 600);

    // The editor's «Приёмы…» lists it; «Отметить приём» there and in the editor take more, the newest first;
    // «Удалить приём» removes the one chosen.
    QTest::keyClick(w->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    QCOMPARE(editor()->size(), QSize(719, 299));
    ReceptionList* list = editor()->receptionList;
    QVERIFY(!list->isVisible());
    QTest::mouseClick(editor()->receptionsButton, Qt::LeftButton);
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(list->windowTitle(), u("Приёмы"));
    QListWidget* view = list->receptionsView;
    QCOMPARE(view->count(), 1);
    QCOMPARE(view->item(0)->text(), data::receptionText(one[0]));
    QTest::mouseClick(editor()->markButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view->count(), 2, 10000);
    QTest::mouseClick(list->markButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view->count(), 3, 10000);
    // The oldest reception is deleted by SQL, not through the list. With the newest first, the two
    // that remain belong in rows 0 and 1 of the view, whether or not it still shows the third.
    m_log->exec(u("delete from reception where id = (select min(id) from reception)"));
    const QList<data::Reception> two = data::receptionsOf(m_log->handle(), m_keys[1]);
    QCOMPARE(two.size(), 2);
    QVERIFY(two[0].id > two[1].id);
    QCOMPARE(view->item(0)->text(), data::receptionText(two[0]));
    QCOMPARE(view->item(1)->text(), data::receptionText(two[1]));
    view->setCurrentRow(1);
    // Row 1 is the older of the two left. One item in the view afterwards means it agrees with the
    // table again, and the id two[0] left there shows that the chosen row went and not its
    // neighbour.
    QTest::mouseClick(editor()->receptionList->removeReceptionButton, Qt::LeftButton);
    QCOMPARE(view->count(), 1);
    QCOMPARE(m_log->value(u("select id from reception")).toLongLong(), two[0].id);
    // A new record's form has none to mark.
    editor()->cancelButton->click();
    QTest::keyClick(w->grid, Qt::Key_Insert);
    QTRY_VERIFY(editor()->isVisible());
    QVERIFY(!editor()->markButton->isEnabled());
    QVERIFY(!list->isVisible());
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestScanWindow::typedReportPlaceAndNote_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // the report in the table after Enter
    QTest::addColumn<QString>("message");
    QTest::newRow("SINPO") << u("45444") << u("45444") << QString();
    QTest::newRow("SIO") << u("232") << u("232") << QString();
    QTest::newRow("none") << QString() << QString() << QString();
    // Of the eight characters typed, 4, 5 and 3 pass; a, 6, б, the space and 0 are dropped. The
    // three digits left make a valid SIO report.
    QTest::newRow("only the digits 1 to 5 go in") << u("4a6б5 03") << u("453") << QString();
    // Four digits can be typed, since each is in range; it is Enter that refuses them. The kept
    // report, 343, is the one the reception had before.
    QTest::newRow("four digits refused")
        << u("4544") << u("343") << u("«4544» — не оценка приёма: SINPO — пять цифр от 1 до 5, SIO — три");
}

// The chosen reception's report, place and note, typed in «Приёмы» and kept by Enter; the others untouched.
void TestScanWindow::typedReportPlaceAndNote()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, message);
    standardLog();
    data::Reception older;
    older.key = m_keys[1];
    older.utc = QDateTime(QDate(2026, 12, 30), QTime(8, 0), Qt::UTC);
    older.level = -7;
    older.report = u("343");
    older.place = u("Дача");
    // The returned id is put into the struct so that it can later be compared whole with what is
    // read back from the table.
    older.id = data::addReception(m_log->handle(), older);
    // Starts as a copy, so level and place are the same in both; time, report and id are then
    // replaced. One day later makes it row 0 of the list.
    data::Reception newer = older;
    newer.utc = older.utc.addDays(1);
    newer.report = u("55555");
    newer.id = data::addReception(m_log->handle(), newer);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[1]);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    ReceptionList* list = editor()->receptionList;
    QTest::mouseClick(editor()->receptionsButton, Qt::LeftButton);
    QTRY_VERIFY(list->isVisible());
    QListWidget* view = list->receptionsView;
    QCOMPARE(view->count(), 2);
    // The newest reception is already chosen when the list opens, so its report stands in the box
    // before any click.
    QCOMPARE(list->reportBox->text(), u("55555"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
    QCOMPARE(view->currentRow(), 1);
    QCOMPARE(list->reportBox->text(), u("343"));
    QCOMPARE(list->placeBox->text(), u("Дача"));
    QCOMPARE(list->noteBox->text(), QString());

    guitest::typeInto(list->reportBox, typed);
    guitest::typeInto(list->placeBox, u("Тверь, балкон"));
    guitest::typeInto(list->noteBox, u("замирания"));
    // Enter in the note box submits the report, place and note together.
    QTest::keyClick(list->noteBox, Qt::Key_Return);
    QCOMPARE(list->messageLabel->text(), message);
    // A refused report holds back the whole edit: with a message the reception must equal the old
    // one, place and note included. Otherwise the three typed values replace the old ones.
    data::Reception expected = older;
    if (message.isEmpty()) {
        expected.report = kept;
        expected.place = u("Тверь, балкон");
        expected.note = u("замирания");
    }
    QCOMPARE(data::receptionsOf(m_log->handle(), m_keys[1]), (QList<data::Reception>{newer, expected}));
    // The same row must stay chosen after saving, so that the next edit goes to the same
    // reception.
    QCOMPARE(view->currentRow(), 1);
    QCOMPARE(view->item(1)->text(), data::receptionText(expected));
    QVERIFY(m_boxes->shown.isEmpty());
    editor()->cancelButton->click();
}

void TestScanWindow::toolTipShowsTheLast()
{
    standardLog();
    data::Reception r;
    r.key = m_keys[2];
    r.utc = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 10), Qt::UTC);
    r.level = -3;
    r.report = u("45444");
    r.place = u("Дача");
    data::addReception(m_log->handle(), r);
    // The second reception is stored later but took place an hour earlier, and has no report. A
    // tooltip that went by the order of insertion would show 22:59 without the SINPO part and
    // fail.
    r.utc = r.utc.addSecs(-3600);
    r.report.clear();
    data::addReception(m_log->handle(), r);
    showMain();
    const QAbstractItemModel* model = mainWindow()->grid->model();
    const QString tip = model->data(model->index(2, 0), Qt::ToolTipRole).toString();
    QVERIFY2(tip.endsWith(u("\nПоследний приём: 31.12.2026 23:59 UTC, -3 дБ, SINPO 45444, Дача")),
             qPrintable(tip));
    // Row 1 has no reception, so its tooltip must not have the line at all.
    QVERIFY(!model->data(model->index(1, 0), Qt::ToolTipRole).toString().contains(u("приём")));
}

void TestScanWindow::panelShowsTheLast()
{
    standardLog();
    data::Reception r;
    r.key = m_keys[1];
    r.utc = QDateTime(QDate(2026, 12, 31), QTime(10, 0), Qt::UTC);
    r.report = u("343");
    data::addReception(m_log->handle(), r);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[1]);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F9);
    QTreeWidget* view = mainWindow()->frequencyPanel->recordsView;
    QTRY_VERIFY(view->isVisible() && view->topLevelItemCount() > 0);
    QStringList tips;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view->topLevelItem(i);
        // Each tooltip is prefixed with its record's key, so a text can be tied to its record. A
        // record without a reception gives just the key and ": ", which the loop below looks for.
        tips << QString::number(item->data(0, Qt::UserRole).toLongLong()) + u(": ") + item->toolTip(0);
    }
    QVERIFY2(
        tips.contains(QString::number(m_keys[1]) + u(": Последний приём: 31.12.2026 10:00 UTC, SIO 343")),
        qPrintable(tips.join(u("; "))));
    // The others have none.
    for (const QString& tip : tips)
        QVERIFY2(tip.startsWith(QString::number(m_keys[1]) + u(": ")) || tip.endsWith(u(": ")),
                 qPrintable(tip));
    mainWindow()->panelAction->trigger();
}

void TestScanWindow::deletedRecordTakesItsReceptions_data()
{
    QTest::addColumn<bool>("gridsOwn"); // Ctrl+Delete, the grid's delete, or Delete, the window's
    QTest::newRow("Delete") << false;
    QTest::newRow("Ctrl+Delete") << true;
}

void TestScanWindow::deletedRecordTakesItsReceptions()
{
    QFETCH(bool, gridsOwn);
    standardLog();
    // Two receptions on the record to be deleted and one on another: the delete must take both of
    // the first and leave the second's.
    for (const qint64 key : {m_keys[1], m_keys[1], m_keys[2]}) {
        data::Reception r;
        r.key = key;
        r.utc = QDateTime::currentDateTimeUtc();
        data::addReception(m_log->handle(), r);
    }
    data::setSkipped(m_log->handle(), m_keys[1], true);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[1]);
    // The two ways of deleting ask with different buttons, so the automatic answer has to match:
    // OK for the grid's own question, Yes for the window's.
    m_boxes->defaultAnswer = gridsOwn ? QMessageBox::Ok : QMessageBox::Yes;
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete, gridsOwn ? Qt::ControlModifier : Qt::NoModifier);
    QTRY_COMPARE(m_log->value(u("select count(*) from log")), u("3"));
    QCOMPARE(receptions(u("k = ") + QString::number(m_keys[1])), 0);
    QCOMPARE(receptions(u("k = ") + QString::number(m_keys[2])), 1);
    // The record's lockout must go along with it; it was the sole row in that table.
    QCOMPARE(m_log->value(u("select count(*) from scan_skip")), u("0"));
}

void TestScanWindow::scanSkipsTheLockedAndStopsOnTheLoud()
{
    standardLog();
    useRigctld();
    showMain();
    MainWindow* w = mainWindow();
    QCOMPARE(w->scanAction->text(), u("С&канировать список"));
    // 3 MHz, the first record, is locked out; the scan starts on 145 MHz.
    QCOMPARE(currentKey(), m_keys[0]);
    scanSettings(100, -21, true);
    // group_concat joins the keys of all the locked records, so equality with a single key also
    // shows that no other record was locked.
    QCOMPARE(m_log->value(u("select group_concat(k) from scan_skip")), QString::number(m_keys[0]));
    w->grid->setFocus();
    QTest::keyClick(w->grid, Qt::Key_Down);
    QTest::keyClick(w->grid, Qt::Key_Down);
    QCOMPARE(currentKey(), m_keys[2]);

    QTest::keyClick(w->grid, Qt::Key_F10);
    QVERIFY(w->scanAction->isChecked());
    // Round from 145 MHz: 433 MHz, 3 MHz passed over, 6 MHz loud.
    QTRY_COMPARE_WITH_TIMEOUT(receptions(), 1, 20000);
    // 3 MHz is loud on the dummy too and comes before 6 MHz on the way round. Had the lockout been
    // ignored, the reception would be of m_keys[0].
    QCOMPARE(m_log->value(u("select k from reception")).toLongLong(), m_keys[1]);
    // Polled, because the cursor may reach the record a moment after the reception is stored.
    QTRY_COMPARE(currentKey(), m_keys[1]);
    QCOMPARE(m_rig->rigctl({u("f")}), u("6000000"));
    QVERIFY(w->scanAction->isChecked());

    // Any key in the grid stops it where it is.
    QTest::keyClick(w->grid, Qt::Key_Up);
    QTRY_VERIFY(!windows().receiver().isScanning());
    QVERIFY(!w->scanAction->isChecked());
    QCOMPARE(w->followLabel->text(), u("сканирование остановлено клавишей"));
    // Holding on a signal that stays, and then being stopped, must add no second reception.
    QCOMPARE(receptions(), 1);
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestScanWindow::lostReceiverStopsTheScan()
{
    // Both records lie above 50 MHz, where the dummy's level is -22 or lower. With the threshold
    // at -21 the scan finds nothing to hold on and keeps moving until the receiver goes.
    m_log = std::make_unique<Log>(m_folder->log());
    m_keys = {m_log->observation(145000000, u("Ярославль"), u("Ретранслятор"), u("FM")),
              m_log->observation(433000000, u("Тверь"), u("Ретранслятор"), u("FM"))};
    useRigctld();
    showMain();
    scanSettings(100, -21, false);
    MainWindow* w = mainWindow();
    w->grid->setFocus();
    QTest::keyClick(w->grid, Qt::Key_F10);
    QCOMPARE(currentKey(), m_keys[0]);
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), m_keys[1], 20000); // the cursor goes with the scan
    // Stopped only after the cursor has moved to the second record, so the connection is lost in
    // the middle of a working scan and not while it is being made.
    m_rig->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w->scanAction->isChecked(), 30000);
    QVERIFY(!windows().receiver().isScanning());
    QCOMPARE(m_boxes->errors().size(), 1);
    // Just the fixed beginning is compared; the reason after the colon may vary.
    QVERIFY2(m_boxes->errors()[0].startsWith(u("Сканирование остановлено — связь с приёмником потеряна: ")),
             qPrintable(m_boxes->errors()[0]));
    QCOMPARE(receptions(), 0);
}

QTEST_MAIN(TestScanWindow)
#include "test_scanwindow.moc"
