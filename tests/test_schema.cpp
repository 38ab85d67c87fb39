// The layout of log.mdb and what the engine refuses on its own: letters in the receive frequency, a
// date it cannot read, a reused key, a duplicate order number. And the file stays readable by the
// stock sqlite3 shell.

#include "datatest.h"

#include <QProcess>
#include <QStandardPaths>

using namespace datatest;

// Runs SQL against a temporary log and checks what the database keeps, refuses and plans, and what
// checkDatabase() and upgradeSchema() make of damaged or older files. init() makes a new log
// before each test function and each data row, so keys and row counts start afresh and no test
// depends on another. A method ending in _data fills a table, and the method with the same stem
// fetches it row by row. Refusals are read as text through errorOf(), stored data through rows(),
// which puts commas between columns, semicolons between rows and nothing for a null. The shell
// test gives the file to another process, so it closes the connection first and reopens it at the
// end.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }
    void init() { m_log = std::make_unique<TempLog>(); }
    // Qt Test calls this after a failed check too, since a failing QCOMPARE merely returns from
    // the test function, so the log of a failed row does not live on into the next.
    void cleanup() { m_log.reset(); }

    void tablesAndColumns();
    void listQueryUsesTheIndex_data();
    void listQueryUsesTheIndex();
    void receiveFrequency_data();
    void receiveFrequency();
    void refusedUpdateKeepsTheRow();
    void observationDate_data();
    void observationDate();
    void keysAreNeverReused();
    void orderNumbersAreUnique();
    void check_data();
    void check();
    void upgradeOldIndexes();
    void stockShellReadsTheFile();

private:
    std::unique_ptr<TempLog> m_log;
};

void TestSchema::tablesAndColumns()
{
    sqlite3* db = m_log->connection().handle();
    for (const data::TableLayout& table : data::requiredTables()) {
        data::Statement info(
            db, u("select name, dflt_value, \"notnull\" from pragma_table_info(?1) order by cid"));
        info.bind(1, u(table.name));
        QStringList columns;
        while (info.step()) {
            columns << info.columnText(0);
            // The default is SQL null when the column declares none.
            QVERIFY2(info.isNull(1),
                     qPrintable(u(table.name) + u(".") + info.columnText(0) + u(" has a default")));
            QCOMPARE(info.columnInt64(2), 0);
        }
        // Order counts as well as names, because the query sorts by cid. A table that does not
        // exist gives no rows, so it fails here with an empty list.
        QCOMPARE(columns, table.columns);
    }
    data::Statement version(db, u("pragma user_version"));
    QVERIFY(version.step());
    QCOMPARE(version.columnInt64(0), data::kSchemaVersion);

    // A new observation with every box empty is its key and nothing else.
    m_log->execute(u("insert into log( none)      values(    null)      "));
    // The key 1 and twelve commas: thirteen columns, the last twelve null.
    QCOMPARE(m_log->rows(u("select * from log")), u("1,,,,,,,,,,,,"));
}

// The list, with the conditions filters usually have, is read from an index in frequency order: no
// read of the table, no sort.
void TestSchema::listQueryUsesTheIndex_data()
{
    QTest::addColumn<QString>("condition");
    QTest::newRow("no condition") << QString();
    QTest::newRow("modulation") << u("mode='FM'");
    QTest::newRow("service") << u("sl='авиация'");
    QTest::newRow("band") << u("freq_rx between 144000000 and 146000000");
    QTest::newRow("owner like") << u("pr like 'МЧС*'");
    QTest::newRow("no date") << u("data is null");
    QTest::newRow("type and place") << u("type='маяк' and qth_rx like 'Моск%'");
    QTest::newRow("transmit frequency") << u("freq_tx is not null");
    QTest::newRow("date range") << u("data between '2024-01-01' and '2024-06-30'");
    QTest::newRow("mode and place") << u("mode='FM' and qth='Москва'");
    QTest::newRow("keys") << u("k > 1000");
}

// Asks for the plan of the list query in MHz without running it, so the log can stay empty. The
// text of each step is in column 3 of the plan.
void TestSchema::listQueryUsesTheIndex()
{
    QFETCH(QString, condition);
    data::Statement plan(m_log->connection().handle(),
                         u("explain query plan ") +
                             data::listQueryText(data::displayUnit(u("МГц")).expression, condition));
    QStringList steps;
    while (plan.step())
        steps << plan.columnText(3);
    // A covering index holds all the columns the query needs, which is why SQLite can leave the
    // table unread. The joined plan is the failure message, so a failing condition shows what was
    // chosen instead.
    QVERIFY2(steps.join(u("\n")).contains(u("USING COVERING INDEX")), qPrintable(steps.join(u("\n"))));
    // SQLite names a temporary B-tree in the plan when it has to sort rows itself.
    QVERIFY2(!steps.join(u("\n")).contains(u("TEMP B-TREE")), qPrintable(steps.join(u("\n"))));
}

// What the receive frequency box may hold: numbers are stored as numbers, anything else is refused
// with a message that names the column, and nothing is stored.
void TestSchema::receiveFrequency_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("hertz") << u("145000000") << u("145000000");
    QTest::newRow("a fraction") << u("145500000.5") << u("145500000.5");
    QTest::newRow("exponent") << u("1.45e8") << u("145000000");
    // Blanks at the ends do not stop the text from being converted to a number, while blanks
    // between digits, as in the row further down, do.
    QTest::newRow("blanks around") << u(" 145000000 ") << u("145000000");
    QTest::newRow("beyond 32 bits") << u("10000000000") << u("10000000000");
    QTest::newRow("letters") << u("abc") << QString();
    QTest::newRow("a number and a unit") << u("145 МГц") << QString();
    QTest::newRow("a decimal comma") << u("145,5") << QString();
    QTest::newRow("spaces between digits") << u("145 000 000") << QString();
    // One blank is not an empty box: it reaches the column as text that holds no number.
    QTest::newRow("a single space") << u(" ") << QString();
}

// Binds the typed text as it is, so any conversion to a number happens below the test. An empty
// expected value selects the refusal branch.
void TestSchema::receiveFrequency()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString insert = u("insert into log( freq_rx,   none)      values(    (:p1),     null)      ");
    const QString error = errorOf([&] { m_log->execute(insert, {{u("p1"), typed}}); });
    if (stored.isEmpty()) {
        QVERIFY2(error.contains(u("freq_rx")), qPrintable(error));
        // The message must begin with the column name and the reason, that a number is needed;
        // whatever follows is not compared.
        QVERIFY2(error.startsWith(u("Значение не подходит для столбца freq_rx: нужно число")),
                 qPrintable(error));
        QCOMPARE(m_log->rows(u("select count(*) from log")), u("0"));
    } else {
        // errorOf() gives this fixed text when the call throws nothing, so an unexpected error
        // appears in the failure output.
        QCOMPARE(error, u("<no error>"));
        // The type is checked beside the value, because 145000000 kept as text or as an integer
        // would print the same. rows() shows an integral real without a fraction.
        QCOMPARE(m_log->rows(u("select freq_rx, typeof(freq_rx) from log")), stored + u(",real"));
    }
}

// The new place is valid and the new frequency is not. Both old values must remain, so a refusal
// undoes the whole statement and not just the bad column.
void TestSchema::refusedUpdateKeepsTheRow()
{
    const qint64 k = m_log->addObservation({{u("freq_rx"), u("145000000")}, {u("qth"), u("Москва")}});
    const QString update =
        u("update log set freq_rx=(:p1),  freq_tx=null,data=null,qth_rx=null,mode=null,"
          "qth=(:p6),      sl=null,pr=null,type=null,call=null,comment=null,none=null       "
          "where k=(:p0)   ");
    QVERIFY(errorOf([&] {
                m_log->execute(update, {{u("p0"), k}, {u("p1"), u("сто")}, {u("p6"), u("Тверь")}});
            }).contains(u("freq_rx")));
    QCOMPARE(m_log->rows(u("select freq_rx, qth from log")), u("145000000,Москва"));
}

// The date column takes a date the engine can read (ISO, optionally with the time of day) and refuses
// anything else, like letters in the frequency.
void TestSchema::observationDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a date") << u("2024-12-31") << true;
    QTest::newRow("with the time") << u("1998-03-14 21:40:00") << true;
    QTest::newRow("a leap day") << u("2004-02-29") << true;
    QTest::newRow("midnight") << u("2006-01-01 00:00:00") << true;
    // 2023 is not a leap year, whereas the accepted 2004-02-29 is in one: the day is checked
    // against the calendar, not just the digit pattern.
    QTest::newRow("no leap day that year") << u("2023-02-29") << false;
    QTest::newRow("the 30th of February") << u("2024-02-30") << false;
    QTest::newRow("month 13") << u("2024-13-01") << false;
    QTest::newRow("hour 24") << u("2024-01-01 24:00:00") << false;
    QTest::newRow("the short Russian form") << u("31.12.2024") << false;
    QTest::newRow("a word") << u("вчера") << false;
    // The time of day is optional, but if given it needs its seconds.
    QTest::newRow("a time without seconds") << u("2024-12-31 23:59") << false;
    QTest::newRow("trailing text") << u("2024-12-31x") << false;
}

void TestSchema::observationDate()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString insert = u("insert into log( data,      none)      values(    (:p3),     null)      ");
    const QString error = errorOf([&] { m_log->execute(insert, {{u("p3"), typed}}); });
    if (accepted) {
        QCOMPARE(error, u("<no error>"));
        // The date comes back character for character, with no time added or removed.
        QCOMPARE(m_log->rows(u("select data from log")), typed);
    } else {
        QVERIFY2(error.startsWith(u("Значение не подходит для столбца data: ")), qPrintable(error));
        QCOMPARE(m_log->rows(u("select count(*) from log")), u("0"));
    }
}

// Deletes the highest key and then the whole table, the two cases where a plain SQLite integer key
// would be given out again. Keys 1 to 3 are made and 3 is deleted, yet the next is 4; after
// emptying the table the next is 5, not 1.
void TestSchema::keysAreNeverReused()
{
    for (int i = 0; i < 3; ++i)
        m_log->addObservation({{u("freq_rx"), QString::number(1000 + i)}});
    m_log->execute(u("delete from log where k=3"));
    QCOMPARE(m_log->addObservation({{u("qth"), u("после удаления")}}), 4);
    m_log->execute(u("delete from log"));
    m_log->execute(u("insert into log( none)      values(    null)      "));
    QCOMPARE(m_log->rows(u("select max(k)as mk from log")), u("5"));

    // The same holds for filters.
    m_log->execute(u("insert into usl(npp) values(+1)"));
    m_log->execute(u("delete from usl"));
    m_log->execute(u("insert into usl(npp) values(+1)"));
    // Order number 1 is free again after the delete, but the key moves on to 2.
    QCOMPARE(m_log->rows(u("select k from usl")), u("2"));
}

// Tries both ways to get a duplicate: inserting a second 1, and renumbering 1 to 2 while 2 is
// taken. Code that swaps or shifts order numbers has to avoid such a clash at every step.
void TestSchema::orderNumbersAreUnique()
{
    m_log->execute(u("insert into usl(npp) values(+1)"));
    m_log->execute(u("insert into usl(npp) values(1+1)"));
    const QString error = errorOf([&] { m_log->execute(u("insert into usl(npp) values(+1)")); });
    QVERIFY2(error.contains(u("npp")), qPrintable(error));
    QVERIFY(errorOf([&] { m_log->execute(u("update usl set npp=2 where (npp=1)")); }).contains(u("npp")));
    QCOMPARE(m_log->rows(u("select npp from usl order by npp")), u("1;2"));
}

// checkDatabase() on a good log and on logs with one fault each.
void TestSchema::check_data()
{
    // SQL statements run in order on a good log, followed by the exact messages expected, in
    // order.
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QStringList>("problems");
    const QString noUnit =
        u("в таблице vars нет строки freq_in (единица отображения частоты): выбор единицы в окне "
          "«Отображение частоты» не будет сохраняться");
    QTest::newRow("good") << QStringList() << QStringList();
    QTest::newRow("no freq_in row") << QStringList{u("delete from vars")} << QStringList{noUnit};
    QTest::newRow("a missing table") << QStringList{u("drop table types")}
                                     << QStringList{u("нет таблицы types")};
    QTest::newRow("a missing column") << QStringList{u("alter table log drop column none")}
                                      << QStringList{u("в таблице log нет столбца none")};
    QTest::newRow("a newer schema") << QStringList{u("pragma user_version=99")}
                                    << QStringList{
                                           u("файл создан более новой версией программы (версия схемы 99, "
                                             "эта программа знает версию %1)")
                                               .arg(data::kSchemaVersion)};
    // Lowering the version number is the only damage here; the indexes themselves are not touched,
    // and that is enough for the message.
    QTest::newRow("the list's indexes of version 1")
        << QStringList{u("pragma user_version=1")}
        << QStringList{
               u("индексы списка прежнего вида (версия схемы 1): записи одной частоты список упорядочивает "
                 "сам, а после каждой правки перечитывает целиком, что на большом журнале заметно "
                 "медленнее; обновите файл командой «logdb upgrade ФАЙЛ» (записи не меняются)")};
}

void TestSchema::check()
{
    QFETCH(QStringList, damage);
    QFETCH(QStringList, problems);
    sqlite3* db = m_log->connection().handle();
    // Goes in before the damage, because a log without this row is itself reported and every other
    // case would then show two problems.
    data::exec(db, u("insert into vars values('freq_in','МГц')"));
    for (const QString& sql : damage)
        data::exec(db, sql);
    // Compares the whole list, so one fault must not bring further messages with it.
    QCOMPARE(data::checkDatabase(db), problems);
}

// A file of schema version 1 gets the list's indexes of this version in one go; its records stay as they
// were, and a file already current is left alone.
void TestSchema::upgradeOldIndexes()
{
    sqlite3* db = m_log->connection().handle();
    data::exec(db, u("insert into vars values('freq_in','МГц')"));
    // All five share one frequency, and the places run against the keys: key 1 gets place 5, key 5
    // gets place 1.
    for (int i = 0; i < 5; ++i)
        m_log->addObservation({{u("freq_rx"), u("7100000")}, {u("qth"), u("Место %1").arg(5 - i)}});
    const QString records = m_log->rows(u("select * from log order by k"));
    // The definitions of the indexes on log, sorted by name so that two calls can be compared as
    // text. Indexes SQLite makes for constraints have a null sql and are left out.
    auto indexes = [&] {
        return m_log->rows(u("select sql from sqlite_schema where type = 'index' and tbl_name = 'log' "
                             "and sql is not null order by name"));
    };
    const QString current = indexes();
    useVersion1Indexes(db);
    // These two checks prove the log really is in the old state; without them an upgrade that did
    // nothing could pass.
    QVERIFY(data::hasOldListIndexes(db));
    QVERIFY(indexes() != current);
    data::upgradeSchema(db);
    QVERIFY(!data::hasOldListIndexes(db));
    QCOMPARE(indexes(), current);
    data::Statement version(db, u("pragma user_version"));
    QVERIFY(version.step());
    QCOMPARE(version.columnInt64(0), qint64(data::kSchemaVersion));
    QCOMPARE(m_log->rows(u("select * from log order by k")), records);
    QCOMPARE(data::checkDatabase(db), QStringList());
    // Nothing to do the second time: the schema is not touched.
    data::Statement before(db, u("pragma schema_version"));
    // SQLite raises schema_version whenever the schema changes, so an equal number after the
    // second call shows that no index was dropped and rebuilt.
    QVERIFY(before.step());
    const qint64 schema = before.columnInt64(0);
    data::upgradeSchema(db);
    data::Statement after(db, u("pragma schema_version"));
    QVERIFY(after.step());
    QCOMPARE(after.columnInt64(0), schema);
}

void TestSchema::stockShellReadsTheFile()
{
    // With a directory list given, only those directories are searched and PATH is not used.
    const QString shell = QStandardPaths::findExecutable(u("sqlite3"), {u("/usr/bin")});
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed (Debian package sqlite3)");
    m_log->addObservation({{u("freq_rx"), u("145000000")}, {u("qth"), u("Москва")}, {u("mode"), u("FM")}});
    m_log->addObservation(
        {{u("freq_rx"), u("500500")}, {u("qth"), u("москва")}, {u("data"), u("2024-12-31")}});
    // Closed before the shell starts, so the other process works on the file without this
    // connection open beside it.
    m_log->connection().close();

    // Runs one statement in a new shell and returns its output and errors as one trimmed text,
    // with the exit code added if it is not zero. The file name is relative, so the current
    // directory must be the one holding the log.
    auto run = [&](const QString& sql) {
        QProcess p;
        p.start(shell, {u("-batch"), u("log.mdb"), sql});
        // Also false when the shell could not be started; the text returned matches none of the
        // expected results.
        if (!p.waitForFinished(60000))
            return u("<timeout>");
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed() +
               (p.exitCode() ? u(" <exit %1>").arg(p.exitCode()) : QString());
    };
    QCOMPARE(run(u("pragma integrity_check")), u("ok"));
    // The shell's own LIKE: % works, letter case is ignored for Latin only, * is an ordinary character.
    QCOMPARE(run(u("select count(*) from log where qth like 'Моск%'")), u("1"));
    QCOMPARE(run(u("select count(*) from log where mode like 'f%'")), u("1"));
    QCOMPARE(run(u("select count(*) from log where qth like 'Моск*'")), u("0"));
    // The column is real, so 500500/1000 gives 500.5 and is not cut to 500. The first observation
    // has no date, hence the bare separator at the end.
    QCOMPARE(run(u("select k, freq_rx/1000, data from log order by freq_rx")),
             u("2|500.5|2024-12-31\n1|145000.0|"));
    // The rule is stored in the file's own schema, so it also binds a program that knows nothing
    // of this one.
    QVERIFY(run(u("insert into log(data) values('31.12.2024')")).contains(u("CHECK constraint failed")));

    // And the program still opens what the shell wrote.
    QCOMPARE(run(u("insert into log(freq_rx) values(7)")), QString());
    m_log->connection().open();
    // Two observations from the start and the one the shell added; the refused date left no row.
    QCOMPARE(m_log->rows(u("select count(*) from log")), u("3"));
}

// Provides a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
