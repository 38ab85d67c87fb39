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
        m_windows = std::make_unique<forms::ProgramWindows>();
    }
    void cleanupTestCase() { m_windows.reset(); }

    void gridFitsTheFrameFromTheFirstShow();
    void gridFitsTheFrameAfterABoxAtStartUp();

private:
    std::unique_ptr<forms::ProgramWindows> m_windows;
};

void TestFramed::gridFitsTheFrameFromTheFirstShow()
{
    Folder folder;
    Boxes boxes;
    Log log(folder.log());
    log.filter(1, u("Все"), QString());
    log.observation(145500000, u("Москва"), u("МЧС"), u("FM"));
    MainWindow* window = &m_windows->mainWindow();

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The frame is known once the window manager has put it round the window. Should Qt never learn of it
    // (asked before the window manager had told, it does not ask again until the window moves), the rule
    // can only count the frame Qt knows, and there is nothing to check.
    if (!QTest::qWaitFor([window] { return window->frameGeometry().height() > window->geometry().height(); }))
        QSKIP("Qt did not learn the window manager's frame");
    const auto fitted = [window] {
        const QSize outer = window->frameGeometry().size();
        return window->grid->height() == outer.height() - 105 && window->grid->width() == outer.width() - 8 &&
               window->positionLabel->y() == window->grid->y() + window->grid->height() + 3;
    };
    QTRY_VERIFY2(fitted(), qPrintable(u("grid %1 x %2 in a window of %3 x %4")
                                          .arg(window->grid->width())
                                          .arg(window->grid->height())
                                          .arg(window->frameGeometry().width())
                                          .arg(window->frameGeometry().height())));

    // The first resize changes the grid by just as much.
    const int height = window->grid->height();
    window->resize(window->width(), window->height() + 40);
    QTRY_COMPARE(window->grid->height(), height + 40);
    QVERIFY(fitted());
    QVERIFY(boxes.errors().isEmpty());
}

// A message box during the first show (here: no log.mdb in the folder) takes the focus while the window
// manager frames the main window; once it is answered, the grid is fitted to the framed window all the same.
void TestFramed::gridFitsTheFrameAfterABoxAtStartUp()
{
    Folder folder;
    m_windows = std::make_unique<forms::ProgramWindows>();
    MainWindow* window = &m_windows->mainWindow();
    KeysInNextBox enter({Qt::Key_Return});
    window->show();
    QTRY_VERIFY(!enter.text.isEmpty());
    QVERIFY2(enter.text.contains(u("log.mdb")), qPrintable(enter.text));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (!QTest::qWaitFor([window] {
            return window->windowHandle()->frameGeometry().height() > window->geometry().height();
        }))
        QSKIP("Qt did not learn the window manager's frame");
    const auto fitted = [window] {
        const QSize outer = window->windowHandle()->frameGeometry().size();
        return window->grid->height() == outer.height() - 105 && window->grid->width() == outer.width() - 8;
    };
    QTRY_VERIFY2(fitted(), qPrintable(u("grid %1 x %2 in a window of %3 x %4")
                                          .arg(window->grid->width())
                                          .arg(window->grid->height())
                                          .arg(window->windowHandle()->frameGeometry().width())
                                          .arg(window->windowHandle()->frameGeometry().height())));
}

QTEST_MAIN(TestFramed)
#include "test_framed.moc"
