// Starting from the desktop menu: the user's own folder, made when missing, with a log created there by
// the database tool, so the first start shows an empty log; an existing log is left as it is.

#include "guitest.h"
#include "userfolder.h"

#include <QFile>
#include <stdexcept>

using namespace guitest;

// Each test runs against a data folder named through XDG_DATA_HOME, below a path that does not
// exist yet. The order matters: prepareUserFolder first, then that folder becomes the working
// folder, then the main window is shown.
class TestUserFolder : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        // The base set-up comes first because the path below is built from m_folder.
        WindowSuite::init();
        // Nested and missing, as for a user who never ran any program that keeps data there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder->path() + u("/home/.local/share")));
    }
    void cleanup()
    {
        hideAll();
        qunsetenv("XDG_DATA_HOME");
        WindowSuite::cleanup();
    }

    void firstStartShowsAnEmptyLog();
    void existingLogIsKept();
    void failures_data();
    void failures();

private:
    // Has to agree with the value init() puts in XDG_DATA_HOME, with the program's own subfolder
    // added.
    QString expectedFolder() const { return m_folder->path() + u("/home/.local/share/radiolog"); }
};

void TestUserFolder::firstStartShowsAnEmptyLog()
{
    QCOMPARE(forms::userFolder(), expectedFolder());
    const QString folder = forms::prepareUserFolder(u(LOGDB_PATH));
    QCOMPARE(folder, expectedFolder());
    QVERIFY(QFile::exists(folder + u("/log.mdb")));

    QVERIFY(QDir::setCurrent(folder));
    mainWindow()->show();
    QCOMPARE(m_boxes->errors(), QStringList());
    // Column titles with no rows tell an empty log from a grid that was never filled in.
    QCOMPARE(gridTitles(mainWindow()->grid),
             (QStringList{u("Частота (МГц)"), u("Город"), u("Принадлежность")}));
    QCOMPARE(gridRows(mainWindow()->grid), QStringList());
    QCOMPARE(mainWindow()->filterChooser->text(), u("Все"));
}

void TestUserFolder::existingLogIsKept()
{
    // prepareUserFolder has not run yet, so the test makes the folder that will hold its log.
    QVERIFY(QDir().mkpath(expectedFolder()));
    {
        // The inner block destroys the Log object before prepareUserFolder looks at the same file.
        Log log(expectedFolder() + u("/log.mdb"));
        log.filter(1, u("Все"), QString());
        log.unit(u("КГц"));
        // Given in Hz: with the unit set to КГц, 7100000 is shown as 7100 in the row expected
        // below.
        log.observation(7100000, u("Тверь"), u("любитель"));
    }
    QCOMPARE(forms::prepareUserFolder(u(LOGDB_PATH)), expectedFolder());

    QVERIFY(QDir::setCurrent(expectedFolder()));
    mainWindow()->show();
    QCOMPARE(m_boxes->errors(), QStringList());
    QCOMPARE(gridRows(mainWindow()->grid), QStringList{u("7100|Тверь|любитель")});
}

void TestUserFolder::failures_data()
{
    QTest::addColumn<bool>("blockFolder"); // a plain file where the data folder should be
    QTest::addColumn<QString>("logdb");
    QTest::addColumn<QString>("message"); // %1: the folder

    QTest::newRow("folder cannot be made")
        << true << u(LOGDB_PATH) << u("Не удалось создать папку журнала %1.");
    // An empty tool path stands for a tool that was not found.
    QTest::newRow("no tool")
        << false << QString()
        << u("В папке %1 нет журнала, а программа logdb, которая создаёт его, не найдена. "
             "Установите её и создайте журнал командой «logdb create log.mdb» в этой папке.");
    QTest::newRow("tool does not start")
        << false << u("/nonexistent/logdb")
        << u("Не удалось создать журнал в папке %1 командой «logdb create log.mdb».\n"
             "Программа /nonexistent/logdb не запускается.");
    // /bin/false does start but exits with a failure status, so the message lacks the second line
    // of the case above.
    QTest::newRow("tool fails") << false << u("/bin/false")
                                << u("Не удалось создать журнал в папке %1 командой «logdb create log.mdb».");
}

void TestUserFolder::failures()
{
    QFETCH(bool, blockFolder);
    QFETCH(QString, logdb);
    QFETCH(QString, message);

    if (blockFolder) {
        // Only the parent is made: a plain file then takes the name "share", and no folder can be
        // created beneath it.
        QVERIFY(QDir().mkpath(m_folder->path() + u("/home/.local")));
        QFile file(m_folder->path() + u("/home/.local/share"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    try {
        forms::prepareUserFolder(logdb);
        // QFAIL returns from the test, so a call that throws nothing cannot reach the check at the
        // end.
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message.arg(expectedFolder()));
    }
    // A failed attempt must not leave a log behind, or the next start would take it for an
    // existing one.
    QVERIFY(!QFile::exists(expectedFolder() + u("/log.mdb")));
}

QTEST_MAIN(TestUserFolder)
#include "test_userfolder.moc"
