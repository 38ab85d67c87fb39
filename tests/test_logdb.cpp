// The database tool: the files it makes, what `check` finds in damaged ones, and the command line
// itself (exit codes and messages come from the real executable).

#include "connection.h"
#include "dberror.h"
#include "demolog.h"
#include "exchangeerror.h"
#include "format.h"
#include "generatelog.h"
#include "liststatement.h"
#include "logcheck.h"
#include "newlog.h"
#include "query.h"
#include "rowstext.h"
#include "schema.h"
#include "sqlite.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {

using testutil::u;

// What one run of the tool left behind. The exit code stays -1 when the process did not start, ran
// out of time or crashed, and no test expects -1 (they expect 0, 1 or 2), so such a run shows up
// as a wrong exit code.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Something done to a file: making it, or damaging it.
using FileAction = std::function<void(const QString& path)>;

// Runs statements on a file directly, bypassing the program's connection (as another tool would).
void sql(const QString& path, const char* statements)
{
    // Opened for writing but without the create flag, so a wrong path is an error and not a new
    // empty database. SQLite can hand back a handle even when the open fails, so the handle gets
    // its owner first: the QCOMPARE after it returns from the function on failure.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    data::DbHandle db(raw);
    // A failed check returns from this helper only, not from the test that called it. Tests that
    // reach it through a FileAction therefore ask QTest::currentTestFailed() afterwards.
    QCOMPARE(rc, SQLITE_OK);
    data::exec(db.get(), u(statements));
}

// The first value of a query run directly on a file, read-only.
QString scalar(const QString& path, const char* select)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    data::DbHandle db(raw);
    data::Statement s(db.get(), u(select));
    // A query that finds no row gives a null QString, which QCOMPARE takes as equal to an empty
    // one.
    return s.step() ? s.columnText(0) : QString();
}

using testutil::readFile;
using testutil::writeFile;

QByteArray digest(const QString& path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

} // namespace

// Test data columns keep their values in QVariant, which needs the type declared as a metatype.
// The macro has to stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(FileAction)

class TestLogdb : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before everything, and init and cleanup around every test
    // function and around every row of its data. Each row thus begins in a folder of its own, with
    // nothing left from the row before.
    void initTestCase();
    void init();
    void cleanup();

    void createMakesEmptyLog();
    void upgradeReplacesOldIndexes();
    void goodFilesPassCheck_data();
    void goodFilesPassCheck();
    void refusesExistingFile_data();
    void refusesExistingFile();
    void createInMissingFolderFails();
    void checkFindsDamage_data();
    void checkFindsDamage();
    void generateMakesExactlyN_data();
    void generateMakesExactlyN();
    void generateIsDeterministic();
    void demoFiltersFindRecords();
    void sayWhatHappened_data();
    void sayWhatHappened();
    void badArguments_data();
    void badArguments();
    void help();
    void exportAndAddFromTheCommandLine();
    void exportsAreTheSameInEveryLocale_data();
    void exportsAreTheSameInEveryLocale();
    void summariesSayWhatTheFormatChanged();
    void formatFromTheFile_data();
    void formatFromTheFile();
    void exportByExtension_data();
    void exportByExtension();
    void adviceWorksAsTyped_data();
    void adviceWorksAsTyped();

private:
    // An absolute name in the current test's folder; valid only between init and cleanup, while
    // m_dir is set. Bare names such as "log.mdb" reach the same file, since both this process and
    // the tool have that folder as their working directory.
    QString path(const QString& name = u("log.mdb")) const { return m_dir->filePath(name); }
    Run logdb(const QStringList& args,
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) const;
    QStringList rows(const QString& file, const QString& select) const;
    // Hidden files are listed too, so a temporary file left behind under a dotted name would also
    // be seen.
    QStringList filesInDir() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    // Owns the folder: resetting the pointer removes it with all its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
};

// Runs the real executable to its end in the test's folder and collects what it printed. The
// environment is a parameter so that a test can change the locale or PATH for the tool without
// touching this process.
Run TestLogdb::logdb(const QStringList& args, const QProcessEnvironment& env) const
{
    QProcess p;
    p.setWorkingDirectory(m_dir->path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LOGDB_PATH), args);
    Run r;
    // A process that never started also makes the wait fail, so that case, a run over two minutes
    // and a crash all return the default Run. One still running is killed when QProcess is
    // destroyed.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    // Decoded as UTF-8 whatever the locale given to the tool, so the tests that run it under
    // C.UTF-8 and ru_RU.UTF-8 can compare Russian text the same way.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Rows of a SELECT on `file` as "a|b|c" text, through the program's own connection and query.
QStringList TestLogdb::rows(const QString& file, const QString& select) const
{
    // Opened for each call and closed on return, so the file is not held open while the tool works
    // on it. The query is declared after the connection and so is destroyed before it.
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(file));
    connection.open();
    data::Query q(&connection);
    q.setSql(select);
    q.open();
    return testutil::queryRows(q, testutil::Cells::Stored);
}

// The default locale set here acts on this process only; a started tool takes its locale from its
// environment. The locales that exportsAreTheSameInEveryLocale switches between are required here,
// before any test runs, together with the executable itself.
void TestLogdb::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    testutil::requireLocale("ru_RU.UTF-8");
    testutil::requireLocale("C.UTF-8");
    QVERIFY2(QFile::exists(QStringLiteral(LOGDB_PATH)), LOGDB_PATH);
    m_previousDir = QDir::currentPath();
}

void TestLogdb::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The helpers sql(), scalar() and rows() are given bare file names in many tests, and these
    // are resolved against this process's current folder.
    QDir::setCurrent(m_dir->path());
}

void TestLogdb::cleanup()
{
    // The folder is left before it is removed: some systems refuse to delete a process's current
    // folder, and elsewhere the process would be left in one that no longer exists.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

// A log of schema version 1: check says so, upgrade makes the list's indexes anew and keeps the records,
// and check is then content; a second upgrade has nothing to do.
void TestLogdb::upgradeReplacesOldIndexes()
{
    QCOMPARE(logdb({u("demo"), u("log.mdb")}).exitCode, 0);
    // Whole rows in key order, taken before the indexes are touched, to be compared with the same
    // query after the upgrade.
    const QStringList records = rows(u("log.mdb"), u("select * from log order by k"));
    // Turns a current log into one of version 1: both indexes are rebuilt with other columns, and
    // only then does the version number say so. The records are not touched.
    sql(u("log.mdb"),
        "drop index log_list; drop index log_filter;"
        "create index log_list on log (freq_rx, qth, pr);"
        "create index log_filter on log (freq_rx, qth, pr, mode, sl, type, data, qth_rx, freq_tx);"
        "pragma user_version = 1");
    // An outdated version alone is enough for exit code 1, though the data is whole; the report
    // has to name the command that cures it.
    Run r = logdb({u("check"), u("log.mdb")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(u("logdb upgrade")), qPrintable(r.out));
    r = logdb({u("upgrade"), u("log.mdb")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(u("обновлён")), qPrintable(r.out));
    QCOMPARE(scalar(u("log.mdb"), "PRAGMA user_version"), QString::number(data::kSchemaVersion));
    // SQLite keeps the text of the CREATE statement, so this compares spelling as well as columns:
    // another spacing in the schema's definition would fail here too.
    QCOMPARE(rows(u("log.mdb"), u("select sql from sqlite_schema where name = 'log_list'")),
             QStringList{u("CREATE INDEX log_list ON log (freq_rx, k, qth, pr)")});
    QCOMPARE(rows(u("log.mdb"), u("select * from log order by k")), records);
    QCOMPARE(logdb({u("check"), u("log.mdb")}).exitCode, 0);
    // The second run finds the current version and still succeeds: having nothing to do is exit
    // code 0, with a message of its own.
    r = logdb({u("upgrade"), u("log.mdb")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(u("уже")), qPrintable(r.out));
}

void TestLogdb::createMakesEmptyLog()
{
    const Run r = logdb({u("create"), u("log.mdb")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // Built under a temporary name and renamed: nothing else is left in the folder.
    QCOMPARE(filesInDir(), QStringList{u("log.mdb")});

    QCOMPARE(rows(u("log.mdb"), u("select count(*) from log")), QStringList{u("0")});
    QCOMPARE(rows(u("log.mdb"), u("select var_name, str_val from vars")), QStringList{u("freq_in|МГц")});
    QCOMPARE(rows(u("log.mdb"), u("select * from usl")), QStringList{u("1|1|Все|")});
    // In the text of the row above, a NULL condition and an empty string would both show as
    // nothing after the last bar, so NULL is asked for separately.
    QCOMPARE(rows(u("log.mdb"), u("select usl is null from usl")), QStringList{u("1")});

    const QStringList modes = rows(u("log.mdb"), u("select npp, name from modes order by npp"));
    QCOMPARE(modes.size(), exchange::defaultModes().size());
    // The numbering starts at 1 and follows the order of defaultModes(): index 0 of the list must
    // be the row "1|" followed by its name.
    for (qsizetype i = 0; i < modes.size(); ++i)
        QCOMPARE(modes[i], QString::number(i + 1) + u("|") + exchange::defaultModes()[i]);
    // The loop above compares the table with the same list the log was filled from, so it would
    // not notice a mode dropped from that list. These names are therefore written out here.
    for (const char* m : {"AM", "FM", "NFM", "WFM", "USB", "LSB", "CW", "DMR"})
        QVERIFY2(exchange::defaultModes().contains(u(m)), m);
    const QStringList types = rows(u("log.mdb"), u("select npp, name from types order by npp"));
    QCOMPARE(types.size(), exchange::defaultTypes().size());
    QCOMPARE(types.first(), u("1|голос"));
    for (const char* t : {"телеграф", "данные", "маяк", "факс"})
        QVERIFY2(exchange::defaultTypes().contains(u(t)), t);

    QCOMPARE(scalar(path(), "PRAGMA user_version"), QString::number(data::kSchemaVersion));
    // checkLog() returns the problems it found as text, and an empty list means none.
    QCOMPARE(data::checkLog(path()), QStringList());
}

void TestLogdb::goodFilesPassCheck_data()
{
    // The files are made by calling the functions directly, so a failure in this test points at
    // the making function or at check, not at the tool's other commands.
    QTest::addColumn<FileAction>("make");
    QTest::newRow("create") << FileAction(exchange::createLog);
    QTest::newRow("demo") << FileAction(exchange::createDemoLog);
    // Two thousand records from seed 3. The lambda fills in the arguments that a FileAction, which
    // takes only the path, cannot carry.
    QTest::newRow("generate") << FileAction([](const QString& p) { exchange::generateLog(p, 2000, 3); });
}

void TestLogdb::goodFilesPassCheck()
{
    QFETCH(FileAction, make);
    make(path());
    // Taken before the check and compared after it: checking must leave every byte as it was. The
    // list of files then shows that no journal or other side file stays in the folder.
    const QByteArray before = digest(path());
    const Run r = logdb({u("check"), u("log.mdb")});
    QCOMPARE(r.out, u("Файл в порядке.\n"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(digest(path()), before);
    QCOMPARE(filesInDir(), QStringList{u("log.mdb")});
}

void TestLogdb::refusesExistingFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("existing"); // empty: a real log made by create
    const QByteArray text = QByteArrayLiteral("не журнал, а заметки\n");
    QTest::newRow("create over a log") << QStringList{u("create"), u("log.mdb")} << QByteArray();
    QTest::newRow("create over a text file") << QStringList{u("create"), u("log.mdb")} << text;
    // QByteArray("") is empty but not null, while the QByteArray() of the log rows is null.
    // refusesExistingFile() tells the two apart with isNull(), so changing one into the other
    // would quietly test a different case.
    QTest::newRow("create over an empty file") << QStringList{u("create"), u("log.mdb")} << QByteArray("");
    QTest::newRow("demo over a log") << QStringList{u("demo"), u("log.mdb")} << QByteArray();
    QTest::newRow("generate over a text file") << QStringList{u("generate"), u("log.mdb"), u("10")} << text;
}

void TestLogdb::refusesExistingFile()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, existing);
    if (existing.isNull())
        exchange::createLog(path());
    else
        writeFile(path(), existing);
    const QByteArray before = readFile(path());

    const Run r = logdb(args);
    QCOMPARE(r.exitCode, 1);
    // The message gives the bare file name and, separately, the folder in the platform's own
    // notation.
    QVERIFY2(r.err.contains(u("Файл log.mdb уже существует")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(m_dir->path())), qPrintable(r.err));
    QCOMPARE(readFile(path()), before);
    QCOMPARE(filesInDir(), QStringList{u("log.mdb")});

    // The same refusal without the command line: the function itself throws, so a caller other
    // than the tool cannot overwrite a file either. The bytes are compared again after this second
    // attempt.
    QVERIFY_THROWS_EXCEPTION(exchange::ExchangeError, exchange::createLog(path()));
    QCOMPARE(readFile(path()), before);
}

void TestLogdb::createInMissingFolderFails()
{
    // The folder in the path does not exist. The command has to fail and not make the folder,
    // which the check of the empty test folder shows.
    const Run r = logdb({u("create"), u("нет/log.mdb")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u("не существует")), qPrintable(r.err));
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestLogdb::checkFindsDamage_data()
{
    QTest::addColumn<FileAction>("damage");
    QTest::addColumn<QString>("expected"); // a part of the report that names the fault

    // Wraps SQL statements as a FileAction. Only the pointer is captured, which is enough because
    // every caller passes a string literal, and literals live as long as the program.
    const auto on = [](const char* statements) {
        return FileAction([=](const QString& p) { sql(p, statements); });
    };
    QTest::newRow("missing table") << on("DROP TABLE usl") << u("нет таблицы usl");
    // Renaming makes the column's name disappear. SQLite's DROP COLUMN would refuse here, because
    // pr is part of the index log_list.
    QTest::newRow("missing column") << on("ALTER TABLE log RENAME COLUMN pr TO owner")
                                    << u("в таблице log нет столбца pr");
    QTest::newRow("missing freq_in row") << on("DELETE FROM vars") << u("в таблице vars нет строки freq_in");
    QTest::newRow("newer schema") << on("PRAGMA user_version = 99") << u("более новой версией программы");
    // Pages overwritten with garbage; the header and the schema on page 1 stay intact. Near the start the
    // integrity check reports the damage, further on it cannot read past it: the report names it either way.
    for (const int page : {2, 0}) {
        // Page n begins at byte (n - 1) * 4096, so page 2 is at 4096. The value 0 stands for the
        // middle of the file: with 200 pages that is page 100, at byte 405504.
        QTest::addRow("page %d of garbage", page) << FileAction([page](const QString& p) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            // With more than ten pages the middle one is page 5 or later, so it can be neither
            // page 1, which must stay intact, nor page 2, which has its own row.
            QVERIFY(pages > 10);
            QByteArray garbage(4096, '\0');
            // A fixed pattern, not random bytes, so a failure repeats exactly: the first three
            // bytes are 13, 151 and 38. The largest product, 4095 * 7919, still fits an int.
            for (int i = 0; i < garbage.size(); ++i)
                garbage[i] = char((i * 7919 + 13) % 251);
            QVERIFY(f.seek(((page ? page : pages / 2) - 1) * 4096));
            // The file object is destroyed when the lambda ends, which writes out and closes the
            // file before anything checks it.
            QCOMPARE(f.write(garbage), garbage.size());
        }) << u("файл повреждён: проверка целостности");
    }
    QTest::newRow("not a database") << FileAction([](const QString& p) {
        writeFile(p, QByteArrayLiteral("частота;место\n145500000;Тула\n"));
    }) << u("не является базой данных журнала");
    QTest::newRow("empty file") << FileAction([](const QString& p) { writeFile(p, QByteArray()); })
                                << u("пуст");
    QTest::newRow("old engine file") << FileAction([](const QString& p) {
        // The length of the first piece is given explicitly because it holds zero bytes, at which
        // a plain C string would end. The signature text is 15 characters, replacing bytes 4 to
        // 18, so the header keeps its 2048 bytes.
        QByteArray head(2048, '\0');
        head.replace(0, 4, QByteArray("\x00\x01\x00\x00", 4));
        head.replace(4, 15, QByteArrayLiteral("Standard Jet DB"));
        writeFile(p, head);
    }) << u("база данных Microsoft Access/Jet");
    QTest::newRow("missing file") << FileAction([](const QString& p) { QVERIFY(QFile::remove(p)); })
                                  << u("не найден в папке");
}

void TestLogdb::checkFindsDamage()
{
    QFETCH(FileAction, damage);
    QFETCH(QString, expected);
    // Every row starts from the same sound log of 3000 records from seed 11, so whatever the check
    // reports comes from the damage done next.
    exchange::generateLog(path(), 3000, 11);
    damage(path());
    // A check that fails inside the damage function leaves only that function. Without this return
    // the test would go on with a file that was not damaged as intended.
    if (QTest::currentTestFailed())
        return;
    const bool existed = QFile::exists(path());
    const QByteArray before = readFile(path());

    // The fault is looked for twice, in the list the function returns and in what the tool prints
    // to its standard output, so both must name it in the same words.
    const QStringList problems = data::checkLog(path());
    QVERIFY2(problems.join(u("\n")).contains(expected), qPrintable(problems.join(u("\n"))));

    const Run r = logdb({u("check"), u("log.mdb")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(expected), qPrintable(r.out + r.err));
    QVERIFY(!r.out.contains(u("Файл в порядке.")));
    // Checking never writes, not even to a damaged file, and never creates a missing one.
    QCOMPARE(readFile(path()), before);
    QCOMPARE(QFile::exists(path()), existed);
}

void TestLogdb::generateMakesExactlyN_data()
{
    QTest::addColumn<int>("count");
    // The load inserts batches of 64 rows and then the rest one by one.
    for (int n : {0, 1, 63, 64, 65, 129, 5000})
        QTest::addRow("%d", n) << n;
}

void TestLogdb::generateMakesExactlyN()
{
    QFETCH(int, count);
    const Run r = logdb({u("generate"), u("log.mdb"), QString::number(count), u("--seed"), u("42")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(u("наблюдений %1").arg(count)), qPrintable(r.out));
    QCOMPARE(filesInDir(), QStringList{u("log.mdb")});

    // Count, distinct keys, lowest and highest key together prove that k runs from 1 to N without
    // gaps: for 65 the row is "65|65|1|65". An empty table has NULL for min and max, which ifnull
    // turns into 0, giving "0|0|0|0".
    QCOMPARE(rows(u("log.mdb"), u("select count(*), count(distinct k), ifnull(min(k), 0), ifnull(max(k), 0) "
                                  "from log")),
             QStringList{u("%1|%1|%2|%1").arg(count).arg(count ? 1 : 0)});
    // Frequencies stay in 10 kHz .. 10 GHz, whole hertz; the date column holds only valid dates.
    QCOMPARE(rows(u("log.mdb"), u("select count(*) from log where freq_rx < 10000 or freq_rx > 10000000000 "
                                  "or freq_rx <> round(freq_rx) or freq_rx is null")),
             QStringList{u("0")});
    QCOMPARE(data::checkLog(path()), QStringList());
    // The rarer kinds of record cannot be expected in a handful of rows, so these checks wait for
    // the largest count. The fixed seed makes their result the same on every run.
    if (count >= 5000) {
        // Realistic spread: several decades of frequency, some NULLs, several-line call signs.
        QCOMPARE(rows(u("log.mdb"), u("select count(distinct cast(log10(freq_rx) as integer)) from log")),
                 QStringList{u("6")});
        QCOMPARE(rows(u("log.mdb"), u("select count(*) > 0 from log where data is null")),
                 QStringList{u("1")});
        QCOMPARE(rows(u("log.mdb"), u("select count(*) > 0 from log where length(data) = 19")),
                 QStringList{u("1")});
        QCOMPARE(
            rows(u("log.mdb"), u("select count(*) > 0 from log where call like '%' || char(13, 10) || '%'")),
            QStringList{u("1")});
        QCOMPARE(rows(u("log.mdb"), u("select count(*) > 0 from log where qth is null")),
                 QStringList{u("1")});
        // SQLite's own LIKE treats * as an ordinary character. The query goes through the
        // program's connection, where it is the old engine's wildcard for any text.
        QCOMPARE(rows(u("log.mdb"), u("select count(*) > 0 from log where pr like 'мчс*'")),
                 QStringList{u("1")});
    }
}

void TestLogdb::generateIsDeterministic()
{
    // Two files from one seed and a third from another. The equal pair must agree in every byte,
    // not just in the rows, so nothing that changes from run to run, such as the time of making,
    // may get into the file. The third shows that the seed has an effect.
    exchange::generateLog(path(u("a.mdb")), 700, 5);
    exchange::generateLog(path(u("b.mdb")), 700, 5);
    exchange::generateLog(path(u("c.mdb")), 700, 6);
    const QString all = u("select * from log order by k");
    const QStringList a = rows(u("a.mdb"), all);
    QCOMPARE(a.size(), 700);
    QCOMPARE(rows(u("b.mdb"), all), a);
    QCOMPARE(readFile(path(u("b.mdb"))), readFile(path(u("a.mdb"))));
    QVERIFY(rows(u("c.mdb"), all) != a);
}

void TestLogdb::demoFiltersFindRecords()
{
    QCOMPARE(logdb({u("demo"), u("log.mdb")}).exitCode, 0);
    // One row of four values: the number of records, then three conditions that SQLite gives as 1
    // or 0, namely a record below 300 kHz, one at 3 GHz or above, and at least three call signs of
    // several lines.
    const QStringList counts =
        rows(u("log.mdb"), u("select count(*), min(freq_rx) < 300000, max(freq_rx) >= 3000000000, "
                             "sum(call like '%' || char(13, 10) || '%') >= 3 from log"));
    QCOMPARE(counts.size(), 1);
    const QStringList c = counts.first().split(QLatin1Char('|'));
    QVERIFY2(c[0].toInt() >= 24, qPrintable(c[0]));
    QCOMPARE(c.mid(1), (QStringList{u("1"), u("1"), u("1")}));

    // Every filter runs in the main window's list query and finds something; "Все" finds everything.
    const QStringList filters = rows(u("log.mdb"), u("select name, usl from usl order by npp"));
    QVERIFY(filters.size() >= 6);
    QCOMPARE(filters.first(), u("Все|"));
    for (const QString& filter : filters) {
        // Everything after the first bar is taken, not just the second field, so a condition that
        // itself contains the || operator stays whole: "x|a || b" gives "a || b".
        const QString condition = filter.section(QLatin1Char('|'), 1);
        const QString sql = data::listQueryText(data::displayUnit(u("МГц")).expression, condition);
        const qsizetype found = rows(u("log.mdb"), sql).size();
        QVERIFY2(found > 0, qPrintable(filter));
        // An empty condition must return every record and a real one fewer than all. A filter that
        // matched everything would fail here, as would one that matched nothing in the check
        // above.
        if (condition.isEmpty())
            QCOMPARE(found, c[0].toInt());
        else
            QVERIFY2(found < c[0].toInt(), qPrintable(filter));
    }
    // The old engine's wildcard and its case rules: "МЧС*" finds the owner written in lower case too.
    QCOMPARE(rows(u("log.mdb"), u("select count(*) from log where pr like 'МЧС*' and pr glob 'мчс*'")),
             QStringList{u("1")});
}

void TestLogdb::sayWhatHappened_data()
{
    QTest::addColumn<FileAction>("make"); // done in the folder, beside the demo log log.mdb
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");    // a piece of what the tool prints, out and err together
    QTest::addColumn<QString>("saysNot"); // what it must not say
    QTest::addColumn<QString>("query");   // asked of log.mdb after the command ("" for nothing)
    QTest::addColumn<QString>("answer");

    // The link's target is its own name, relative to the folder it lies in, so following it never
    // arrives at a file.
    const FileAction loop = [](const QString& dir) {
        QVERIFY(QFile::link(u("loop.mdb"), dir + u("/loop.mdb")));
    };
    // A text file under the name SQLite would use for the log's write-ahead file. The tool has to
    // notice that it does not belong to the log, put it aside and say so.
    const FileAction strayWal = [](const QString& dir) { writeFile(dir + u("/log.mdb-wal"), "not its own"); };
    const QString walAside = u("Программа его не применила и отложила");
    const QString csv = u("csv");
    // The name ends in a slash, so nothing is left for a file name. The text that must not appear
    // has two spaces in the middle: that is how a message about an existing file would look with
    // an empty name in it.
    QTest::newRow("export to a folder")
        << FileAction([](const QString& dir) { QVERIFY(QDir(dir).mkdir(u("adir"))); })
        << QStringList{u("export"), u("log.mdb"), u("adir/"), u("--format"), csv} << 1
        << u("— это папка, а не имя файла: укажите после неё имя нового файла.") << u("Файл  уже")
        << QString() << QString();
    QTest::newRow("check of a link in a loop")
        << loop << QStringList{u("check"), u("loop.mdb")} << 1 << u("ссылка, которая ведёт по кругу")
        << u("которого нет") << QString() << QString();
    QTest::newRow("add from a link in a loop")
        << loop << QStringList{u("add"), u("log.mdb"), u("loop.mdb"), u("--format"), csv} << 1
        << u("ссылка, которая ведёт по кругу") << u("не найден") << QString() << QString();
    QTest::newRow("export setting a -wal aside")
        << strayWal << QStringList{u("export"), u("log.mdb"), u("out.csv"), u("--format"), csv} << 0
        << walAside << QString() << QString() << QString();
    // The upgrade of the log is not involved here: the input holds one record, and the command
    // must still end with 0 after putting the stray file aside.
    QTest::newRow("add setting a -wal aside") << FileAction([](const QString& dir) {
        writeFile(dir + u("/log.mdb-wal"), "not its own");
        writeFile(dir + u("/in.csv"), "freq_rx,qth\n145500000,Тула\n");
    }) << QStringList{u("add"), u("log.mdb"), u("in.csv"), u("--format"), csv}
                                              << 0 << walAside << QString() << QString() << QString();
    // Version 7 is above the 2 this program knows. The query afterwards shows that the number
    // stayed 7: the upgrade must not mark a later log as an older one.
    QTest::newRow("upgrade of a later version")
        << FileAction([](const QString& dir) { sql(dir + u("/log.mdb"), "pragma user_version = 7"); })
        << QStringList{u("upgrade"), u("log.mdb")} << 1
        << u("Журнал log.mdb создан более новой версией программы (версия схемы 7, эта программа знает "
             "версию "
             "2) и не обновлён")
        << u("уже в версии") << u("pragma user_version") << u("7");
    // Index names are shared by the whole database, so an upgrade that dropped log_list by name
    // alone would delete the index of another table. It has to refuse, and the query shows that
    // the index still belongs to mine.
    QTest::newRow("upgrade beside a user's index named log_list")
        << FileAction([](const QString& dir) {
               sql(dir + u("/log.mdb"), "drop index log_list; create table mine(x); create index log_list on "
                                        "mine(x); pragma user_version = 1");
           })
        << QStringList{u("upgrade"), u("log.mdb")} << 1 << u("В журнале есть индекс log_list у таблицы mine")
        << u("обновлён до") << u("select tbl_name from sqlite_schema where name = 'log_list'") << u("mine");
    // Builds a log whose last write was cut off: a journal from an unfinished transaction lies
    // beside it. The tool's open has to roll that write back and report it, and the upgrade then
    // continues to version 2.
    QTest::newRow("upgrade rolling back a cut write") << FileAction([](const QString& dir) {
        const QString log = dir + u("/log.mdb");
        sql(log, "pragma user_version = 1");
        // A small cache makes the engine write the journal out before the write ends.
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(log).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        data::DbHandle db(raw);
        // With room for only two pages in the cache, the update has to write changed pages before
        // the transaction ends, and SQLite puts the journal on disk before it does so. The journal
        // copied next is therefore complete enough to be rolled back.
        data::exec(db.get(), u("PRAGMA cache_size=2; BEGIN; update log set comment = comment || 'x'"));
        QVERIFY(QFile::copy(log + u("-journal"), dir + u("/cut")));
        // The rollback restores the log and removes its own journal, which is why a copy was taken
        // first. The connection is closed before the copy takes the journal's name, so the next
        // connection to open the log is the one that finds it.
        data::exec(db.get(), u("ROLLBACK"));
        db.reset();
        QVERIFY(QFile::rename(dir + u("/cut"), log + u("-journal")));
    }) << QStringList{u("upgrade"), u("log.mdb")} << 0 << u("По нему отменена незавершённая запись в log.mdb")
                                                      << QString() << u("pragma user_version") << u("2");
}

// The tool says what it did and what it found, in words that fit the case: a folder is not a file with no
// name, a link in a loop is not a missing file, a log of a later version is not current, a -wal set aside
// or a journal rolled back at the open is told as the window tells it.
void TestLogdb::sayWhatHappened()
{
    QFETCH(FileAction, make);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(QString, saysNot);
    QFETCH(QString, query);
    QFETCH(QString, answer);
    // The demo log is made before the row's action, because several actions change it or put files
    // beside it.
    QCOMPARE(logdb({u("demo"), path()}).exitCode, 0);
    make(m_dir->path());
    if (QTest::currentTestFailed())
        return;
    const Run r = logdb(args);
    // Both streams are joined because the rows include successes and failures, and a row states
    // only what is said, not where.
    const QString all = r.out + r.err;
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(all.contains(says), qPrintable(all));
    // Every text contains the empty string, so an empty saysNot must be skipped or the check would
    // always fail. The query below is left out in the same way.
    if (!saysNot.isEmpty())
        QVERIFY2(!all.contains(saysNot), qPrintable(all));
    if (!query.isEmpty())
        QCOMPARE(scalar(path(), query.toUtf8().constData()), answer);
}

void TestLogdb::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // None of the files named in these rows exists. The complaint must therefore be about the
    // arguments, made before any file is looked for.
    QTest::newRow("nothing") << QStringList() << u("не указана команда");
    QTest::newRow("unknown command") << QStringList{u("publish")} << u("неизвестная команда «publish»");
    QTest::newRow("export to a name that says no format")
        << QStringList{u("export"), u("a.mdb"), u("b.txt")}
        << u("по имени файла формат не понять; укажите его: --format "
             "csv|xlsx|sdrpp|sdrsharp|gqrx|chirp|adif.");
    QTest::newRow("format after =, unknown")
        << QStringList{u("add"), u("a.mdb"), u("b.csv"), u("--format=pdf")} << u("формат «pdf» не подходит");
    QTest::newRow("a flag given a value") << QStringList{u("add"), u("a.mdb"), u("b.csv"), u("--dry-run=yes")}
                                          << u("у параметра --dry-run не бывает значения.");
    QTest::newRow("export to a format that is only read")
        << QStringList{u("export"), u("a.mdb"), u("b.csv"), u("--format"), u("eibi")}
        << u("формат «eibi» не подходит; можно: csv");
    QTest::newRow("add from an unknown format")
        << QStringList{u("add"), u("a.mdb"), u("b.csv"), u("--format"), u("pdf")}
        << u("формат «pdf» не подходит");
    QTest::newRow("no file") << QStringList{u("create")} << u("не хватает аргумента ФАЙЛ");
    QTest::newRow("empty file name") << QStringList{u("check"), QString()}
                                     << u("имя файла у команды check пусто");
    QTest::newRow("extra argument") << QStringList{u("check"), u("a.mdb"), u("b.mdb")}
                                    << u("лишний аргумент «b.mdb»");
    QTest::newRow("no count") << QStringList{u("generate"), u("g.mdb")} << u("не хватает аргумента N");
    QTest::newRow("count not a number")
        << QStringList{u("generate"), u("g.mdb"), u("много")} << u("а указано «много»");
    QTest::newRow("negative count") << QStringList{u("generate"), u("g.mdb"), u("-5")} << u("а указано «-5»");
    // One more than the highest count allowed, 100000000.
    QTest::newRow("count too large") << QStringList{u("generate"), u("g.mdb"), u("100000001")}
                                     << u("от 0 до 100000000");
    QTest::newRow("seed without value")
        << QStringList{u("generate"), u("g.mdb"), u("5"), u("--seed")} << u("после --seed нужно значение");
    QTest::newRow("bad seed") << QStringList{u("generate"), u("g.mdb"), u("5"), u("--seed"), u("x1")}
                              << u("а указано «x1»");
    QTest::newRow("unknown option") << QStringList{u("create"), u("--force"), u("a.mdb")}
                                    << u("неизвестный параметр «--force»");
}

void TestLogdb::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = logdb(args);
    // Exit code 2 is kept for a command line the tool cannot accept; a command that was understood
    // but failed gives 1, as the other tests expect.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(u("logdb: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // One line, and where the help is; not the whole help.
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so the line break at the end does not count as a third line.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1], u("Справка: logdb --help"));
    QVERIFY(r.out.isEmpty());
    // A refused command line must not leave a half-made file: several rows name a file for create
    // or generate.
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestLogdb::help()
{
    const Run r = logdb({u("--help")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.isEmpty());
    for (const char* synopsis : {"logdb create ФАЙЛ", "logdb demo ФАЙЛ", "logdb check ФАЙЛ",
                                 "logdb generate ФАЙЛ N [--seed S]", "logdb --help"})
        QVERIFY2(r.out.contains(u(synopsis)), synopsis);
    // Asking for help wins over the missing arguments of generate, and gives the whole help, not
    // one for that command.
    QCOMPARE(logdb({u("generate"), u("-h")}).out, r.out);
}

// The demo log out to a Gqrx list and into a new log, as a user types it: the summaries, a dry run that
// lists what it would add, duplicates counted on the second add, and an export that refuses to overwrite.
void TestLogdb::exportAndAddFromTheCommandLine()
{
    QCOMPARE(logdb({u("demo"), path()}).exitCode, 0);
    // The filter is given by its name in the log's own table of filters. The same arguments are
    // used twice: the first run writes the file, the second must refuse to overwrite it.
    const QStringList exportArgs = {
        u("export"), path(), path(u("bookmarks.csv")), u("--format"), u("gqrx"), u("--filter"), u("Авиация")};
    Run r = logdb(exportArgs);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u("В файл bookmarks.csv (формат gqrx) записано записей: 6.\n"));
    r = logdb(exportArgs);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u("Файл bookmarks.csv уже существует")), qPrintable(r.err));

    QCOMPARE(logdb({u("create"), path(u("new.mdb"))}).exitCode, 0);
    const QStringList addArgs = {u("add"), path(u("new.mdb")), path(u("bookmarks.csv")), u("--format"),
                                 u("gqrx")};
    r = logdb(addArgs + QStringList{u("--dry-run")});
    QCOMPARE(r.exitCode, 0);
    // The number is the line in the file where the record stands, not the record's own count: the
    // first one comes after the lines that head a Gqrx list.
    QVERIFY2(r.out.startsWith(u("строка 5: 340000 Гц · Аэропорт Пулково ПЛ · CW · авиация\n")),
             qPrintable(r.out));
    QVERIFY2(
        r.out.endsWith(u("Добавилось бы записей: 6 из 6 (файл bookmarks.csv, формат gqrx), пропущено как "
                         "повторы: 0. Журнал не изменён (--dry-run).\n")),
        qPrintable(r.out));
    // Read from the file itself, so the claim that the log was not changed does not rest on the
    // summary alone.
    QCOMPARE(rows(path(u("new.mdb")), u("select count(*) from log")), QStringList{u("0")});
    r = logdb(addArgs);
    QCOMPARE(r.out,
             u("Добавлено записей: 6 из 6 (файл bookmarks.csv, формат gqrx), пропущено как повторы: 0.\n"));
    // The same file a second time: all six records are already in the log, so none is added and
    // six are counted as repeats. The count of rows after it must still be 6.
    r = logdb(addArgs);
    QVERIFY2(r.out.startsWith(u("Добавлено записей: 0 из 6 (файл bookmarks.csv, формат gqrx), пропущено как "
                                "повторы: 6.")),
             qPrintable(r.out));
    QCOMPARE(rows(path(u("new.mdb")), u("select count(*) from log")), QStringList{u("6")});
}

void TestLogdb::exportsAreTheSameInEveryLocale_data()
{
    QTest::addColumn<QString>("format");
    // The formats that can be written. EiBi is missing because it is only read, as a row of
    // badArguments_data shows.
    for (const char* f : {"csv", "xlsx", "sdrpp", "sdrsharp", "gqrx", "chirp"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// The demo log exported by the tool under the users' locale and under C.UTF-8: the same file (a sheet
// differs only in the time it was made), and each one added back whole into an empty log. What is shown
// to a person, the dry run's list, follows the program's locale: a decimal comma in both.
void TestLogdb::exportsAreTheSameInEveryLocale()
{
    QFETCH(QString, format);
    QCOMPARE(logdb({u("demo"), path()}).exitCode, 0);
    QMap<QString, QByteArray> files;
    for (const char* locale : {"ru_RU.UTF-8", "C.UTF-8"}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides the other locale variables, so whatever the machine running the tests
        // has set does not matter.
        env.insert(u("LC_ALL"), QString::fromLatin1(locale));
        const QString name = u("out-%1.%2").arg(QString::fromLatin1(locale), format);
        Run r = logdb({u("export"), path(), path(name), u("--format"), format}, env);
        QCOMPARE(r.exitCode, 0);
        // The number of records written is captured here and used below as the number that must be
        // added back, so the test does not depend on how many records of the demo log each format
        // can hold.
        static const QRegularExpression written(u("записано записей: (\\d+)\\."));
        const auto m = written.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        files[QString::fromLatin1(locale)] = readFile(path(name));

        const QString added = u("added-%1.mdb").arg(QString::fromLatin1(locale));
        QCOMPARE(logdb({u("create"), path(added)}).exitCode, 0);
        const QStringList addArgs = {u("add"), path(added), path(name), u("--format"), format};
        // A format may drop the columns that told two records apart. With repeats allowed, nothing
        // is left out for looking alike, and the number added can be compared with the number
        // written.
        r = logdb(addArgs + QStringList{u("--dry-run"), u("--with-duplicates")}, env);
        QCOMPARE(r.exitCode, 0);
        // One demo record has a fraction of a hertz, which only some formats keep. The pattern
        // asks for a line start or ": " before the number, so a longer one such as 166666,67 would
        // not match.
        if (format != u("chirp") && format != u("sdrsharp") && format != u("gqrx")) // whole hertz only
            QVERIFY2(QRegularExpression(u("(^|\n|: )66666,67 Гц · ")).match(r.out).hasMatch(),
                     qPrintable(r.out));
        r = logdb(addArgs + QStringList{u("--with-duplicates")}, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(u("Добавлено записей: %1 из %1 ").arg(m.captured(1))), qPrintable(r.out));
    }
    // The other formats must agree byte for byte, which catches a decimal comma or a date written
    // in the style of the locale.
    if (format != u("xlsx"))
        QCOMPARE(files[u("C.UTF-8")], files[u("ru_RU.UTF-8")]);
}

void TestLogdb::formatFromTheFile_data()
{
    QTest::addColumn<QString>("file"); // a real peer's file
    QTest::addColumn<QString>("found");
    QTest::newRow("Gqrx") << u("gqrx_hemna_bookmarks.csv") << u("gqrx");
    QTest::newRow("CHIRP") << u("chirp_US_Calling.csv") << u("chirp");
    QTest::newRow("EiBi") << u("eibi_PebbleSDR_eibi.csv") << u("eibi");
    QTest::newRow("SDR++") << u("sdrpp_TuxedoHam_frequency_manager_config.json") << u("sdrpp");
    QTest::newRow("SDR#") << u("sdrsharp_worldremaker_frequencies.xml") << u("sdrsharp");
}

// Without --format the add reads the format the file holds; --format=F overrides it, and when the file
// then cannot be read the message says what it holds.
void TestLogdb::formatFromTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, found);
    QCOMPARE(logdb({u("create"), path()}).exitCode, 0);
    const QString in = path(file);
    // A copy in the test's folder keeps the tool away from the fixture and keeps the file's own
    // name, which the summary repeats.
    QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/peers/") + file, in));
    Run r = logdb({u("add"), path(), in, u("--dry-run")});
    QCOMPARE(r.exitCode, 0);
    // The bracket is left open on purpose in this check: more can follow the format, as the
    // encoding does for an EiBi file.
    QVERIFY2(r.out.contains(u("(файл %1, формат %2").arg(file, found)), qPrintable(r.out + r.err));
    r = logdb({u("add"), path(), in, u("--dry-run"), u("--format=") + found});
    QCOMPARE(r.exitCode, 0);

    // Read as our own table, it is refused, and the message names what the file is.
    r = logdb({u("add"), path(), in, u("--format=csv")});
    QCOMPARE(r.exitCode, 1);
    // The title is taken from the format's own description, so the expected sentence follows if
    // the title changes.
    const QString title = exchange::formatTitle(*exchange::formatByName(found));
    QVERIFY2(r.err.trimmed().endsWith(u("По содержимому это файл %1, а выбран формат CSV.").arg(title)),
             qPrintable(r.err));
    // Three runs have passed by now, two of them dry and one refused, and none may have added a
    // record.
    QCOMPARE(rows(path(), u("select count(*) from log")), QStringList{u("0")});
}

// Export without --format by the name's extension, and the add of what it wrote without one either.
void TestLogdb::exportByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::newRow(".csv") << u("out.csv") << u("csv");
    QTest::newRow(".xlsx") << u("out.xlsx") << u("xlsx");
    QTest::newRow(".json") << u("out.json") << u("sdrpp");
    // An extension in capitals has to be recognized as well.
    QTest::newRow(".XML") << u("out.XML") << u("sdrsharp");
}

void TestLogdb::exportByExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QCOMPARE(logdb({u("demo"), path()}).exitCode, 0);
    Run r = logdb({u("export"), path(), path(name)});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(u("В файл %1 (формат %2) записано записей: ").arg(name, format)),
             qPrintable(r.out));
    QCOMPARE(logdb({u("create"), path(u("back.mdb"))}).exitCode, 0);
    // No format is named here either, so what the export chose by extension must be what the add
    // recognizes in the file.
    r = logdb({u("add"), path(u("back.mdb")), path(name), u("--dry-run")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(u("(файл %1, формат %2").arg(name, format)), qPrintable(r.out));
}

// The export's summary counts the records outside the format's range; the add's names the encoding it
// read an EiBi schedule in.
void TestLogdb::summariesSayWhatTheFormatChanged()
{
    QCOMPARE(logdb({u("create"), path()}).exitCode, 0);
    // One record for each outcome: 145.5 MHz fits, 12 GHz is above the limit of 10 GHz, and the
    // last has no frequency. The summary has to account for all three: one written and one left
    // out for each reason.
    sql(path(), "insert into log (freq_rx, pr) values (145500000, 'a'), (12000000000, 'b'), (null, 'c')");
    Run r = logdb({u("export"), path(), path(u("radio.csv")), u("--format"), u("chirp")});
    QCOMPARE(r.out,
             u("В файл radio.csv (формат chirp) записано записей: 1. Записей без частоты приёма (в этом "
               "формате им нет места) не записано: 1. Записей с частотой приёма вне диапазона формата "
               "(от 1 Гц до 10 ГГц) не записано: 1.\n"));
    const QByteArray header =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
        "Start:60;Stop:60;\r\n";
    // The literal is split after the escape because a hexadecimal escape takes every hex digit
    // that follows, and the "c" of "cs" is one. The single byte E9 is é in Latin-1; the next file
    // spells the same letter as the two bytes C3 A9 of UTF-8.
    writeFile(path(u("latin1.csv")), header + "873;0800-1000;;HNG;Radio P\xE9"
                                              "cs;D;HNG;;2;;\r\n");
    writeFile(path(u("utf8.csv")), header + "873;0800-1000;;HNG;Radio P\xC3\xA9"
                                            "cs;D;HNG;;2;;\r\n");
    for (const char* file : {"latin1.csv", "utf8.csv"}) {
        r = logdb(
            {u("add"), path(), path(QString::fromLatin1(file)), u("--format"), u("eibi"), u("--dry-run")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(u("строка 2: 873000 Гц · Radio Pécs · ")), qPrintable(r.out));
        QVERIFY2(r.out.contains(u("(файл %1, формат eibi, кодировка %2)")
                                    .arg(QString::fromLatin1(file),
                                         QString::fromLatin1(file[0] == 'l' ? "Latin-1" : "UTF-8"))),
                 qPrintable(r.out));
    }
}

void TestLogdb::adviceWorksAsTyped_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file; "jet": an old-engine log
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<QString>("command"); // %1: how the tool is named

    QTest::newRow("missing, tool on PATH") << QByteArray() << true << u("%1 create log.mdb");
    QTest::newRow("missing, tool beside") << QByteArray() << false << u("%1 create log.mdb");
    // The advice has to remove the empty file first, because create refuses any file that exists,
    // even one of 0 bytes.
    QTest::newRow("0 bytes, tool on PATH") << QByteArray("") << true << u("rm log.mdb && %1 create log.mdb");
    QTest::newRow("0 bytes, tool beside") << QByteArray("") << false << u("rm log.mdb && %1 create log.mdb");
    QTest::newRow("old engine, tool beside")
        << QByteArray("jet") << false << u("%1 import log.mdb --replace");
}

// The command a start-up message advises, pasted into a shell in the log's folder, makes a log the
// program opens: the tool is named the way that shell finds it.
void TestLogdb::adviceWorksAsTyped()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, onPath);
    QFETCH(QString, command);

    // Three cases: the word "jet" stands for the old-engine fixture, a null array for no file at
    // all, and anything else, an empty array included, is written as the file's content.
    if (content == "jet")
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/jet/log.mdb"), path()));
    else if (!content.isNull())
        writeFile(path(), content);
    const QString toolDir = QFileInfo(QStringLiteral(LOGDB_PATH)).absolutePath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PATH is cut down to the system folders, with the tool's own folder in front only when the
    // row asks for it, so a logdb found through the PATH of the test run cannot change the result.
    env.insert(u("PATH"), (onPath ? toolDir + u(":") : QString()) + u("/usr/bin:/bin"));

    // The tool's check opens the file as the program does and says what the program says.
    const Run check = logdb({u("check"), u("log.mdb")}, env);
    QCOMPARE(check.exitCode, 1);
    // The command is found in one of two shapes: inside angle quotes, or on an indented line of
    // its own when it is an import. Each shape has its own group, and the other one stays empty,
    // which is how the next step picks.
    static const QRegularExpression quoted(
        u("«([^«»]*(?:create|import)[^«»]*)»|\n +(\\S[^\\n]* import [^\\n]*)\n"));
    const auto m = quoted.match(check.out);
    QVERIFY2(m.hasMatch(), qPrintable(check.out));
    const QString advised = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // With its folder on PATH the tool must name itself simply "logdb"; otherwise by the full
    // path, since the bare name would not be found by the shell below.
    QCOMPARE(advised, command.arg(onPath ? u("logdb") : QStringLiteral(LOGDB_PATH)));

    QProcess shell;
    shell.setWorkingDirectory(m_dir->path());
    shell.setProcessEnvironment(env);
    // Run through a shell and not split into arguments, because the advice may join two commands
    // with &&. It gets the same folder and PATH under which the advice was given.
    shell.start(u("/bin/sh"), {u("-c"), advised});
    QVERIFY(shell.waitForFinished(120000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
    // The advised command counts as good only if the check that complained before now finds
    // nothing wrong.
    QCOMPARE(logdb({u("check"), u("log.mdb")}, env).exitCode, 0);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLogdb)
#include "test_logdb.moc"
