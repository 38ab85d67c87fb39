// The day's copy from the main window: made on a worker as soon as the log is open, while the window takes
// keys, and named when the day's first write comes; a write during the copy waits for its last step and
// finds the copy holding the log as it was before it. A copy that cannot be made (no room for it and the
// write, a disk that fills, a limit on the size of files, another program's lock) is said once in words of
// the copy, and the write goes on within one wait for the lock.
//
// The suite runs in mount and user namespaces of its own, where a small tmpfs is a disk that fills.

#include "dailycopy.h"
#include "guitest.h"

#include <QAtomicInt>
#include <QDirIterator>
#include <QFile>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace guitest;
using data::DailyCopies;
using forms::DailyCopy;

namespace {

// Records of about 500 bytes: the log spans some four hundred pages.
void fillLog(const QString& path, int records)
{
    Log log(path);
    log.exec(u("with recursive n(v) as (select 1 union all select v + 1 from n where v < %1) "
               "insert into log(freq_rx, qth, pr, comment) select v * 1000, 'Москва', 'владелец', "
               "hex(randomblob(250)) from n")
                 .arg(records));
}

// What a statement reads from the log at `path`, on a connection of its own.
QString value(const QString& path, const QString& sql)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(raw);
        return u("<no file>");
    }
    data::DbHandle db(raw);
    data::Statement s(db.get(), sql);
    return s.step() ? s.columnText(0) : QString();
}

QString count(const QString& path)
{
    return value(path, u("select count(*) from log"));
}

// Runs what is queued for the window's thread (a box said after the write), so that a box to come is there.
void runQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Fills the disk under `folder` to the last byte.
void fillDisk(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size()) {
    }
    for (const qint64 size : {4096, 512, 1})
        while (filler.write(block.left(size)) == size) {
        }
    filler.close();
}

} // namespace

class TestDailyCopy : public WindowSuite {
    Q_OBJECT
private slots:
    void init()
    {
        WindowSuite::init();
        QFile::remove(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u("radiolog/radiolog.ini")));
    }
    void cleanup()
    {
        WindowSuite::hideAll();
        DailyCopy::setStepsForTests(0, {});
        mainWindow()->connection->setBusyTimeout(m_busyTimeout);
        if (!m_mounted.isEmpty()) {
            QDir::setCurrent(QDir::rootPath());
            QCOMPARE(::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH), 0);
            m_mounted.clear();
        }
        WindowSuite::cleanup();
    }

    void aWriteDuringTheCopyFindsTheLogBeforeIt();
    void aDayWithoutAWriteLeavesNoCopy();
    void copyNotMade_data();
    void copyNotMade();
    void anotherProgramsLockIsWaitedForOnce();

private:
    void showMain()
    {
        mainWindow()->show();
        QApplication::setActiveWindow(mainWindow());
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        QVERIFY(mainWindow()->connection->isOpen());
        mainWindow()->grid->setFocus();
    }
    DailyCopy* dailyCopy() { return mainWindow()->findChild<DailyCopy*>(u("dailyCopy")); }
    qint64 currentKey() { return mainWindow()->listQuery->field(u("k")).asInteger(); }
    QString todaysCopy() { return DailyCopies::copyPath(m_folder->log(), QDate::currentDate()); }
    // A tmpfs of `bytes` over the test's folder, made the working folder again.
    void mountSmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number((bytes + 4095) / 4096 * 4) + "k";
        QVERIFY2(::mount("tmpfs", QFile::encodeName(m_folder->path()).constData(), "tmpfs",
                         MS_NOSUID | MS_NODEV, options.constData()) == 0,
                 strerror(errno));
        m_mounted = m_folder->path();
        QVERIFY(QDir::setCurrent(m_folder->path()));
    }

    int m_busyTimeout = 5000;
    QString m_mounted;
};

// The copy is held after its first steps until a write waits for it: the window takes keys meanwhile, and
// the delete confirmed in the real box then waits for the rest, which is the log before the delete.
void TestDailyCopy::aWriteDuringTheCopyFindsTheLogBeforeIt()
{
    fillLog(m_folder->log(), 3000);
    QAtomicInt steps = 0;
    QAtomicInt stepsAfterTheWrite = 0;
    DailyCopy::setStepsForTests(4, [&](bool writeWaits) {
        steps.ref();
        if (writeWaits)
            stepsAfterTheWrite.ref();
        return !writeWaits;
    });
    showMain();
    DailyCopy* daily = dailyCopy();
    QVERIFY(daily);
    QTRY_VERIFY(steps.loadRelaxed() > 0);
    QVERIFY(daily->isCopying());
    QVERIFY(!QFile::exists(todaysCopy()));

    // The window's thread is free while the copy runs.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Home, Qt::ControlModifier);
    const qint64 first = currentKey();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    const qint64 second = currentKey();
    QVERIFY(second != first);
    QVERIFY(daily->isCopying());
    QCOMPARE(stepsAfterTheWrite.loadRelaxed(), 0);

    KeysInNextBox yes({Qt::Key_Return});
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(yes.text, u("Удалить запись?"));
    // The rest went in one step, before the delete: the hook let go of the step it held, then saw the last.
    QCOMPARE(stepsAfterTheWrite.loadRelaxed(), 2);
    QVERIFY(!daily->isCopying());
    QCOMPARE(daily->lastOutcome().kind, DailyCopies::Outcome::Made);
    QCOMPARE(count(m_folder->log()), u("2999"));
    QCOMPARE(count(todaysCopy()), u("3000"));
    QCOMPARE(value(todaysCopy(), u("select count(*) from log where k = %1").arg(second)), u("1"));
    QCOMPARE(filesIn(m_folder->path()),
             (QStringList{u(".log.mdb.copies"), u("log.mdb"), QFileInfo(todaysCopy()).fileName()}));
}

// A copy made for a day whose first write never came goes with the window, leaving the folder as it was.
void TestDailyCopy::aDayWithoutAWriteLeavesNoCopy()
{
    fillLog(m_folder->log(), 300);
    showMain();
    QTRY_VERIFY(!dailyCopy()->isCopying());
    QVERIFY(!QFile::exists(todaysCopy()));
    hideAll();
    QCOMPARE(filesIn(m_folder->path()), (QStringList{u(".log.mdb.copies"), u("log.mdb")}));
    // The next session's first write names a copy of its own.
    showMain();
    KeysInNextBox yes({Qt::Key_Return});
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(count(todaysCopy()), u("300"));
    QCOMPARE(count(m_folder->log()), u("299"));
}

void TestDailyCopy::copyNotMade_data()
{
    QTest::addColumn<qint64>("disk");         // a tmpfs of the log's size and this much more; 0 for none
    QTest::addColumn<bool>("fillsMeanwhile"); // the disk fills after the copy's first step
    QTest::addColumn<bool>("sizeLimit");      // files may not grow past half the log
    QTest::addColumn<QString>("says");

    QTest::newRow("no room for the copy and the write")
        << qint64(2 << 20) << false << false
        << u("Ежедневная копия журнала log.mdb не сделана: на диске в папке %1 свободно %2");
    QTest::newRow("the disk fills during the copy") << qint64(16 << 20) << true << false
                                                    << u("Ежедневная копия журнала log.mdb не сделана: Не "
                                                         "удалось записать копию %2 в папку %1: на диске не "
                                                         "осталось места.");
    QTest::newRow("a limit on the size of files") << qint64(0) << false << true
                                                  << u("Ежедневная копия журнала log.mdb не сделана: Не "
                                                       "удалось записать копию %2 в папку %1: файл стал "
                                                       "больше, чем разрешено.");
}

void TestDailyCopy::copyNotMade()
{
    QFETCH(qint64, disk);
    QFETCH(bool, fillsMeanwhile);
    QFETCH(bool, sizeLimit);
    QFETCH(QString, says);
    if (disk > 0)
        mountSmallDisk(1800 * 1024 + disk);
    fillLog(m_folder->log(), 2000);
    const qint64 logSize = QFileInfo(m_folder->log()).size();
    QVERIFY2(logSize > 1000 * 1024 && logSize < 1800 * 1024, qPrintable(QString::number(logSize)));
    const QString filler = m_folder->path() + u("/filler");
    if (fillsMeanwhile)
        DailyCopy::setStepsForTests(4, [&, filled = false](bool) mutable {
            if (!filled)
                fillDisk(filler);
            filled = true;
            return false;
        });
    rlimit before = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    if (sizeLimit) {
        rlimit limited = before;
        limited.rlim_cur = rlim_t(logSize / 2);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    showMain();
    QTRY_VERIFY(!dailyCopy()->isCopying());
    // The room comes back, the limit goes: the delete itself is written.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);
    QFile::remove(filler);

    QVERIFY(mainWindow()->listQuery->locate(u("k"), 10));
    m_boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(count(m_folder->log()), u("1999"));
    QTRY_COMPARE(m_boxes->shown.size(), 2);
    QCOMPARE(m_boxes->shown[0].text, u("Удалить запись?"));
    const auto& box = m_boxes->shown[1];
    QCOMPARE(box.kind, platform::MessageBox::Kind::Information);
    // The copy's name, or for the room on the disk the start of a figure.
    const QString expected =
        says.arg(QDir::toNativeSeparators(m_folder->path()),
                 disk > 0 && !fillsMeanwhile ? u("") : QFileInfo(todaysCopy()).fileName());
    QVERIFY2(box.text.startsWith(expected), qPrintable(box.text));
    QVERIFY2(!box.text.contains(u("не записаны")), qPrintable(box.text));
    QCOMPARE(filesIn(m_folder->path()), QStringList{u("log.mdb")});

    // Said once: the next write that day says nothing.
    QVERIFY(mainWindow()->listQuery->locate(u("k"), 20));
    m_boxes->answers = {QMessageBox::Yes};
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(count(m_folder->log()), u("1998"));
    runQueued();
    QCOMPARE(m_boxes->shown.size(), 3);
}

// Another program holds the log's lock for the whole of the copy and the write: the copy, hurried by the
// write, waits for it within the write's own bound and then gives up; the write has what is left of that
// bound, nothing, instead of a wait of its own after the copy's.
void TestDailyCopy::anotherProgramsLockIsWaitedForOnce()
{
    fillLog(m_folder->log(), 3000);
    m_busyTimeout = mainWindow()->connection->busyTimeout();
    mainWindow()->connection->setBusyTimeout(1500);
    DailyCopy::setStepsForTests(4, [](bool writeWaits) { return !writeWaits; });
    showMain();
    QTRY_VERIFY(mainWindow()->listQuery->isComplete());
    QVERIFY(dailyCopy()->isCopying());

    sqlite3* raw = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(m_folder->log()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    data::DbHandle other(raw);
    data::exec(other.get(), u("begin exclusive"));

    QList<int> waits; // the write's bound for the lock, as each box came
    platform::MessageBox::setHandler([&](const platform::MessageBox::Shown& box) {
        m_boxes->shown << box;
        waits << mainWindow()->connection->busyTimeout();
        // The other program is done once the write has failed.
        if (box.kind == platform::MessageBox::Kind::Error)
            data::exec(other.get(), u("rollback"));
        return box.kind == platform::MessageBox::Kind::Confirmation ? QMessageBox::Yes : QMessageBox::Ok;
    });
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QTRY_COMPARE(m_boxes->shown.size(), 3);
    QCOMPARE(m_boxes->shown[0].text, u("Удалить запись?"));
    QCOMPARE(m_boxes->shown[1].kind, platform::MessageBox::Kind::Error);
    QVERIFY2(m_boxes->shown[1].text.contains(u("База данных занята другой программой")),
             qPrintable(m_boxes->shown[1].text));
    QCOMPARE(waits, (QList<int>{1500, 0, 1500}));
    QCOMPARE(m_boxes->shown[2].kind, platform::MessageBox::Kind::Information);
    QVERIFY2(m_boxes->shown[2].text.startsWith(
                 u("Ежедневная копия журнала log.mdb не сделана: Журнал log.mdb занят другой программой")),
             qPrintable(m_boxes->shown[2].text));
    QCOMPARE(mainWindow()->connection->busyTimeout(), 1500);
    QCOMPARE(count(m_folder->log()), u("3000"));
    QCOMPARE(filesIn(m_folder->path()), QStringList{u("log.mdb")});
}

int main(int argc, char** argv)
{
    // As the program does: a limit on the size of files fails a write instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A tmpfs of the suite's own needs namespaces of its own; without them the suite fails.
    if (!qEnvironmentVariableIsSet("RADIOLOG_TEST_OWN_MOUNTS")) {
        qputenv("RADIOLOG_TEST_OWN_MOUNTS", "1");
        std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--user"),
                                const_cast<char*>("--map-root-user"), const_cast<char*>("--mount"),
                                const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        std::perror("test_dailycopy: unshare");
        return 1;
    }
    QApplication app(argc, argv);
    TestDailyCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dailycopy.moc"
