// The main window under a real window manager, which puts its frame round a window only once it is on
// the screen. Run by framed/run.sh on a virtual X server.

#include "guitest.h"

using namespace guitest;

class TestFramed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useRussianLocale();
        forms::createWindows();
    }
    void cleanupTestCase() { forms::destroyWindows(); }

    void gridFitsTheFrameFromTheFirstShow();
};

void TestFramed::gridFitsTheFrameFromTheFirstShow()
{
    Folder folder;
    Boxes boxes;
    Log log(folder.log());
    log.filter(1, u("Все"), QString());
    log.observation(145500000, u("Москва"), u("МЧС"), u("FM"));

    Main->show();
    QVERIFY(QTest::qWaitForWindowExposed(Main));
    // The frame is known once the window manager has put it round the window. Should Qt never learn of it
    // (asked before the window manager had told, it does not ask again until the window moves), the rule
    // can only count the frame Qt knows, and there is nothing to check.
    if (!QTest::qWaitFor([] { return Main->frameGeometry().height() > Main->geometry().height(); }))
        QSKIP("Qt did not learn the window manager's frame");
    const auto fitted = [] {
        const QSize outer = Main->frameGeometry().size();
        return Main->DBGrid1->height() == outer.height() - 105 &&
               Main->DBGrid1->width() == outer.width() - 8 &&
               Main->Label1->y() == Main->DBGrid1->y() + Main->DBGrid1->height() + 3;
    };
    QTRY_VERIFY2(fitted(), qPrintable(u("grid %1 x %2 in a window of %3 x %4")
                                          .arg(Main->DBGrid1->width())
                                          .arg(Main->DBGrid1->height())
                                          .arg(Main->frameGeometry().width())
                                          .arg(Main->frameGeometry().height())));

    // The first resize changes the grid by just as much.
    const int height = Main->DBGrid1->height();
    Main->resize(Main->width(), Main->height() + 40);
    QTRY_COMPARE(Main->DBGrid1->height(), height + 40);
    QVERIFY(fitted());
    QVERIFY(boxes.errors().isEmpty());
}

QTEST_MAIN(TestFramed)
#include "test_framed.moc"
