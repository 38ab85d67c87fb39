// The main window's «Запись» menu and its receiver items on the real windows, over a real log in a
// temporary folder and Hamlib's dummy receiver (rigctld -m 1): each item runs what its key runs, and once;
// the find line under the grid; a row's tooltip; the editor's frequency units and «С приёмника»; tuning
// to a record and following the receiver with the cursor.

#include "findbar.h"
#include "receivercommands.h"
#include "receiversettings.h"
#include "receiversuite.h"

#include <QAction>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>

using guitest::Log;
using guitest::typeInto;
using guitest::typeText;
using rigtest::Rigctld;
using testutil::u;

class TestRecordMenu : public guitest::ReceiverSuite {
    Q_OBJECT

private slots:
    void initTestCase() { guitest::ReceiverSuite::initTestCase(); }
    void cleanupTestCase() { guitest::ReceiverSuite::cleanupTestCase(); }
    void init();
    void cleanup() { guitest::ReceiverSuite::cleanup(); }

    void itemsShowTheGridKeys();
    void keyAndItemRunOnce_data();
    void keyAndItemRunOnce();
    void findLine();
    void findWithinTheFilter();
    void rowToolTip();
    void frequencyUnits_data();
    void frequencyUnits();
    void takeFromReceiver();
    void takeWithoutReceiver();
    void tuneToRecord_data();
    void tuneToRecord();
    void followTheReceiver();
    void receiverSettingsFromTheMenu();

private:
    // Five observations: their keys in m_keys, in the order of their frequencies.
    void standardLog();
    void showMain();
    QString read(const QString& sql) { return m_log->value(sql); }
};

void TestRecordMenu::init()
{
    guitest::ReceiverSuite::init();
}

void TestRecordMenu::standardLog()
{
    m_log = std::make_unique<Log>(m_folder->log());
    m_keys = {m_log->observation(3500000, u("Москва"), u("Клуб"), u("CW")),
              m_log->observation(7100000, u("Тверь"), u("Радиолюбитель"), u("USB")),
              m_log->observation(7150000, u("Псков"), u("Вещание"), u("AM")),
              m_log->observation(145500000, u("Ярославль"), u("Ретранслятор"), u("FM")),
              m_log->observation(145600000, u("Тверь"), u("Ретранслятор"), u("FM"))};
}

void TestRecordMenu::showMain()
{
    mainWindow()->show();
    QApplication::setActiveWindow(mainWindow());
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QCOMPARE(QApplication::activeWindow(), mainWindow());
    QVERIFY(mainWindow()->connection->isOpen());
    mainWindow()->grid->setFocus();
    QVERIFY(m_boxes->errors().isEmpty());
}

void TestRecordMenu::itemsShowTheGridKeys()
{
    MainWindow* w = mainWindow();
    QCOMPARE(w->recordMenu->title(), u("&Запись"));
    const QList<QAction*> bar = w->mainMenu->actions();
    QVERIFY(bar.indexOf(w->recordMenu->menuAction()) >= 0);
    QCOMPARE(bar.indexOf(w->recordMenu->menuAction()) + 1, bar.indexOf(w->settingsMenu->menuAction()));

    // The key is in the text; the grid keeps it, so no shortcut competes with the grid's release.
    const QList<std::pair<QAction*, QString>> gridItems = {{w->addRecordAction, u("&Добавить\tInsert")},
                                                           {w->editRecordAction, u("&Изменить\tF3")},
                                                           {w->deleteRecordAction, u("&Удалить\tDelete")}};
    for (const auto& [item, text] : gridItems) {
        QCOMPARE(item->text(), text);
        QVERIFY(item->shortcut().isEmpty());
    }
    // The find line's own commands, not copies on the same keys.
    QVERIFY(w->recordMenu->actions().contains(w->findBar->findAction()));
    QVERIFY(w->recordMenu->actions().contains(w->findBar->findNextAction()));
    QCOMPARE(w->findBar->findAction()->shortcut(), QKeySequence(u("Ctrl+F")));
    QCOMPARE(w->findBar->findNextAction()->shortcut(), QKeySequence(u("Ctrl+G")));
    QCOMPARE(w->tuneAction->text(), u("Настроить &приёмник"));
    QCOMPARE(w->tuneAction->shortcut(), QKeySequence(Qt::Key_F5));
    QVERIFY(w->recordMenu->actions().contains(w->tuneAction));

    QVERIFY(w->settingsMenu->actions().contains(w->receiverAction));
    QCOMPARE(w->receiverAction->text(), u("&Приёмник…"));
    QVERIFY(w->settingsMenu->actions().contains(w->followAction));
    QCOMPARE(w->followAction->text(), u("&Следить за приёмником"));
    QVERIFY(w->followAction->isCheckable());
    QCOMPARE(w->followAction->shortcut(), QKeySequence(Qt::Key_F6));
}

void TestRecordMenu::keyAndItemRunOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("item"); // the object name of the menu's item
    QTest::addColumn<bool>("byMenu");
    for (const bool byMenu : {false, true}) {
        const QByteArray how = byMenu ? "menu " : "key ";
        QTest::newRow(how + "Insert") << int(Qt::Key_Insert) << u("addRecordAction") << byMenu;
        QTest::newRow(how + "F3") << int(Qt::Key_F3) << u("editRecordAction") << byMenu;
        QTest::newRow(how + "Delete") << int(Qt::Key_Delete) << u("deleteRecordAction") << byMenu;
    }
}

void TestRecordMenu::keyAndItemRunOnce()
{
    QFETCH(int, key);
    QFETCH(QString, item);
    QFETCH(bool, byMenu);
    standardLog();
    showMain();
    MainWindow* w = mainWindow();
    QVERIFY(w->listQuery->locate(u("k"), m_keys[1]));
    QSignalSpy adds(w, &MainWindow::addRequested);
    QSignalSpy edits(w, &MainWindow::editRequested);
    m_boxes->defaultAnswer = QMessageBox::No; // the deletion is asked and refused

    if (byMenu)
        clickMenuItem(w->recordMenu, w->findChild<QAction*>(item));
    else
        QTest::keyClick(w->grid, Qt::Key(key));

    QCOMPARE(adds.count(), key == Qt::Key_Insert ? 1 : 0);
    QCOMPARE(edits.count(), key == Qt::Key_F3 ? 1 : 0);
    QCOMPARE(m_boxes->shown.size(), key == Qt::Key_Delete ? 1 : 0);
    if (key == Qt::Key_Delete) {
        QCOMPARE(m_boxes->shown[0].text, u("Удалить запись?"));
        QCOMPARE(read(u("select count(*) from log")), u("5"));
    } else {
        QTRY_VERIFY(editor()->isVisible());
        QCOMPARE(editor()->windowTitle(), key == Qt::Key_F3 ? u("Частота") : u("Добавление новой записи"));
        if (key == Qt::Key_F3)
            QCOMPARE(qint64(editor()->loadedKey()), m_keys[1]);
    }
}

void TestRecordMenu::findLine()
{
    standardLog();
    showMain();
    MainWindow* w = mainWindow();
    forms::FindBar* bar = w->findBar;
    const QRect gridBefore = w->grid->geometry();
    QVERIFY(!bar->isVisible());
    QTest::keyClick(w->grid, Qt::Key_Home, Qt::ControlModifier);
    const qint64 first = currentKey();

    QTest::keyClick(w->grid, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->edit());
    // The line takes its room from the grid: the grid, the line and the position label one under another.
    QVERIFY(w->grid->height() < gridBefore.height());
    QVERIFY(w->grid->geometry().bottom() < bar->geometry().top());
    QVERIFY(bar->geometry().bottom() < w->positionLabel->y());
    QCOMPARE(bar->width(), w->grid->width());

    // The placeholder is read whole, with room for the clear button, and «Найти:» keeps off the window's
    // edge.
    const auto placeholderFits = [bar] {
        return bar->edit()->width() -
                   bar->edit()->fontMetrics().horizontalAdvance(bar->edit()->placeholderText()) >=
               bar->edit()->height();
    };
    QVERIFY2(placeholderFits(), qPrintable(QString::number(bar->edit()->width())));
    QLabel* caption = nullptr;
    for (QLabel* l : bar->findChildren<QLabel*>()) {
        if (l->text() == u("Найти:"))
            caption = l;
    }
    QVERIFY(caption);
    QVERIFY(bar->mapTo(w, caption->geometry().topLeft()).x() >= 4);
    const int editWidth = bar->edit()->width();

    // Typing goes to the first record from the cursor on with the text, in any column, case ignored.
    typeText(bar->edit(), u("твер"));
    QTRY_VERIFY(!bar->isSearching()); // the search runs on its own thread
    QCOMPARE(currentKey(), m_keys[1]);
    QCOMPARE(bar->status(), QString());
    // Enter goes on; past the last one the find goes on from the list's start and says so.
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QTRY_VERIFY(!bar->isSearching());
    QCOMPARE(currentKey(), m_keys[4]);
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QTRY_VERIFY(!bar->isSearching());
    QCOMPARE(currentKey(), m_keys[1]);
    QCOMPARE(bar->status(), u("Поиск продолжен с начала списка"));
    // Read whole in the window's first size, the grid above it and the position label under it.
    auto* status = bar->findChild<QLabel*>(u("findStatus"));
    const auto readWhole = [status] {
        return status->wordWrap()
                   ? status->height() >= status->heightForWidth(status->width())
                   : status->fontMetrics().horizontalAdvance(status->text()) <= status->width();
    };
    QTRY_VERIFY(readWhole());
    // The message takes no room from the box.
    QCOMPARE(bar->edit()->width(), editWidth);
    QVERIFY(status->geometry().top() >= bar->edit()->geometry().bottom());
    for (QWidget* part : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(bar->rect().contains(part->geometry()), part->objectName().toUtf8());
    QVERIFY(w->centralWidget()->rect().contains(bar->geometry()));
    QVERIFY(bar->geometry().bottom() < w->positionLabel->y());
    QVERIFY(w->grid->geometry().bottom() < bar->geometry().top());
    // Ctrl+G from the menu does the same as Enter.
    clickMenuItem(w->recordMenu, bar->findNextAction());
    QTRY_VERIFY(!bar->isSearching());
    QCOMPARE(currentKey(), m_keys[4]);
    // What no record has is said in the line, not in a box; the cursor stays.
    typeText(bar->edit(), u("щ"));
    QTRY_VERIFY(!bar->isSearching());
    QCOMPARE(bar->status(), u("Не найдено"));
    QCOMPARE(currentKey(), m_keys[4]);
    QVERIFY(m_boxes->shown.isEmpty());

    // Esc gives the grid its room and the focus back, the cursor on the record found.
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(w->grid->geometry(), gridBefore);
    QCOMPARE(QApplication::focusWidget(), w->grid);
    QCOMPARE(currentKey(), m_keys[4]);
    QVERIFY(first != m_keys[4]);

    // «Найти…» from the menu opens it again, with the last text selected.
    clickMenuItem(w->recordMenu, bar->findAction());
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->edit()->selectedText(), bar->edit()->text());
}

void TestRecordMenu::findWithinTheFilter()
{
    standardLog();
    m_log->filter(1, u("Все"), QString());
    m_log->filter(2, u("УКВ"), u("freq_rx > 100000000"));
    showMain();
    MainWindow* w = mainWindow();
    w->filterChooser->setItemIndex(1);
    emit w->filterChooser->change();
    QCOMPARE(w->listQuery->recordCount(), 2);
    QTest::keyClick(w->grid, Qt::Key_F, Qt::ControlModifier);
    // Тверь at 7,1 МГц is outside the filter: the find goes to the one inside it.
    typeText(w->findBar->edit(), u("Тверь"));
    QTRY_VERIFY(!w->findBar->isSearching());
    QCOMPARE(currentKey(), m_keys[4]);
    // The frequency as the grid shows it in the display unit (МГц).
    typeInto(w->findBar->edit(), u("145,5"));
    QTRY_VERIFY(!w->findBar->isSearching());
    QCOMPARE(currentKey(), m_keys[3]);
    QTest::keyClick(w->findBar->edit(), Qt::Key_Escape);
}

void TestRecordMenu::rowToolTip()
{
    standardLog();
    m_log->exec(u("update log set data='2026-12-20', type='голос', sl='любительская', "
                  "call='RA3ABC'||char(13,10)||'UA3XYZ', "
                  "comment='Вечером, слабо' where k=") +
                QString::number(m_keys[1]));
    showMain();
    MainWindow* w = mainWindow();
    QVERIFY(w->listQuery->locate(u("k"), m_keys[1]));
    const int row = w->grid->queryModel()->rowOf(w->listQuery->recordNumber() - 1);
    const QString expected = u("Дата наблюдения: 20.12.2026\nМодуляция: USB\nТип сигнала: голос\n"
                               "Служба радиосвязи: любительская\nПозывной(-ые): RA3ABC\nUA3XYZ\n"
                               "Описание: Вечером, слабо");
    // Every cell of the row says the whole record.
    for (int c = 0; c < w->grid->model()->columnCount(); ++c)
        QCOMPARE(w->grid->model()->index(row, c).data(Qt::ToolTipRole).toString(), expected);

    // And the view shows it where the mouse rests.
    const QRect cell = w->grid->visualRect(w->grid->model()->index(row, 1));
    QHelpEvent help(QEvent::ToolTip, cell.center(), w->grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(w->grid->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), expected);
    QToolTip::hideText();

    // A record changed since shows its new texts: the tooltip is read when asked.
    QVERIFY(w->listQuery->locate(u("k"), m_keys[0]));
    const int other = w->grid->queryModel()->rowOf(w->listQuery->recordNumber() - 1);
    QCOMPARE(w->grid->model()->index(other, 0).data(Qt::ToolTipRole).toString(), u("Модуляция: CW"));
    m_log->exec(u("update log set comment='Ночью' where k=") + QString::number(m_keys[0]));
    QCOMPARE(w->grid->model()->index(other, 0).data(Qt::ToolTipRole).toString(),
             u("Модуляция: CW\nОписание: Ночью"));
    // A record with nothing beyond the list's columns has none.
    const qint64 bare = m_log->observation(1000000, u("Рига"), QString());
    w->requeryAt(bare);
    const int bareRow = w->grid->queryModel()->rowOf(w->listQuery->recordNumber() - 1);
    QCOMPARE(w->grid->model()->index(bareRow, 0).data(Qt::ToolTipRole), QVariant());
}

void TestRecordMenu::frequencyUnits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("МГц with comma") << u("7,1 МГц") << u("7100000.0");
    QTest::newRow("кГц") << u("7100 кГц") << u("7100000.0");
    QTest::newRow("M") << u("7.1M") << u("7100000.0");
    QTest::newRow("k") << u("145500k") << u("145500000.0");
    QTest::newRow("GHz, lower case") << u("1,2 ghz") << u("1200000000.0");
    QTest::newRow("hertz as before") << u("145500000") << u("145500000.0");
}

// Typed into the boxes of a new record, saved with the button: the log holds hertz.
void TestRecordMenu::frequencyUnits()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    standardLog();
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->rxFrequencyEdit->text(), QString());
    // The unit of a bare number beside the box, before and after typing.
    QCOMPARE(editor()->rxFrequencyUnit->text(), u("Гц"));
    typeInto(editor()->rxFrequencyEdit, typed);
    QVERIFY(editor()->rxFrequencyUnit->isVisible());
    typeInto(editor()->txFrequencyEdit, typed);
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QVERIFY(!editor()->isVisible());
    QCOMPARE(
        read(u("select quote(freq_rx) || '|' || quote(freq_tx) from log where k = (select max(k) from log)")),
        stored + u("|") + stored);
}

void TestRecordMenu::takeFromReceiver()
{
    standardLog();
    useRigctld();
    QCOMPARE(m_rig->rigctl({u("F"), u("7123000")}), QString());
    QCOMPARE(m_rig->rigctl({u("M"), u("USB"), u("0")}), QString());
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QVERIFY(editor()->takeButton->isVisible());
    QCOMPARE(editor()->takeButton->text(), u("С &приёмника"));
    typeInto(editor()->originEdit, u("Тверь"));

    // Its mnemonic, from the box being typed in, once the window is the active one as a user sees it.
    QTRY_COMPARE(QApplication::activeWindow(), editor());
    const auto pe = Qt::Key(QChar(u'П').unicode());
    QTest::sendKeyEvent(QTest::Press, editor()->originEdit, pe, u("п"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, editor()->originEdit, pe, u("п"), Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(editor()->rxFrequencyEdit->text(), u("7123000"), 5000);
    // The log's own spelling from the pick list.
    QCOMPARE(editor()->modeBox->text(), u("USB"));
    QCOMPARE(editor()->originEdit->text(), u("Тверь"));
    QVERIFY(m_boxes->shown.isEmpty());
    // Nothing is written until the user saves.
    QCOMPARE(read(u("select count(*) from log")), u("5"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(
        read(u("select freq_rx || '|' || mode || '|' || qth from log where k = (select max(k) from log)")),
        u("7123000.0|USB|Тверь"));
}

// Nobody listening: one message over the editor, the boxes as they were, the window usable.
void TestRecordMenu::takeWithoutReceiver()
{
    standardLog();
    receiver::Settings s;
    s.address = u("127.0.0.1:") + QString::number(rigtest::freePort());
    windows().receiver().setSettings(s);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    typeInto(editor()->rxFrequencyEdit, u("7,1 МГц"));
    QTest::mouseClick(editor()->takeButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 5000);
    QCOMPARE(m_boxes->shown[0].owner, editor());
    QVERIFY2(m_boxes->shown[0].text.contains(u("отклоняет соединение")), qPrintable(m_boxes->shown[0].text));
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("7,1 МГц"));
    QVERIFY(editor()->isVisible());
}

void TestRecordMenu::tuneToRecord_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("F5") << false;
    QTest::newRow("menu") << true;
}

void TestRecordMenu::tuneToRecord()
{
    QFETCH(bool, byMenu);
    standardLog();
    useRigctld();
    showMain();
    MainWindow* w = mainWindow();
    QVERIFY(w->listQuery->locate(u("k"), m_keys[2]));
    if (byMenu)
        clickMenuItem(w->recordMenu, w->tuneAction);
    else
        QTest::keyClick(w->grid, Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->rigctl({u("f")}), u("7150000"), 5000);
    QCOMPARE(m_rig->rigctl({u("m")}).section(QLatin1Char(' '), 0, 0), u("AM"));
    QVERIFY(m_boxes->shown.isEmpty());
    // Said beside the list's position, in the unit that reads best.
    QTRY_COMPARE_WITH_TIMEOUT(w->followLabel->text(), u("приёмник настроен: 7,15 МГц, AM"), 5000);
    QVERIFY(w->followLabel->isVisible());

    // A record without a frequency says so, and the receiver stays where it is.
    const qint64 none = m_log->observation(0, u("Без частоты"), QString());
    m_log->exec(u("update log set freq_rx = null where k=") + QString::number(none));
    w->requeryAt(none);
    QCOMPARE(currentKey(), none);
    QTest::keyClick(w->grid, Qt::Key_F5);
    QCOMPARE(m_boxes->shown.size(), 1);
    QVERIFY2(m_boxes->shown[0].text.contains(u("нет частоты")), qPrintable(m_boxes->shown[0].text));
    QCOMPARE(m_rig->rigctl({u("f")}), u("7150000"));
}

void TestRecordMenu::followTheReceiver()
{
    standardLog();
    useRigctld();
    QCOMPARE(m_rig->rigctl({u("F"), u("7101200")}), QString());
    showMain();
    MainWindow* w = mainWindow();
    QVERIFY(w->listQuery->locate(u("k"), m_keys[4]));

    QTest::keyClick(w->grid, Qt::Key_F6);
    QVERIFY(w->followAction->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), m_keys[1], 5000);
    // The distance beside the position label, on its line.
    QTRY_VERIFY(w->followLabel->isVisible());
    QCOMPARE(w->followLabel->text(), u("ближайшая: −1,2 кГц"));
    QCOMPARE(w->followLabel->y(), w->positionLabel->y());
    QVERIFY(w->followLabel->x() > w->positionLabel->geometry().right());

    // Tuning across the band walks the list.
    QCOMPARE(m_rig->rigctl({u("F"), u("145590000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), m_keys[4], 5000);
    QTRY_COMPARE(w->followLabel->text(), u("ближайшая: +10 кГц"));
    QCOMPARE(m_rig->rigctl({u("F"), u("3500000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), m_keys[0], 5000);

    // Another filter chosen while following: the nearest record of that list at once.
    m_log->filter(1, u("Все"), QString());
    m_log->filter(2, u("КВ вещание"), u("mode = 'AM'"));
    w->rebuildList();
    w->filterChooser->setItemIndex(1);
    emit w->filterChooser->change();
    QTRY_COMPARE_WITH_TIMEOUT(currentKey(), m_keys[2], 5000);

    // F6 again: off, the label gone, the cursor left where it is.
    QTest::keyClick(w->grid, Qt::Key_F6);
    QVERIFY(!w->followAction->isChecked());
    QTRY_VERIFY(!windows().receiver().isFollowing());
    QTRY_VERIFY(!w->followLabel->isVisible());

    // A receiver gone: following stops itself, the item unchecked, one message.
    QTest::keyClick(w->grid, Qt::Key_F6);
    QTRY_VERIFY(windows().receiver().isFollowing());
    m_rig->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w->followAction->isChecked(), 10000);
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(m_boxes->shown.size() == 1);
}

void TestRecordMenu::receiverSettingsFromTheMenu()
{
    standardLog();
    showMain();
    clickMenuItem(mainWindow()->settingsMenu, mainWindow()->receiverAction);
    QTRY_VERIFY(windows().receiverSettings().isVisible());
    QCOMPARE(windows().receiverSettings().windowTitle(), u("Приёмник"));
    // The window sets the program's one control.
    windows().receiverSettings().addressEdit->setText(u("127.0.0.1:4532"));
    QTest::mouseClick(windows().receiverSettings().okButton, Qt::LeftButton);
    QTRY_VERIFY(!windows().receiverSettings().isVisible());
    QCOMPARE(windows().receiver().settings().address, u("127.0.0.1:4532"));
}

QTEST_MAIN(TestRecordMenu)
#include "test_recordmenu.moc"
