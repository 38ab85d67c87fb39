// The online copy of a log and the daily copies beside it: the copy is the log as it was at one moment,
// also while another connection writes and from a worker thread; it never replaces a file, and a cancel
// or a failure leaves nothing behind; a log in WAL mode is copied with every commit its -wal holds. The
// daily copy is made once a day, the seven made last kept whatever the days in their names say, and what
// a killed copy left is removed whatever its day.

#include "backup.h"
#include "dailycopies.h"
#include "datatest.h"
#include "files.h"

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace datatest;
using data::DailyCopies;
using data::LogBackup;

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }

    void copiesTheLog();
    void neverReplacesAFile();
    void cancelLeavesNothing();
    void startsOverAfterAnotherWrite();
    void writtenOnEveryStep();
    void fromAWorkerWhileTheLogIsWritten();
    void refusesWhatIsNoLog();
    void walModeLogCopiedWhole_data();
    void walModeLogCopiedWhole();
    void aSizeLimitIsSaidOfTheCopy();

    void dailyCopyOncePerDay();
    void dailyCopiesKept();
    void dailyCopyOverTheSizeLimit();
    void dailyCopyThatFails();
    void dailyCopiesRotatedByTheOrderMade_data();
    void dailyCopiesRotatedByTheOrderMade();
    void dailyCopyLeftoversRemovedWhateverTheirDay();
    void dailyCopiesOwnNames_data();
    void dailyCopiesOwnNames();
};

namespace {

// Enough rows for a copy of many steps of a few pages.
void fillRows(TempLog& log, int rows)
{
    data::Transaction t(log.connection());
    log.execute(u("with recursive n(value) as (select 1 union all select value + 1 from n where value < :n) "
                  "insert into log(freq_rx, qth, pr, comment) select value * 1000, 'Москва ' || value, "
                  "'владелец', hex(randomblob(200)) from n"),
                {{u("n"), rows}});
    t.commit();
}

// Every row of the log in `path`, read on a connection of its own, and the engine's check of the file.
QString content(const QString& path, QString* check = nullptr)
{
    data::Connection c;
    c.setConnectionString(data::connectionStringFor(path));
    c.setReadOnly(true);
    c.open();
    if (check) {
        data::Statement s(c.handle(), u("pragma integrity_check"));
        *check = s.step() ? s.columnText(0) : QString();
    }
    data::Query q(&c);
    q.setSql(u("select k, freq_rx, qth, pr, comment from log order by k"));
    q.open();
    return QString::number(q.recordCount()) + u(":") + TempLog::rowsText(q);
}

// A log of `rows` rows and its copy to come, copy.mdb beside it, `stepPages` a step.
struct Copying {
    Copying(int rows, int stepPages) : target(log.dir() + u("/copy.mdb")), backup(log.path(), target)
    {
        fillRows(log, rows);
        backup.setStepPages(stepPages);
    }
    TempLog log;
    QString target;
    LogBackup backup;
};

// The names in the folder besides the log itself.
QStringList others(const TempLog& log)
{
    QStringList names = QDir(log.dir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(u("log.mdb"));
    return names;
}

} // namespace

void TestBackup::copiesTheLog()
{
    TempLog log;
    fillRows(log, 500);
    const QString target = log.dir() + u("/копия.mdb");
    LogBackup backup(u("log.mdb"), target); // relative to the working folder, as the window names it
    backup.setStepPages(7);
    QList<QPair<qint64, qint64>> steps;
    QCOMPARE(backup.run([&](qint64 done, qint64 total) {
        steps.append({done, total});
    }),
             LogBackup::Result::Done);
    QString check;
    QCOMPARE(content(target, &check), content(log.path()));
    QCOMPARE(check, u("ok"));
    // Progress in pages, growing to the whole; many steps for a log of many pages.
    QVERIFY2(steps.size() > 10, qPrintable(QString::number(steps.size())));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QVERIFY(steps[i].first <= steps[i].second);
        if (i)
            QVERIFY(steps[i].first > steps[i - 1].first);
    }
    QCOMPARE(steps.last().first, steps.last().second);
    QCOMPARE(steps.last().second, QFileInfo(log.path()).size() / 4096);
    // Nothing else left in the folder.
    QCOMPARE(others(log), QStringList{u("копия.mdb")});
}

void TestBackup::neverReplacesAFile()
{
    TempLog log;
    fillRows(log, 10);
    const QString target = log.dir() + u("/old.mdb");
    testutil::writeFile(target, "mine");
    const QString error = errorOf([&] { LogBackup(log.path(), target).run(); });
    QVERIFY2(error.contains(u("old.mdb")) && error.contains(u("уже есть")), qPrintable(error));
    QCOMPARE(testutil::readFile(target), QByteArray("mine"));
    // Nor through a link that leads nowhere yet.
    const QString link = log.dir() + u("/link.mdb");
    QVERIFY(QFile::link(log.dir() + u("/nowhere.mdb"), link));
    QVERIFY(errorOf([&] { LogBackup(log.path(), link).run(); }).contains(u("уже есть")));
    QVERIFY(!QFile::exists(log.dir() + u("/nowhere.mdb")));
    QCOMPARE(others(log), (QStringList{u("link.mdb"), u("old.mdb")}));
}

void TestBackup::cancelLeavesNothing()
{
    Copying c(500, 5);
    TempLog& log = c.log;
    const QString& target = c.target;
    LogBackup& backup = c.backup;
    int steps = 0;
    QCOMPARE(backup.run([&](qint64, qint64) {
        if (++steps == 3)
            backup.cancel();
    }),
             LogBackup::Result::Cancelled);
    QCOMPARE(steps, 3);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(others(log), QStringList());
}

// A write through the window's connection between two steps: the copy starts over and holds the write.
void TestBackup::startsOverAfterAnotherWrite()
{
    Copying c(500, 5);
    TempLog& log = c.log;
    const QString& target = c.target;
    LogBackup& backup = c.backup;
    qint64 last = 0;
    bool wrote = false, startedOver = false;
    backup.run([&](qint64 done, qint64) {
        if (done < last)
            startedOver = true;
        last = done;
        if (done > 50 && !wrote) {
            wrote = true;
            log.execute(u("update log set qth='Тверь' where k=1"));
            log.execute(u("delete from log where k=500"));
        }
    });
    QVERIFY(wrote);
    QVERIFY(startedOver);
    QString check;
    const QString copied = content(target, &check);
    QCOMPARE(check, u("ok"));
    QCOMPARE(copied, content(log.path()));
    QVERIFY(copied.startsWith(u("499:1,1000,Тверь")));
}

// A log written between every two steps would start the copy over for ever: after a few starts the rest
// goes in one step, and the copy ends with the writes done until then.
void TestBackup::writtenOnEveryStep()
{
    Copying c(500, 5);
    TempLog& log = c.log;
    const QString& target = c.target;
    LogBackup& backup = c.backup;
    int writes = 0, calls = 0;
    QCOMPARE(backup.run([&](qint64 done, qint64 total) {
        ++calls;
        if (done < total)
            log.execute(u("update log set qth=:q where k=1"), {{u("q"), u("запись %1").arg(++writes)}});
    }),
             LogBackup::Result::Done);
    QVERIFY2(calls < 100, qPrintable(QString::number(calls)));
    QCOMPARE(content(target), content(log.path()));
    QVERIFY(content(target).startsWith(u("500:1,1000,запись %1,").arg(writes)));
}

// The copy on a worker thread while this one writes, as the window goes on during a backup: the copy is
// whole and holds the log of one moment (the rows in batches of ten, each written by one transaction).
void TestBackup::fromAWorkerWhileTheLogIsWritten()
{
    Copying c(300, 3);
    TempLog& log = c.log;
    const QString& target = c.target;
    LogBackup& backup = c.backup;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            backup.run();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    int batches = 0;
    while (!done) {
        data::Transaction t(log.connection());
        for (int i = 0; i < 10; ++i)
            log.execute(u("insert into log(freq_rx, qth) values (1, 'пакет')"));
        t.commit();
        ++batches;
        QThread::msleep(1);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    QVERIFY(batches > 0);
    QString check;
    const QString copied = content(target, &check);
    QCOMPARE(check, u("ok"));
    const qint64 rows = copied.section(QLatin1Char(':'), 0, 0).toLongLong();
    QVERIFY2(rows >= 300 && rows <= 300 + 10 * batches && (rows - 300) % 10 == 0,
             qPrintable(QString::number(rows)));
}

void TestBackup::refusesWhatIsNoLog()
{
    TempLog log(false);
    testutil::writeFile(log.dir() + u("/notes.mdb"), QByteArray("просто текст, не журнал").repeated(50));
    const QString error =
        errorOf([&] { LogBackup(log.dir() + u("/notes.mdb"), log.dir() + u("/c.mdb")).run(); });
    QVERIFY2(error.contains(u("не является базой данных журнала")), qPrintable(error));
    QVERIFY(!QFile::exists(log.dir() + u("/c.mdb")));
    QCOMPARE(QDir(log.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{u("notes.mdb")});
}

void TestBackup::dailyCopyOncePerDay()
{
    TempLog log;
    fillRows(log, 20);
    const QDate day(2026, 12, 25);
    QCOMPARE(DailyCopies::copyPath(u("log.mdb"), day), log.dir() + u("/log.mdb.2026-12-25.bak"));
    DailyCopies daily;
    DailyCopies::Outcome o = daily.beforeFirstWrite(log.path(), day);
    QCOMPARE(o.kind, DailyCopies::Outcome::Made);
    QCOMPARE(o.path, log.dir() + u("/log.mdb.2026-12-25.bak"));
    QCOMPARE(content(o.path), content(log.path()));
    const QString before = content(log.path());
    // Later writes that day touch no file, even when the copy is gone meanwhile.
    log.execute(u("update log set qth='после' where k=1"));
    QFile::remove(o.path);
    QCOMPARE(daily.beforeFirstWrite(log.path(), day).kind, DailyCopies::Outcome::Nothing);
    QVERIFY(!QFile::exists(o.path));
    // The next day: a copy of the log as it is then.
    o = daily.beforeFirstWrite(log.path(), day.addDays(1));
    QCOMPARE(o.kind, DailyCopies::Outcome::Made);
    QVERIFY(content(o.path) != before);
    QCOMPARE(content(o.path), content(log.path()));
    // Another session of the same day (a new object) finds the copy there and leaves it as it is.
    log.execute(u("update log set qth='ещё' where k=1"));
    DailyCopies other;
    QCOMPARE(other.beforeFirstWrite(log.path(), day.addDays(1)).kind, DailyCopies::Outcome::Nothing);
    QVERIFY(content(o.path) != content(log.path()));
    // Switched off: nothing.
    DailyCopies off;
    data::DailyCopySettings none;
    none.enabled = false;
    QCOMPARE(off.beforeFirstWrite(log.path(), day.addDays(2), none).kind, DailyCopies::Outcome::Nothing);
    QVERIFY(!QFile::exists(DailyCopies::copyPath(log.path(), day.addDays(2))));
}

void TestBackup::dailyCopiesKept()
{
    TempLog log;
    // Files that only look like copies, or are another log's, are never removed.
    const QStringList strangers = {u("log.mdb.bak"), u("log.mdb.2026-13-45.bak"),
                                   u("other.mdb.2020-01-01.bak"), u("log.mdb.2020-01-01.bak.txt")};
    for (const QString& s : strangers)
        testutil::writeFile(log.dir() + u("/") + s, "x");
    DailyCopies daily;
    const QDate first(2026, 12, 20);
    for (int d = 0; d < 9; ++d)
        QCOMPARE(daily.beforeFirstWrite(log.path(), first.addDays(d)).kind, DailyCopies::Outcome::Made);
    QStringList expected;
    for (int d = 8; d >= 2; --d)
        expected << DailyCopies::copyPath(log.path(), first.addDays(d));
    QCOMPARE(DailyCopies::copies(log.path()), expected);
    for (const QString& s : strangers)
        QVERIFY2(QFile::exists(log.dir() + u("/") + s), qPrintable(s));
    // Fewer kept when told.
    data::DailyCopySettings three;
    three.kept = 3;
    QCOMPARE(daily.beforeFirstWrite(log.path(), first.addDays(9), three).kind, DailyCopies::Outcome::Made);
    QCOMPARE(DailyCopies::copies(log.path()).size(), 3);
    QCOMPARE(DailyCopies::copies(log.path()).first(), DailyCopies::copyPath(log.path(), first.addDays(9)));
}

void TestBackup::dailyCopyOverTheSizeLimit()
{
    TempLog log;
    data::DailyCopySettings small;
    small.sizeLimit = QFileInfo(log.path()).size() - 1;
    DailyCopies daily;
    const DailyCopies::Outcome o = daily.beforeFirstWrite(log.path(), QDate(2026, 12, 25), small);
    QCOMPARE(o.kind, DailyCopies::Outcome::TooLarge);
    QVERIFY2(o.message.contains(u("Резервная копия")), qPrintable(o.message));
    QCOMPARE(others(log), QStringList());
    // Said once a day, not on every write.
    QCOMPARE(daily.beforeFirstWrite(log.path(), QDate(2026, 12, 25), small).kind,
             DailyCopies::Outcome::Nothing);
    small.sizeLimit = QFileInfo(log.path()).size();
    QCOMPARE(daily.beforeFirstWrite(log.path(), QDate(2026, 12, 26), small).kind, DailyCopies::Outcome::Made);
}

void TestBackup::dailyCopyThatFails()
{
    TempLog log(false);
    // What the copy's own connection refuses (here a file that is no log) is said, not thrown at the write.
    testutil::writeFile(log.path(), QByteArray("не журнал").repeated(100));
    DailyCopies daily;
    const DailyCopies::Outcome o = daily.beforeFirstWrite(log.path(), QDate(2026, 12, 25));
    QCOMPARE(o.kind, DailyCopies::Outcome::Failed);
    QVERIFY2(o.message.startsWith(u("Ежедневная копия журнала log.mdb не сделана: Файл log.mdb")),
             qPrintable(o.message));
    QCOMPARE(QDir(log.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{u("log.mdb")});
    // Not tried again on every write that day.
    QCOMPARE(daily.beforeFirstWrite(log.path(), QDate(2026, 12, 25)).kind, DailyCopies::Outcome::Nothing);
}

// A log another program put in WAL mode and keeps open, its last saves still in the -wal: the copy holds
// them, as the engine reads the log for every reader.
void TestBackup::walModeLogCopiedWhole_data()
{
    QTest::addColumn<bool>("daily");
    QTest::newRow("«Резервная копия…»") << false;
    QTest::newRow("the day's copy") << true;
}

void TestBackup::walModeLogCopiedWhole()
{
    QFETCH(bool, daily);
    TempLog log;
    fillRows(log, 300);
    log.connection().close();
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(log.path()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle other(raw);
    data::exec(other.get(), u("pragma journal_mode = wal; pragma wal_autocheckpoint = 0"));
    for (int i = 1; i <= 5; ++i)
        data::exec(other.get(), u("update log set qth = 'в журнале WAL' where k = %1").arg(i));
    data::exec(other.get(), u("delete from log where k > 290"));
    QVERIFY(QFileInfo(log.path() + u("-wal")).size() > 0);
    const auto rows = [](sqlite3* db) {
        data::Statement s(db, u("select count(*), sum(qth = 'в журнале WAL') from log"));
        return s.step() ? s.columnText(0) + u("/") + s.columnText(1) : QString();
    };
    QCOMPARE(rows(other.get()), u("290/5"));

    QString copy = log.dir() + u("/copy.mdb");
    if (daily) {
        DailyCopies copies;
        const DailyCopies::Outcome o = copies.beforeFirstWrite(log.path(), QDate(2026, 12, 25));
        QCOMPARE(o.kind, DailyCopies::Outcome::Made);
        copy = o.path;
    } else {
        QCOMPARE(LogBackup(log.path(), copy).run(), LogBackup::Result::Done);
    }
    sqlite3* read = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(copy).constData(), &read, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle copied(read);
    QCOMPARE(rows(copied.get()), u("290/5"));
}

// A limit on the size of files (its signal ignored, as the programs do) stops the copy half way: the words
// are the copy's, not the engine's «изменения не записаны» about the log, and nothing is left.
void TestBackup::aSizeLimitIsSaidOfTheCopy()
{
    TempLog log;
    fillRows(log, 2000);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(QFileInfo(log.path()).size() / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString error = errorOf([&] { LogBackup(log.path(), log.dir() + u("/copy.mdb")).run(); });
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(error, u("Не удалось записать копию copy.mdb в папку %1: файл стал больше, чем разрешено.")
                        .arg(QDir::toNativeSeparators(log.dir())));
    QCOMPARE(others(log), QStringList());
}

// The copies the program made while the clock ran ahead carry later days than today's: the seven made
// last are kept, today's among them, and a copy under today's name made before later ones is replaced.
// Copies without a record (an older version's) are the oldest, by their days.
void TestBackup::dailyCopiesRotatedByTheOrderMade_data()
{
    QTest::addColumn<QList<int>>("leftBefore"); // days of copies with no record, from today
    QTest::addColumn<QList<int>>("madeOn");     // days the program made copies on, in turn
    QTest::addColumn<int>("kept");
    QTest::addColumn<QList<int>>("expected"); // the copies after today's, the last made first

    QTest::newRow("seven copies dated ahead by a clock")
        << QList<int>{} << QList<int>{10, 11, 12, 13, 14, 15, 16} << 7
        << QList<int>{0, 16, 15, 14, 13, 12, 11};
    QTest::newRow("today's name made before six later ones")
        << QList<int>{} << QList<int>{0, 1, 2, 3, 4, 5, 6} << 7 << QList<int>{0, 6, 5, 4, 3, 2, 1};
    QTest::newRow("an older version's copies, by their days")
        << QList<int>{-1, -3, -2} << QList<int>{} << 3 << QList<int>{0, -1, -2};
    QTest::newRow("an older version's, then a clock ahead")
        << QList<int>{-9, -8} << QList<int>{5, 6} << 3 << QList<int>{0, 6, 5};
}

void TestBackup::dailyCopiesRotatedByTheOrderMade()
{
    QFETCH(QList<int>, leftBefore);
    QFETCH(QList<int>, madeOn);
    QFETCH(int, kept);
    QFETCH(QList<int>, expected);
    TempLog log;
    fillRows(log, 20);
    const QDate today(2027, 1, 4);
    for (const int d : leftBefore)
        QVERIFY(QFile::copy(log.path(), DailyCopies::copyPath(log.path(), today.addDays(d))));
    data::DailyCopySettings settings;
    settings.kept = kept;
    for (const int d : madeOn) {
        DailyCopies session;
        QCOMPARE(session.beforeFirstWrite(log.path(), today.addDays(d), settings).kind,
                 DailyCopies::Outcome::Made);
    }
    log.execute(u("update log set qth = 'сегодня' where k = 1"));
    DailyCopies session;
    const DailyCopies::Outcome o = session.beforeFirstWrite(log.path(), today, settings);
    QCOMPARE(o.kind, DailyCopies::Outcome::Made);
    QCOMPARE(o.path, DailyCopies::copyPath(log.path(), today));
    QVERIFY2(QFile::exists(o.path), "today's copy was removed as it was made");
    QCOMPARE(content(o.path), content(log.path()));
    QStringList paths;
    for (const int d : expected)
        paths << DailyCopies::copyPath(log.path(), today.addDays(d));
    QCOMPARE(DailyCopies::copies(log.path()), paths);
}

// A copy killed on any day left its temporary: the next copy removes it, never one being made.
void TestBackup::dailyCopyLeftoversRemovedWhateverTheirDay()
{
    TempLog log;
    const QStringList left = {u(".log.mdb.2026-01-01.bak.0123456789abcdef.tmp"),
                              u(".log.mdb.2027-06-30.bak.fedcba9876543210.tmp")};
    for (const QString& name : left)
        testutil::writeFile(log.dir() + u("/") + name, "left by a killed copy");
    const QString another = u(".other.mdb.2026-01-01.bak.0123456789abcdef.tmp");
    testutil::writeFile(log.dir() + u("/") + another, "another log's");
    data::TemporaryFile live(DailyCopies::copyPath(log.path(), QDate(2026, 12, 31)), u(".tmp"));
    DailyCopies daily;
    QCOMPARE(daily.beforeFirstWrite(log.path(), QDate(2027, 1, 4)).kind, DailyCopies::Outcome::Made);
    for (const QString& name : left)
        QVERIFY2(!QFile::exists(log.dir() + u("/") + name), qPrintable(name));
    QVERIFY(QFile::exists(log.dir() + u("/") + another));
    QVERIFY2(QFile::exists(live.path()), "a copy under way lost its file");
}

void TestBackup::dailyCopiesOwnNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");
    QTest::newRow("a copy") << u("log.mdb.2026-12-25.bak") << true;
    QTest::newRow("another log's copy") << u("заметки.sqlite.2027-01-04.bak") << true;
    QTest::newRow("the record") << u(".log.mdb.copies") << true;
    QTest::newRow("a copy being made") << u(".log.mdb.2026-12-25.bak.0123456789abcdef.tmp") << true;
    QTest::newRow("a log") << u("log.mdb") << false;
    QTest::newRow("the old file kept by an import") << u("log.mdb.bak") << false;
    QTest::newRow("the backup command's name") << u("log-2026-12-25.mdb") << false;
    QTest::newRow("no day") << u("log.mdb.2026-12.bak") << false;
}

void TestBackup::dailyCopiesOwnNames()
{
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(DailyCopies::isOwnName(u("/somewhere/") + name), own);
    // What the daily copies make beside a log of that name is of their own names.
    const QString log = u("/somewhere/") + name;
    QVERIFY(DailyCopies::isOwnName(DailyCopies::copyPath(log, QDate(2027, 1, 4))));
    QVERIFY(DailyCopies::isOwnName(DailyCopies::recordPath(log)));
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
