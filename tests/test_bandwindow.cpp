// The window «Диапазон» on the real windows, over a real log in a temporary folder: opened by its key and
// its menu item; the marks count the chosen filter's records band by band; the wheel zooms about the
// pointer across the change of scale, a drag pans, the keys do both; a click on a mark moves the grid's
// cursor to its record and the grid's cursor shows on the chart; F5 there tunes the receiver, and the
// receiver's frequency is a line while following (Hamlib's dummy receiver, rigctld -m 1).

#include "bandchart.h"
#include "bandplan.h"
#include "bandwindow.h"
#include "receiversuite.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWheelEvent>

using guitest::Log;
using rigtest::Rigctld;
using testutil::u;

class TestBandWindow : public guitest::ReceiverSuite {
    Q_OBJECT

private slots:
    void initTestCase() { guitest::ReceiverSuite::initTestCase(); }
    void cleanupTestCase() { guitest::ReceiverSuite::cleanupTestCase(); }
    void init() { guitest::ReceiverSuite::init(); }
    void cleanup() { guitest::ReceiverSuite::cleanup(); }

    void opensByKeyAndMenu();
    void marksCountTheFilterPerBand_data();
    void marksCountTheFilterPerBand();
    void wheelZoomsAboutThePointer();
    void dragAndKeysPan();
    void clickMovesTheGridCursor();
    void tuneAndFollowTheReceiver();

private:
    // Records on 40 m, in the FM broadcast band and on 2 m, some of them AM; the filter «AM» second.
    void standardLog();
    BandWindow* showBand();
    void wheel(QWidget* widget, double x, int steps);
};

void TestBandWindow::standardLog()
{
    m_log = std::make_unique<Log>(m_folder->log());
    m_log->filter(1, u("Все"), QString());
    m_log->filter(2, u("AM"), u("mode = 'AM'"));
    m_keys = {m_log->observation(7050000, u("Тверь"), u("Радиолюбитель"), u("USB")),
              m_log->observation(7074000, u("Псков"), u("Цифра"), u("USB")),
              m_log->observation(7075000, u("Псков"), u("Вещание"), u("AM")),
              m_log->observation(101700000, u("Москва"), u("Радио"), u("FM")),
              m_log->observation(104200000, u("Тула"), u("Радио"), u("AM")),
              m_log->observation(145500000, u("Ярославль"), u("Ретранслятор"), u("FM")),
              m_log->observation(145500000, u("Тверь"), u("Ретранслятор"), u("FM")),
              m_log->observation(145600000, u("Тверь"), u("Ретранслятор"), u("AM"))};
    m_log->exec(u("update log set sl = 'любительская' where freq_rx < 8000000 or freq_rx > 144000000"));
}

BandWindow* TestBandWindow::showBand()
{
    mainWindow()->show();
    QApplication::setActiveWindow(mainWindow());
    if (!QTest::qWaitForWindowActive(mainWindow()))
        return nullptr;
    mainWindow()->grid->setFocus();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F7);
    BandWindow* band = &windows().bandWindow();
    if (!band->isVisible() || !QTest::qWaitForWindowExposed(band))
        return nullptr;
    return band;
}

void TestBandWindow::wheel(QWidget* widget, double x, int steps)
{
    const QPointF at(x, widget->height() / 3.0);
    QWheelEvent e(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
}

void TestBandWindow::opensByKeyAndMenu()
{
    standardLog();
    BandWindow* band = showBand();
    QVERIFY(band);
    QCOMPARE(band->windowTitle(), u("Диапазон"));
    QCOMPARE(band->chart->viewLow(), BandChart::kLowest);
    QCOMPARE(band->chart->viewHigh(), BandChart::kHighest);
    QCOMPARE(band->statusLabel->text(), u("0,003 МГц – 3\u00a0000\u00a0000 МГц: записей 8 из 8"));
    // Esc closes it; the menu item opens it again.
    QTest::keyClick(band->chart, Qt::Key_Escape);
    QTRY_VERIFY(!band->isVisible());
    QCOMPARE(mainWindow()->bandAction->text(), u("Д&иапазон…"));
    QCOMPARE(mainWindow()->bandAction->shortcut(), QKeySequence(Qt::Key_F7));
    clickMenuItem(mainWindow()->recordMenu, mainWindow()->bandAction);
    QTRY_VERIFY(band->isVisible());
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestBandWindow::marksCountTheFilterPerBand_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<double>("inBand"); // a frequency in the band looked at
    QTest::newRow("40 m, every record") << 0 << 7050000.0;
    QTest::newRow("40 m, AM") << 1 << 7050000.0;
    QTest::newRow("FM broadcasting, AM") << 1 << 101700000.0;
    QTest::newRow("2 m, every record") << 0 << 145500000.0;
}

void TestBandWindow::marksCountTheFilterPerBand()
{
    QFETCH(int, filter);
    QFETCH(double, inBand);
    standardLog();
    BandWindow* band = showBand();
    QVERIFY(band);
    MainWindow* w = mainWindow();
    w->filterChooser->setItemIndex(filter);
    emit w->filterChooser->change();
    const data::Band* b = data::BandPlan::region1().bandAt(inBand);
    QVERIFY(b);
    band->chart->setView(b->lowHz, b->highHz);
    int counted = 0;
    for (const BandChart::Mark& m : band->chart->marks()) {
        QVERIFY(m.lowHz >= b->lowHz && m.highHz <= b->highHz);
        counted += m.count;
    }
    const QString condition = filter ? u(" and mode = 'AM'") : QString();
    QCOMPARE(QString::number(counted),
             m_log->value(u("select count(*) from log where freq_rx >= %1 and freq_rx < %2%3")
                              .arg(b->lowHz, 0, 'f', 0)
                              .arg(b->highHz, 0, 'f', 0)
                              .arg(condition)));
    QVERIFY(band->statusLabel->text().endsWith(
        u("записей %1 из %2").arg(counted).arg(w->listQuery->recordCount())));
}

void TestBandWindow::wheelZoomsAboutThePointer()
{
    standardLog();
    BandWindow* band = showBand();
    QVERIFY(band);
    BandChart* chart = band->chart;
    QTest::keyClick(chart, Qt::Key_Home);
    // From the whole spectrum to 2 m the frequency under the pointer stays there, across the change
    // from the logarithmic scale to the linear one.
    const double x = chart->xOf(145.5e6);
    QVERIFY(chart->isLogarithmic());
    for (int step = 0; step < 40; ++step) {
        wheel(chart, x, 1);
        QVERIFY2(std::fabs(chart->hzAt(x) / 145.5e6 - 1) < 1e-6, qPrintable(chart->viewText()));
    }
    QVERIFY(!chart->isLogarithmic());
    QVERIFY(chart->viewHigh() - chart->viewLow() < 2e6);
    // Back out again, past the change of scale, to the whole spectrum.
    wheel(chart, x, -200);
    QCOMPARE(chart->viewLow(), BandChart::kLowest);
    QCOMPARE(chart->viewHigh(), BandChart::kHighest);
}

void TestBandWindow::dragAndKeysPan()
{
    standardLog();
    BandWindow* band = showBand();
    QVERIFY(band);
    BandChart* chart = band->chart;
    chart->setView(7e6, 7.2e6);
    // A drag: the frequency where it began follows the pointer.
    const QPoint from(chart->width() / 2, chart->height() / 3);
    const QPoint to = from + QPoint(120, 0);
    const double grabbed = chart->hzAt(from.x());
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, from + QPoint(60, 0));
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    QVERIFY(std::fabs(chart->hzAt(to.x()) - grabbed) < 1);
    QCOMPARE(std::lround(chart->viewHigh() - chart->viewLow()), 200000L);
    QVERIFY(chart->viewLow() < 7e6);

    // Keys: + and - halve and double the view about its middle, the arrows pan, Home shows everything.
    chart->setView(7e6, 7.2e6);
    QTest::keyClick(chart, Qt::Key_Plus);
    QCOMPARE(std::lround(chart->viewLow()), 7050000L);
    QCOMPARE(std::lround(chart->viewHigh()), 7150000L);
    QTest::keyClick(chart, Qt::Key_Minus);
    QCOMPARE(std::lround(chart->viewLow()), 7000000L);
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(std::lround(chart->viewLow()), 7025000L);
    QTest::keyClick(chart, Qt::Key_Left);
    QCOMPARE(std::lround(chart->viewLow()), 7000000L);
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(chart->viewLow(), BandChart::kLowest);
    QCOMPARE(chart->viewHigh(), BandChart::kHighest);
    // The ends hold: no pan goes past 3 kHz.
    QTest::keyClick(chart, Qt::Key_PageUp);
    QCOMPARE(chart->viewLow(), BandChart::kLowest);
    QCOMPARE(chart->viewHigh(), BandChart::kHighest);
}

void TestBandWindow::clickMovesTheGridCursor()
{
    standardLog();
    BandWindow* band = showBand();
    QVERIFY(band);
    BandChart* chart = band->chart;
    chart->setView(7e6, 7.1e6);
    // Two records 1 kHz apart are two marks here; the click lands on the second.
    const QPoint on(int(chart->xOf(7075000)) + 1, chart->height() / 3);
    QTest::mouseClick(chart, Qt::LeftButton, {}, on);
    QTRY_COMPARE(currentKey(), m_keys[2]);
    QCOMPARE(chart->cursorFrequency(), std::optional<double>(7075000));
    // The grid's cursor moved by a key shows on the chart.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Up);
    QTRY_COMPARE(chart->cursorFrequency(), std::optional<double>(7074000));
    // Zoomed out, records of one screen place are one mark with their count; a click takes the first.
    chart->setView(144e6, 146e6);
    const auto& marks = chart->marks();
    QCOMPARE(marks.size(), size_t(2));
    QCOMPARE(marks[0].count, 2);
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(marks[0].x + 1, chart->height() / 3));
    QTRY_COMPARE(currentKey(), m_keys[5]);
    // A click beside every mark moves nothing.
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(chart->xOf(144.5e6)), chart->height() / 3));
    QCOMPARE(currentKey(), m_keys[5]);
}

void TestBandWindow::tuneAndFollowTheReceiver()
{
    standardLog();
    useRigctld();
    BandWindow* band = showBand();
    QVERIFY(band);
    BandChart* chart = band->chart;
    chart->setView(7e6, 7.1e6);
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(chart->xOf(7075000)) + 1, chart->height() / 3));
    QTRY_COMPARE(currentKey(), m_keys[2]);
    QTest::keyClick(chart, Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->rigctl({u("f")}), u("7075000"), 5000);
    QCOMPARE(m_rig->rigctl({u("m")}).section(QLatin1Char(' '), 0, 0), u("AM"));

    // Following: the receiver's frequency is a line that moves; off, the line goes.
    QVERIFY(!chart->receiverFrequency());
    QTest::keyClick(chart, Qt::Key_F6);
    QVERIFY(mainWindow()->followAction->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(chart->receiverFrequency(), std::optional<double>(7075000), 5000);
    QCOMPARE(m_rig->rigctl({u("F"), u("7060000")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(chart->receiverFrequency(), std::optional<double>(7060000), 5000);
    QTest::keyClick(chart, Qt::Key_F6);
    QVERIFY(!mainWindow()->followAction->isChecked());
    QTRY_VERIFY(!chart->receiverFrequency());
    QVERIFY(m_boxes->shown.isEmpty());
}

QTEST_MAIN(TestBandWindow)
#include "test_bandwindow.moc"
