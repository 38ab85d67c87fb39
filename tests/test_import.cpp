// Import of old-engine logs: the fixture log.mdb compared field by field with what mdbtools' own
// mdb-export prints, its notable values, its saved filters, and the ways an import must fail cleanly.

#include "connection.h"
#include "datatest.h"
#include "exchangeerror.h"
#include "filtercheck.h"
#include "jetimport.h"
#include "jetvalues.h"
#include "logcheck.h"
#include "newlog.h"
#include "schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <vector>

using datatest::errorOf;
using datatest::u;

namespace {

// FIXTURES must be a string literal set by the build, because it is joined to "/jet/" at compile
// time. The file name goes through u(), so Cyrillic or other UTF-8 literals can be used like
// anywhere else in these tests.
QString fixture(const char* name)
{
    return QStringLiteral(FIXTURES "/jet/") + u(name);
}

using testutil::readFile;
using testutil::writeFile;

// A copy of a fixture that may be changed (the shared files are read-only).
QString copyOf(const char* name, const QString& dir, const QString& as = {})
{
    // Without `as` the copy keeps the fixture's own name; with it, another fixture can take the
    // place of log.mdb.
    const QString path = dir + QLatin1Char('/') + (as.isEmpty() ? u(name) : as);
    writeFile(path, readFile(fixture(name)));
    return path;
}

// Hidden and system files are listed too, so a temporary or journal file left behind by an import
// makes the comparison fail. The order is by name, which is why the expected lists put "log
// (Access).mdb" before "log.mdb": a blank sorts before a point.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A field of mdb-export's CSV: its text, and whether it was quoted (an unquoted empty field is NULL).
struct CsvField {
    QString text;
    bool quoted = false;
};

QList<QList<CsvField>> parseCsv(const QString& csv)
{
    QList<QList<CsvField>> rows;
    QList<CsvField> row;
    CsvField field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (inQuotes) {
            // Inside quotes a doubled quote stands for one quote character. This test has to come
            // before the one for a closing quote, and the second character is skipped so that it
            // does not close the field.
            if (c == QLatin1Char('"') && i + 1 < csv.size() && csv[i + 1] == QLatin1Char('"')) {
                field.text += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                field.text += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Set at the opening quote, before any text is read, so that "" differs from a field
            // with nothing between its commas.
            field.quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field = {};
        } else if (c == QLatin1Char('\n')) {
            // The end of a line closes both the field and the row; the last field has no comma
            // after it and would be lost without the first of these two steps.
            row << field;
            rows << row;
            row.clear();
            field = {};
        } else {
            field.text += c;
        }
    }
    // Rows are added at a line feed, so the text has to end with one for its last row to be
    // returned.
    return rows;
}

// Reads the imported file directly, without the program's functions: what is stored is what is tested.
class Stored {
public:
    // Opened read-only: m_imported is shared by many tests, and none of them may change it through
    // this class. The result code is kept for isOpen(), and the handle is taken over even after a
    // failed open, since SQLite can hand out one that must still be closed.
    explicit Stored(const QString& path)
    {
        sqlite3* raw = nullptr;
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        m_db.reset(raw);
    }
    bool isOpen() const { return m_rc == SQLITE_OK; }
    sqlite3* handle() const { return m_db.get(); }

    // The first column of the first row as text; "NULL" for NULL, "<error ...>" when the statement fails.
    QString value(const QString& sql) const
    {
        // Failures come back as text in angle brackets, so a wrong statement shows up in the
        // comparison's output next to the expected value and needs no check of its own in the
        // tests.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK)
            return u("<error ") + QString::fromUtf8(sqlite3_errmsg(m_db.get())) + u(">");
        // From here the statement has an owner, which finalizes it on each of the returns below.
        data::StmtHandle stmt(raw);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW)
            return u("<no row>");
        if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
            return u("NULL");
        // SQLite owns this text and frees it with the statement. The QString is built before
        // `stmt` goes out of scope, so the copy is made in time.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    }

private:
    data::DbHandle m_db;
    int m_rc = SQLITE_ERROR;
};

// Takes the list by value, so sorting leaves the caller's list as it was. The result has the form
// of SQLite's group_concat, such as "15,20", and can be compared with it directly; an empty list
// gives an empty string.
QString keyList(QList<qint64> keys)
{
    std::sort(keys.begin(), keys.end());
    QStringList s;
    for (qint64 k : keys)
        s << QString::number(k);
    return s.join(QLatin1Char(','));
}

// The keys of log.mdb: 1 to 44 without the deleted 5, 12, 13 and 27.
QList<qint64> fixtureKeys()
{
    // 44 numbers less the 4 gaps leave 40 keys, the row count of table log that other tests
    // expect.
    QList<qint64> keys;
    for (qint64 k = 1; k <= 44; ++k) {
        if (k != 5 && k != 12 && k != 13 && k != 27)
            keys << k;
    }
    return keys;
}

// The page of log.mdb that holds the call signs of k = 7 (Latin text is stored as it is): one of the
// data pages of the table log.
int pageOfK7(const QByteArray& file)
{
    // Pages are 4096 bytes long, so the whole-number quotient is the page number: a hit at offset
    // 50000 would be on page 12. Without a hit the result is -1, which callers have to test before
    // they compute an address from it.
    const qsizetype at = file.indexOf("RA3QTT");
    return at < 0 ? -1 : int(at / 4096);
}

// Whether the log's own CHECK on `data` takes the value: the import writes the converter's dates without
// the engine testing each, so every date it makes must be one the table takes.
bool logTakesDate(const QString& iso)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        return false;
    // Closes the memory database on the returns below. The statement is declared later and so is
    // finalized first, as SQLite wants it.
    const data::DbHandle db(raw);
    data::createSchema(db.get(), false);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO log (data) VALUES (?1)", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const data::StmtHandle stmt(st);
    const QByteArray text = iso.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    // An INSERT returns no rows, so success is SQLITE_DONE; a value the CHECK turns down makes the
    // step return a constraint error instead.
    return sqlite3_step(st) == SQLITE_DONE;
}

} // namespace

// One import of log.mdb, made before the tests, serves the comparisons of stored values. Tests
// that change a source, a target or an option make an import of their own in a temporary
// directory.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase before the other slots. A slot whose name ends in _data fills a
    // table, and the slot of the same name without that ending then runs once for each row of it.
    void initTestCase();
    void matchesMdbExport_data();
    void matchesMdbExport();
    void notableValues_data();
    void notableValues();
    void newRowsContinueAfterTheLargestKey();
    void savedFilters_data();
    void savedFilters();
    void summaryAndProgress();
    void dates_data();
    void dates();
    void numbers_data();
    void numbers();
    void textDates_data();
    void textDates();
    void unusualLayout();
    void refusesBadSources_data();
    void refusesBadSources();
    void targetExists();
    void convertsInPlace();
    void inPlaceRefusesAnExistingBackup();
    void watchdog_data();
    void watchdog();
    void readsWhileAnotherThreadAllocates();
    void commandLine_data();
    void commandLine();
    void filterConditionsTheEngineRejects();

private:
    // Holds m_imported; the directory and the file are removed together with the test object, so
    // the path is good for the whole run.
    QTemporaryDir m_dir;
    QString m_imported; // log.mdb imported once, read by the comparison and value tests
    exchange::ImportSummary m_summary;
};

void TestImport::initTestCase()
{
    // Comes before the import, since the tests compare messages and number words in Russian.
    datatest::useRussianLocale();
    // When a check in this slot fails, Qt Test skips the test functions, so a missing fixture or
    // tool is reported once instead of as a row of confusing failures.
    QVERIFY2(QFile::exists(fixture("log.mdb")), "the shared Jet fixtures are missing");
    QVERIFY2(!QStandardPaths::findExecutable(u("mdb-export")).isEmpty(),
             "mdb-export (package mdbtools) is missing");
    QVERIFY(m_dir.isValid());
    m_imported = m_dir.filePath(u("imported.mdb"));
    m_summary = exchange::importJet(fixture("log.mdb"), m_imported);
}

void TestImport::matchesMdbExport_data()
{
    // The table names serve both sides: as the argument of mdb-export and as the name in the
    // SELECT.
    QTest::addColumn<QString>("table");
    for (const char* t : {"log", "usl", "vars", "modes", "types"})
        QTest::newRow(t) << u(t);
}

// Runs mdb-export on the fixture, parses its CSV, and steps through the same table of the imported
// file alongside it. Columns are matched by name and not by position, rows by position after both
// sides have been put in the same order.
void TestImport::matchesMdbExport()
{
    QFETCH(QString, table);
    // Full dates (its default prints the year with two digits) and numbers with a decimal point.
    QProcess p;
    // Starts from the system environment, so PATH and library settings stay in force, and replaces
    // just the locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("LC_ALL"), u("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStandardPaths::findExecutable(u("mdb-export")),
            {u("-D"), u("%Y-%m-%d %H:%M:%S"), u("-T"), u("%Y-%m-%d %H:%M:%S"), fixture("log.mdb"), table});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QList<QList<CsvField>> expected = parseCsv(QString::fromUtf8(p.readAllStandardOutput()));
    // Demands the header and at least one row. An export that printed only a header would
    // otherwise match an empty imported table and prove nothing.
    QVERIFY(expected.size() > 1);
    const QList<CsvField> header = expected.takeFirst();

    Stored stored(m_imported);
    QVERIFY(stored.isOpen());
    sqlite3_stmt* raw = nullptr;
    // A table name cannot be bound as a parameter, so it is joined into the text; it comes from
    // the fixed list in the _data slot.
    QCOMPARE(sqlite3_prepare_v2(stored.handle(),
                                ("SELECT * FROM " + table.toUtf8() + " ORDER BY rowid").constData(), -1, &raw,
                                nullptr),
             SQLITE_OK);
    data::StmtHandle stmt(raw);
    // Equal counts, together with the search by name below, also rule out a column of ours that
    // the old table does not have.
    QCOMPARE(sqlite3_column_count(stmt.get()), int(header.size()));
    QList<int> columnOf; // for each exported column, ours of the same name
    for (const CsvField& h : header) {
        int found = -1;
        for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
            if (QString::fromUtf8(sqlite3_column_name(stmt.get(), c)) == h.text)
                found = c;
        }
        QVERIFY2(found >= 0, qPrintable(h.text));
        columnOf << found;
    }
    // Rows with a key are compared by key, the others in the order both read them.
    const bool keyed = header.first().text == u("k");
    if (keyed)
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            // Compared as numbers: as text, "10" would come before "2" and the rows would no
            // longer line up with the order by rowid.
            return a.first().text.toLongLong() < b.first().text.toLongLong();
        });

    int row = 0;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        // Also keeps the index below in range when the import has made too many rows; too few are
        // caught by the count after the loop.
        QVERIFY2(row < expected.size(), "more rows than mdb-export prints");
        const QList<CsvField>& want = expected[row];
        QCOMPARE(want.size(), header.size());
        for (qsizetype i = 0; i < header.size(); ++i) {
            const int c = columnOf[i];
            const QString where = u("%1, row %2, column %3").arg(table).arg(row + 1).arg(header[i].text);
            const int type = sqlite3_column_type(stmt.get(), c);
            // Looks at the text alone and not at `quoted`, so both a bare empty field and "" ask
            // for NULL here.
            if (want[i].text.isEmpty()) {
                // NULL, or an empty text, which the import stores as NULL too.
                QVERIFY2(type == SQLITE_NULL, qPrintable(where));
                continue;
            }
            QVERIFY2(type != SQLITE_NULL, qPrintable(where));
            // The type is that of the stored value and not of the column, because SQLite can keep
            // different types in one column.
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                bool ok = false;
                const double exported = want[i].text.toDouble(&ok);
                // mdb-export puts text in quotes and leaves numbers bare, so a quoted field here
                // would mean that text has been turned into a number.
                QVERIFY2(ok && !want[i].quoted, qPrintable(where + u(": ") + want[i].text));
                const double ours = sqlite3_column_double(stmt.get(), c);
                // The tolerance grows with the value: for 145500000.5 it is about 0.00015, which
                // lets the last printed digits differ but not the half hertz. From 1 downwards it
                // stays at 1e-12, so values near zero are not held to an impossible limit.
                QVERIFY2(qAbs(ours - exported) <= 1e-12 * qMax(1.0, qAbs(exported)),
                         qPrintable(where + u(": %1 against %2").arg(data::formatReal(ours), want[i].text)));
                continue;
            }
            QString ours =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c)));
            // Ten characters are a date without a time, such as 2006-01-01, while mdb-export
            // prints the time for midnight as well. The text is completed on our side so that both
            // have 19 characters.
            if (header[i].text == u("data") && ours.size() == 10)
                ours += u(" 00:00:00"); // midnight is stored as the date alone
            QCOMPARE(ours, want[i].text);
        }
        ++row;
    }
    // The loop ends when our rows run out, so rows missing from the import show up only in this
    // count.
    QCOMPARE(row, int(expected.size()));
}

// Each row is a statement and the text its first column must give. Values are folded into one text
// with group_concat, printf or quote, so one comparison covers many rows of the log.
void TestImport::notableValues_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* sql, const QString& expected) {
        QTest::newRow(name) << u(sql) << expected;
    };
    row("keys with gaps kept", "select group_concat(k) from (select k from log order by k)",
        keyList(fixtureKeys()));
    // coalesce gives NULL only if all its arguments are NULL, so one condition tests the whole row
    // apart from its key.
    row("row of NULLs",
        "select count(*) from log where k = 20 and coalesce(freq_rx, freq_tx, data, qth_rx, mode, qth, "
        "sl, pr, type, call, comment, none) is null",
        u("1"));
    // quote() puts the blank between apostrophes, which makes it visible and tells it from an
    // empty text and from NULL.
    row("single blank kept", "select quote(mode) from log where k = 36", u("' '"));
    row("fractional frequency", "select freq_rx from log where k = 30", u("145500000.5"));
    // Printed without decimals, since SQLite would otherwise show a large real number with an
    // exponent, such as 1.0e+10.
    row("frequency bounds",
        "select printf('%.0f %.0f %.0f', min(freq_rx), max(freq_rx), "
        "(select freq_rx from log where k = 43)) from log",
        u("153000 10000000000 9410000000"));
    row("transmit frequencies",
        "select group_concat(k || ':' || printf('%.0f/%.0f', freq_rx, freq_tx)) from "
        "(select * from log where freq_tx is not null order by k)",
        u("31:145600000/145000000,33:151725000/151725000,40:438800000/431200000"));
    row("NULL freq_rx", "select group_concat(k) from (select k from log where freq_rx is null order by k)",
        u("20,24"));
    row("NULL data", "select group_concat(k) from (select k from log where data is null order by k)",
        u("15,20"));
    row("NULL qth_rx", "select group_concat(k) from (select k from log where qth_rx is null order by k)",
        u("11,20"));
    row("NULL mode", "select group_concat(k) from (select k from log where mode is null order by k)",
        u("20,43"));
    row("NULL qth", "select group_concat(k) from (select k from log where qth is null order by k)",
        u("15,20,26"));
    row("NULL sl", "select group_concat(k) from (select k from log where sl is null order by k)", u("20,38"));
    row("NULL pr", "select count(*) from log where pr is null", u("17"));
    row("NULL type", "select group_concat(k) from (select k from log where type is null order by k)",
        u("20,42"));
    row("NULL call", "select group_concat(k) from (select k from log where call is null order by k)",
        u("11,20,26,39,42,43"));
    row("NULL comment", "select group_concat(k) from (select k from log where comment is null order by k)",
        u("17,20,32,37"));
    // 40 is the number of rows in the log, so the column is NULL in each of them.
    row("none always NULL", "select count(*) from log where none is null", u("40"));
    row("earliest", "select data from log where k = 1", u("1998-03-14 21:40:00"));
    row("latest", "select data from log where k = 44", u("2024-12-31 23:59:00"));
    row("key order is not date order", "select substr(data, 1, 4) from log where k = 23", u("1998"));
    row("leap day", "select data from log where k = 7", u("2004-02-29 19:45:00"));
    row("midnight is the date alone", "select data from log where k = 11", u("2006-01-01"));
    // A date alone has 10 characters, one with a time has 19.
    row("only midnights are dates alone", "select group_concat(k) from log where length(data) = 10",
        u("11,43"));
    row("calls on several lines",
        "select group_concat(k) from (select k from log where instr(call, char(13, 10)) > 0 order by k)",
        u("4,6,7,8,19,28,31,33,38,40,44"));
    // A line break is two characters, CR and LF, so a difference of 4 means two breaks and
    // therefore three lines.
    row("three lines", "select length(call) - length(replace(call, char(13, 10), '')) from log where k = 7",
        u("4"));
    // Takes out the CR LF pairs first; a line feed still found after that had no carriage return
    // before it.
    row("no bare line feeds",
        "select count(*) from log where instr(replace(call || comment, char(13, 10), ''), char(10))", u("0"));
    row("double quotes", "select call from log where k = 6", u("UBVX\r\nтеплоход \"Балтика\""));
    row("single quotes", "select instr(comment, '''принято''') > 0 from log where k = 6", u("1"));
    // The first number counts characters, the second, through the cast to blob, bytes of UTF-8.
    // They differ by 9396 because Cyrillic letters take two bytes each, so a memo cut short on
    // either measure would be noticed.
    row("long memo whole",
        "select length(comment) || ' ' || length(cast(comment as blob)) from log where k = 8",
        u("13825 23221"));
    // NULL has to be asked for by itself, because NULL NOT IN (...) is NULL and not true. In the
    // order of k the two NULLs are the rows 20 and 43, and the blank between them is row 36.
    row("modes outside the list",
        "select group_concat(quote(mode)) from (select mode from log where mode is null or mode not in "
        "(select name from modes) order by k)",
        u("'PSK31',NULL,' ',NULL"));
    row("setting", "select var_name || '=' || str_val from vars", u("freq_in=МГц"));
    row("modes", "select group_concat(name) from (select name from modes order by npp)",
        u("AM,FM,NFM,WFM,USB,LSB,CW,DMR,TETRA,FSK"));
    row("types", "select group_concat(npp || ' ' || name) from (select * from types order by npp)",
        u("1 голос,2 телеграф,3 данные,4 маяк,5 факс,6 импульсный"));
    row("filter keys", "select group_concat(k || '/' || npp) from (select * from usl order by k)",
        u("1/1,2/2,3/3,4/4,5/5,6/6,7/7,8/8"));
    // This filter shows the whole log, which savedFilters checks by running it.
    row("filter without a condition", "select quote(usl) from usl where name = 'Все'", u("NULL"));
    // SQLite keeps the largest key given so far in sqlite_sequence; with 44 there, the next row
    // gets 45 and no gap is filled.
    row("next key after the largest", "select seq from sqlite_sequence where name = 'log'", u("44"));
    row("schema version", "pragma user_version", QString::number(data::kSchemaVersion));
    row("list index", "select count(*) from sqlite_schema where type = 'index' and name = 'log_list'",
        u("1"));
    // Beside the five imported tables the new schema may hold sqlite_sequence, SQLite's own, and
    // schedule. Any other name would be a table the import made for its work and left behind.
    row("no temporary tables",
        "select count(*) from sqlite_schema where type = 'table' and name not in "
        "('log', 'usl', 'vars', 'modes', 'types', 'sqlite_sequence', 'schedule')",
        u("0"));
}

void TestImport::notableValues()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    Stored stored(m_imported);
    QVERIFY(stored.isOpen());
    QCOMPARE(stored.value(sql), expected);
}

void TestImport::newRowsContinueAfterTheLargestKey()
{
    datatest::TempLog log(false);
    // The import comes before the connection is opened: without replaceTarget it refuses a target
    // that exists.
    exchange::importJet(fixture("log.mdb"), log.path());
    log.connection().open();
    log.execute(u("insert into log(qth) values(:p1)"), {{u("p1"), u("Кронштадт")}});
    // 45 follows the largest key, 44; the freed keys 5, 12, 13 and 27 are not used again. The
    // count goes from 40 to 41.
    QCOMPARE(log.rows(u("select max(k)as mk from log")), u("45"));
    QCOMPARE(log.rows(u("select count(*) from log")), u("41"));
}

void TestImport::savedFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keys");

    QList<qint64> notK;
    for (qint64 k : fixtureKeys()) {
        // Nine keys that this filter must leave out. All nine are among the 40 of the fixture,
        // which leaves the 31 checked below; the check guards this list against a slip in typing.
        if (!QList<qint64>{15, 20, 26, 1, 6, 10, 16, 32, 34}.contains(k))
            notK << k;
    }
    QCOMPARE(notK.size(), 31);
    QTest::newRow("Все") << u("Все") << keyList(fixtureKeys());
    QTest::newRow("Авиация") << u("Авиация") << keyList({3, 14, 15, 25, 26, 28, 29});
    QTest::newRow("FM вещание") << u("FM вещание") << keyList({23, 24, 30, 31, 32, 33, 34, 38, 39});
    QTest::newRow("2 метра") << u("2 метра") << keyList({30, 31});
    QTest::newRow("МЧС") << u("МЧС") << keyList({10, 32, 36, 41});
    QTest::newRow("Маяки с цифрой") << u("Маяки с цифрой")
                                    << keyList({7,  8,  10, 17, 18, 19, 21, 22, 28, 29, 30,
                                                31, 32, 33, 34, 35, 36, 37, 40, 41, 44});
    QTest::newRow("Не К") << u("Не К") << keyList(notK);
    QTest::newRow("Без даты") << u("Без даты") << keyList({15, 20});
}

// Reads the filter's condition from the imported file as the program would, puts it into the list
// query, and compares the keys of the rows that come back. This shows that conditions written for
// the old engine still choose the same rows.
void TestImport::savedFilters()
{
    QFETCH(QString, name);
    QFETCH(QString, keys);
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(m_imported));
    connection.open();
    data::Query filter(&connection);
    filter.setSql(u("select usl from usl where name = :n"));
    filter.setParameter(u("n"), name);
    filter.open();
    // The name must find exactly one filter; with none, the field read next would have no row to
    // come from.
    QCOMPARE(filter.recordCount(), 1);
    const QString condition = filter.field(u("usl")).asString();

    // The main window's list query for the unit "МГц".
    data::Query list(&connection);
    list.setSql(data::listQueryText(data::displayUnit(u("МГц")).expression, condition));
    list.open();
    QList<qint64> found;
    for (list.first(); !list.eof(); list.next())
        found << list.field(u("k")).asInteger();
    // keyList sorts the keys, so the order in which the list query returns its rows plays no part.
    QCOMPARE(keyList(found), keys);
}

void TestImport::summaryAndProgress()
{
    QTemporaryDir dir;
    // Keeps each progress call as a pair of rows done and rows in total, to be judged after the
    // import.
    QList<QPair<qint64, qint64>> calls;
    const exchange::ImportSummary s = exchange::importJet(fixture("log.mdb"), dir.filePath(u("new.mdb")), {},
                                                          [&](qint64 done, qint64 total) {
                                                              calls.append({done, total});
                                                          });
    QCOMPARE(s.format, u("Jet 4, Access 2000–2003"));
    // The sum over the five tables checked below: 40 + 8 + 1 + 10 + 6.
    QCOMPARE(s.rows, 65);
    QStringList tables;
    for (const exchange::ImportedTable& t : s.tables)
        tables << u("%1 %2").arg(t.name).arg(t.rows);
    QCOMPARE(tables.join(u(", ")), u("log 40, usl 8, vars 1, modes 10, types 6"));
    // A file of exactly the expected layout: nothing left out, nothing to remark.
    QCOMPARE(s.skipped, QStringList());
    QCOMPARE(s.notes, QStringList());
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last(), (QPair<qint64, qint64>(65, 65)));
    // Progress may repeat a number but not go back, and the total has to be known from the first
    // call on.
    for (qsizetype i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i].first >= calls[i - 1].first && calls[i].second == 65);

    const QString text = exchange::summaryText(s);
    // The count decides the form of the Russian word: 40 строк but 1 строка.
    QVERIFY2(text.contains(u("  log    40 строк\n")), qPrintable(text));
    QVERIFY2(text.contains(u("  vars    1 строка\n")), qPrintable(text));
    QVERIFY2(text.contains(u("Всего: 65 строк.")), qPrintable(text));
    QCOMPARE(filesIn(dir.path()), QStringList{u("new.mdb")});
}

void TestImport::dates_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("iso"); // empty: no date
    // The old engine's dates are days counted from 1899-12-30, with the time of day as the
    // fraction.
    QTest::newRow("day 0") << 0.0 << u("1899-12-30");
    QTest::newRow("noon of day 1") << 1.5 << u("1899-12-31 12:00:00");
    // The whole part, -1, gives the day 1899-12-29, and the fraction is taken without its sign:
    // 0.25 of a day is 06:00. Plain addition would give 18:00 on the 28th.
    QTest::newRow("before day 0 the time still counts forward") << -1.25 << u("1899-12-29 06:00:00");
    QTest::newRow("leap day") << 38046 + 19 / 24.0 + 45 / 1440.0 << u("2004-02-29 19:45:00");
    QTest::newRow("midnight") << 38718.0 << u("2006-01-01");
    // 59.6 seconds round to 60, which has to carry into the minutes; a time of 00:00:60 would be
    // no valid time.
    QTest::newRow("seconds rounded") << 38718 + 59.6 / 86400 << u("2006-01-01 00:01:00");
    // 86399.7 seconds round to 86400, a whole day. The carry reaches the date, and as the result
    // is midnight the time is left out.
    QTest::newRow("rounded into the next day") << 38718 + 86399.7 / 86400 << u("2006-01-02");
    // The four rows from here stand on both sides of the range: -657434 and 2958465 are still
    // dates, while one day further out on either side gives an empty string.
    QTest::newRow("first day of the old engine") << -657434.0 << u("0100-01-01");
    QTest::newRow("last day of the old engine") << 2958465 + 0.5 << u("9999-12-31 12:00:00");
    QTest::newRow("after the last day") << 2958466.0 << QString();
    QTest::newRow("before the first day") << -657435.0 << QString();
    QTest::newRow("not a number") << std::nan("") << QString();
}

void TestImport::dates()
{
    QFETCH(double, days);
    QFETCH(QString, iso);
    QCOMPARE(exchange::jetDateToIso(days), iso);
    // The empty string means that there is no date to store, so only real results are tried
    // against the table's CHECK.
    if (!iso.isEmpty())
        QVERIFY2(logTakesDate(iso), qPrintable(iso));
}

void TestImport::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value"); // empty: no number
    QTest::newRow("point") << u("145500000.5") << u("145500000.5");
    // The decimal comma of Russian number entry has to give the same value as the point.
    QTest::newRow("comma") << u("145500000,5") << u("145500000.5");
    QTest::newRow("blanks around") << u(" 1e3 ") << u("1000");
    // A number followed by anything but blanks is refused as a whole; the leading 145 must not be
    // taken for the value.
    QTest::newRow("with a unit") << u("145 МГц") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("date text as date") << u("29.02.2004 19:45") << QString();
}

void TestImport::numbers()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    const std::optional<double> n = exchange::textToNumber(text);
    // No number becomes an empty string, which no formatted number equals, so both outcomes fit
    // one comparison.
    QCOMPARE(n ? data::formatReal(*n) : QString(), value);
}

// Dates kept as text; the number table's texts are no dates.
void TestImport::textDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso"); // empty: no date
    QTest::newRow("date and time") << u("29.02.2004 19:45") << u("2004-02-29 19:45:00");
    QTest::newRow("date alone") << u("29.02.2004") << u("2004-02-29");
    // Midnight is dropped here as it is for the engine's own dates, so one moment has one spelling
    // in the log whichever way it came.
    QTest::newRow("ISO at midnight") << u("2004-02-29 00:00") << u("2004-02-29");
    // February 2004 had 29 days; the text must be refused and not moved on into March.
    QTest::newRow("no such day") << u("31.02.2004") << QString();
    // The year keeps its leading zero, without which dates stored as text would not sort or
    // compare rightly. The year 400 is a leap year, so the 29th exists.
    QTest::newRow("year before 1000") << u("29.02.0400 07:05") << u("0400-02-29 07:05:00");
    QTest::newRow("last second of a year") << u("31.12.9999 23:59:59") << u("9999-12-31 23:59:59");
    QTest::newRow("number with a point") << u("145500000.5") << QString();
    QTest::newRow("number with a comma") << u("145500000,5") << QString();
    QTest::newRow("exponent") << u(" 1e3 ") << QString();
    QTest::newRow("number with a unit") << u("145 МГц") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestImport::textDates()
{
    QFETCH(QString, text);
    QFETCH(QString, iso);
    QCOMPARE(exchange::textDateToIso(text), iso);
    // The same check as for numeric dates: what the converter makes of a text must also be taken
    // by the table.
    if (!iso.isEmpty())
        QVERIFY2(logTakesDate(iso), qPrintable(iso));
}

// log.mdb changed in place, byte for byte of the same length: column comment renamed "remarks", table
// types renamed "kinds", the filter with k = 3 given the order number of the filter k = 2, and the row
// k = 2 given the key 1.
void TestImport::unusualLayout()
{
    QTemporaryDir dir;
    QByteArray bytes = readFile(fixture("log.mdb"));
    // The file holds this text as UTF-16, two bytes to a character. The array takes a copy of the
    // bytes, as the string `t` ends with the call.
    auto utf16 = [](const char* s) {
        const QString t = u(s);
        return QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    };
    auto rename = [&](const char* from, const char* to) {
        const qsizetype at = bytes.indexOf(utf16(from));
        // The text must occur exactly once, or the change could hit another place than the one
        // meant.
        QVERIFY2(at > 0 && bytes.indexOf(utf16(from), at + 1) < 0, from);
        // Overwrites as many bytes as the new name has, so both names must be equally long:
        // comment and remarks have 7 letters, types and kinds 5. A different length would shift
        // all that follows and break the page offsets.
        bytes.replace(at, utf16(to).size(), utf16(to));
    };
    // In a data page, row i starts at the 16-bit offset at 14 + 2i; the fixed columns follow the
    // column count, k first.
    auto setInt = [&](const char* textOnPage, qint32 k, int column, qint32 value) {
        // The text only finds the page; the row on it is then picked by its key. Any text that
        // first occurs on the right page would do.
        const int page = int(bytes.indexOf(utf16(textOnPage)) / 4096);
        char* p = bytes.data() + page * 4096;
        quint16 rows = 0;
        std::memcpy(&rows, p + 12, 2);
        for (int i = 0; i < rows; ++i) {
            quint16 start = 0;
            // Copied with memcpy, as the offsets and numbers in a page need not lie at addresses
            // aligned for their type.
            std::memcpy(&start, p + 14 + 2 * i, 2);
            qint32 key = 0;
            // The mask drops the upper three bits of the entry, which are not part of the offset,
            // and 2 skips the column count. The key is thus read from the first fixed column.
            std::memcpy(&key, p + (start & 0x1fff) + 2, 4);
            if (key == k) {
                // Works as long as the fixed columns before the wanted one are 4 bytes wide:
                // column 0 is the key itself, column 1 lies 4 bytes further on.
                std::memcpy(p + (start & 0x1fff) + 2 + 4 * column, &value, 4);
                return;
            }
        }
        // Reached when no row of the page has the key; the text is given as the message to show
        // which call it was.
        QFAIL(textOnPage);
    };
    rename("comment", "remarks");
    rename("types", "kinds");
    // The filter k = 3 now claims the number 2, which k = 2 already has. The import must keep both
    // and give one of them a new number, 9, the first after the eight in use.
    setInt("Авиация", 3, 1, 2);     // usl: k, npp
    setInt("Калининград", 2, 0, 1); // log: k
    const QString source = dir.filePath(u("log.mdb"));
    writeFile(source, bytes);

    const exchange::ImportSummary s = exchange::importJet(source, dir.filePath(u("new.mdb")));
    // What the import cannot place is listed in `skipped`, what it changed or left empty in
    // `notes`. A renamed column or table therefore appears in both, once under its new name and
    // once under the one missed.
    QCOMPARE(s.skipped, (QStringList{u("столбец log.remarks (MEMO): в новом журнале такого столбца нет"),
                                     u("таблица kinds (6 строк): журнал её не использует")}));
    QCOMPARE(
        s.notes,
        (QStringList{u("в таблице log старого файла нет столбца comment — в новом журнале он пуст"),
                     u("в старом файле нет таблицы types — в новом журнале она пуста"),
                     u("таблица log, k=1: такой ключ уже был, запись получила ключ k=45"),
                     u("фильтр «FM вещание» (k=3): его номер npp уже был занят, теперь он 9-й по порядку")}));
    Stored stored(dir.filePath(u("new.mdb")));
    // Still 40 rows: the row with the doubled key was kept under 45, the first key after 44, and
    // did not replace the row that had key 1.
    QCOMPARE(stored.value(u("select count(*) || ' ' || max(k) from log")), u("40 45"));
    QCOMPARE(stored.value(u("select qth from log where k = 45")), u("Румыния, Брашов")); // the row of k = 2
    QCOMPARE(stored.value(u("select count(*) from log where comment is not null")), u("0"));
    // In the order of k only the third filter has changed its number; the others keep theirs.
    QCOMPARE(stored.value(u("select group_concat(npp) from (select npp from usl order by k)")),
             u("1,2,9,4,5,6,7,8"));
    QCOMPARE(stored.value(u("select count(*) from types")), u("0"));
    QCOMPARE(stored.value(u("select count(*) from modes")), u("10"));
}

enum class Damage {
    None,
    Missing,
    Text,
    Empty,
    NewFormat,
    OtherTables,
    Truncated,
    TruncatedLate,
    LostPage,
    Garbled
};
// Lets the enum be stored in the test table and fetched again with QFETCH.
Q_DECLARE_METATYPE(Damage)

void TestImport::refusesBadSources_data()
{
    // `message` is a part of the error that tells this kind of damage from the others, not the
    // whole text.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << Damage::Missing << u("не найден");
    QTest::newRow("not a database") << Damage::Text << u("не является базой данных старой версии программы");
    QTest::newRow("empty") << Damage::Empty << u("пуст");
    QTest::newRow("already the new format") << Damage::NewFormat << u("уже в новом формате");
    QTest::newRow("Jet file without the log tables")
        << Damage::OtherTables << u("нет таблиц журнала (log, usl, vars, modes, types)");
    QTest::newRow("cut after the catalog")
        << Damage::Truncated << u("повреждён: не читается описание таблицы log");
    QTest::newRow("cut near the end") << Damage::TruncatedLate << u("повреждён");
    QTest::newRow("a data page lost") << Damage::LostPage << u("в таблице log прочитано строк: ");
    QTest::newRow("garbled") << Damage::Garbled << u("повреждён");
}

// Builds the damaged source, imports it, and then makes the same demands for each kind: an error
// that names the cause, no target, no other file left in the directory, and a source with its
// bytes unchanged.
void TestImport::refusesBadSources()
{
    QFETCH(Damage, damage);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString source = dir.filePath(u("log.mdb"));
    const QString target = dir.filePath(u("new.mdb"));
    QByteArray bytes = readFile(fixture("log.mdb"));
    switch (damage) {
    case Damage::None:
    case Damage::Missing:
        break;
    case Damage::Text:
        writeFile(source, "Это не база данных, а текст.\n");
        break;
    case Damage::Empty:
        writeFile(source, {});
        break;
    case Damage::NewFormat:
        // The source is a fresh log made by the program itself, so its format is the new one.
        exchange::createLog(source);
        break;
    case Damage::OtherTables:
        // Copied under the name log.mdb, so that the check of the directory at the end is the same
        // for each kind of damage.
        copyOf("other.mdb", dir.path(), u("log.mdb"));
        break;
    case Damage::Truncated:
        // Leaves 24 whole pages and 1696 bytes of the next.
        writeFile(source, bytes.left(100000));
        break;
    case Damage::TruncatedLate:
        // Takes exactly 8 pages off the end, so the file still consists of whole pages and its
        // length alone does not look odd.
        writeFile(source, bytes.left(bytes.size() - 8 * 4096));
        break;
    case Damage::LostPage: {
        const int page = pageOfK7(bytes);
        // Shuts out -1, no match, and 0, the first page, whose loss would be a different kind of
        // damage from a lost data page.
        QVERIFY(page > 0);
        std::memset(bytes.data() + page * 4096, 0, 4096);
        writeFile(source, bytes);
        break;
    }
    case Damage::Garbled:
        // Overwrites up to 2000 bytes at scattered but fixed places, so each run damages the file
        // in the same way; i = 1, for instance, puts 31 at offset 12015. Starting at 4096 leaves
        // the first page whole, so the file is still recognised and the fault is met while
        // reading.
        for (int i = 0; i < 2000; ++i)
            bytes[4096 + (i * 7919) % (bytes.size() - 4096)] = char(i * 31);
        writeFile(source, bytes);
        break;
    }
    const QByteArray before = readFile(source);

    const QString error = errorOf<exchange::ExchangeError>([&] { exchange::importJet(source, target); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // A file in the new format is no failed conversion, so its message is not held to this closing
    // sentence.
    if (damage != Damage::NewFormat)
        QVERIFY2(error.contains(u("Новый журнал не записан, старый файл не изменён.")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(filesIn(dir.path()), damage == Damage::Missing ? QStringList() : QStringList{u("log.mdb")});
    QCOMPARE(readFile(source), before);
}

// Three imports in turn: to an existing file without permission, onto the source itself, and with
// permission to replace. The first two must leave everything as it was, because the third relies
// on both files still being there.
void TestImport::targetExists()
{
    QTemporaryDir dir;
    const QString source = copyOf("log.mdb", dir.path());
    const QString target = dir.filePath(u("new.mdb"));
    writeFile(target, "чужой файл");
    const QByteArray before = readFile(source);

    QString error = errorOf<exchange::ExchangeError>([&] { exchange::importJet(source, target); });
    QVERIFY2(error.contains(u("уже существует")) && error.contains(u("--replace")), qPrintable(error));
    QCOMPARE(readFile(target), QByteArray("чужой файл"));

    exchange::ImportOptions replace;
    replace.replaceTarget = true;
    // Permission to replace does not extend to the source: the old log would be lost to its own
    // conversion.
    error = errorOf<exchange::ExchangeError>([&] { exchange::importJet(source, source, replace); });
    QVERIFY2(error.contains(u("один и тот же файл")), qPrintable(error));

    exchange::importJet(source, target, replace);
    QCOMPARE(Stored(target).value(u("select count(*) from log")), u("40"));
    QCOMPARE(filesIn(dir.path()), (QStringList{u("log.mdb"), u("new.mdb")}));
    QCOMPARE(readFile(source), before);
}

void TestImport::convertsInPlace()
{
    QTemporaryDir dir;
    const QString source = copyOf("log.mdb", dir.path());
    const exchange::ImportSummary s = exchange::importJetInPlace(source);
    // Kept under a name that says what it is, an Access file still by its extension.
    const QString kept = dir.filePath(u("log (Access).mdb"));
    QCOMPARE(s.backup, kept);
    // The old file must survive byte for byte under its new name, as it is the only copy of the
    // old log in this directory.
    QCOMPARE(readFile(kept), readFile(fixture("log.mdb")));
    QCOMPARE(filesIn(dir.path()), (QStringList{u("log (Access).mdb"), u("log.mdb")}));
    QVERIFY(exchange::summaryText(s).contains(u("старый файл сохранён как ") + kept));

    // The program opens the converted file as its log.
    const QString previous = QDir::currentPath();
    // The connection below is given no connection string and is to find log.mdb in the current
    // directory, so the change has to come before open().
    QDir::setCurrent(dir.path());
    data::Connection connection;
    connection.open();
    data::Query q(&connection);
    q.setSql(u("select count(*) as n from log"));
    q.open();
    QCOMPARE(q.field(u("n")).asInteger(), 40);
    connection.close();
    // The current directory belongs to the whole process, and the tests that follow run in it too.
    QDir::setCurrent(previous);
}

void TestImport::inPlaceRefusesAnExistingBackup()
{
    QTemporaryDir dir;
    const QString source = copyOf("log.mdb", dir.path());
    const QString kept = dir.filePath(u("log (Access).mdb"));
    writeFile(kept, "прошлогодняя копия");
    const QString error = errorOf<exchange::ExchangeError>([&] { exchange::importJetInPlace(source); });
    QVERIFY2(error.contains(u("log (Access).mdb уже есть")), qPrintable(error));
    // The refusal has to come before anything is moved: the source is still the old file under its
    // old name, and the earlier copy keeps its contents.
    QCOMPARE(readFile(source), readFile(fixture("log.mdb")));
    QCOMPARE(readFile(kept), QByteArray("прошлогодняя копия"));
    QCOMPARE(filesIn(dir.path()), (QStringList{u("log (Access).mdb"), u("log.mdb")}));
}

// Ways for the separate reading program to fail, or for the user to stop it, while the source file
// itself is sound.
enum class Fault { Hang, Crash, Cancel, Missing, LibraryMissing };
Q_DECLARE_METATYPE(Fault)

// A stand-in for the reading program: a shell script in `dir` with `body`.
QString readerStandIn(const QString& dir, const QByteArray& body)
{
    const QString path = dir + u("/reader.sh");
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Without the right to execute, the script could not be started as a program, and each fault
    // would look like a missing reader.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestImport::watchdog_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("reader hangs") << Fault::Hang << u("остановилось");
    QTest::newRow("reader crashes") << Fault::Crash << u("процесс чтения завершился аварийно (сигнал 6)");
    QTest::newRow("cancelled") << Fault::Cancel << u("Перенос прерван.");
    QTest::newRow("reader missing") << Fault::Missing << u("Не удалось начать чтение файла: ");
    // As the loader ends a program whose library is gone: not a word of the old file's damage.
    QTest::newRow("reader's library missing")
        << Fault::LibraryMissing
        << u("Программа чтения старых журналов не запустилась (процесс чтения завершился с кодом 127), и "
             "файл log.mdb не прочитан. Новый журнал не записан, старый файл не изменён. Переустановите "
             "программу: вместе с ней ставится и программа чтения со всеми нужными ей библиотеками.\n"
             "Сообщения системы:\n  radiolog-jetread: error while loading shared libraries: libmdb.so.3: "
             "cannot open shared object file: No such file or directory");
}

void TestImport::watchdog()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString source = copyOf("log.mdb", dir.path());
    QTemporaryDir programs;
    exchange::ImportOptions options;
    // Short, so that the hanging reader is given up after 0.3 seconds of silence and not after the
    // 600 its script sleeps.
    options.stallTimeoutMs = 300;
    // The reader's own faults: one that falls silent for good, one that crashes.
    if (fault == Fault::Hang)
        options.readerProgram = readerStandIn(programs.path(), "exec sleep 600");
    if (fault == Fault::Crash)
        options.readerProgram = readerStandIn(programs.path(), "kill -ABRT $$");
    if (fault == Fault::Missing)
        options.readerProgram = programs.filePath(u("radiolog-jetread"));
    if (fault == Fault::LibraryMissing)
        options.readerProgram =
            readerStandIn(programs.path(),
                          "echo 'radiolog-jetread: error while loading shared libraries: libmdb.so.3: cannot "
                          "open shared object file: No such file or directory' >&2; exit 127");
    // Counts the questions: the first is answered no (1 > 1 is false), the second yes. The import
    // is thus stopped after it has begun and not before.
    int asked = 0;
    if (fault == Fault::Cancel)
        options.cancelled = [&asked] { return ++asked > 1; };

    const QString error = errorOf<exchange::ExchangeError>(
        [&] { exchange::importJet(source, dir.filePath(u("new.mdb")), options); });
    QVERIFY2(error.contains(message), qPrintable(error));
    // The advice to compact and repair the old file fits only where that file may be damaged. Of
    // these faults, just the crash may bring it up.
    QVERIFY2(!error.contains(u("Сжать и восстановить")) || fault == Fault::Crash, qPrintable(error));
    if (fault != Fault::Missing)
        QVERIFY2(error.contains(u("Новый журнал не записан, старый файл не изменён.")), qPrintable(error));
    QCOMPARE(filesIn(dir.path()), QStringList{u("log.mdb")});
    QCOMPARE(readFile(source), readFile(fixture("log.mdb")));
}

// The reader is a program started anew, not a copy of this process: a copy made while another thread
// held a lock (the allocator's) waited for it for ever, and the import ended, after the watchdog's wait,
// calling a sound file damaged.
void TestImport::readsWhileAnotherThreadAllocates()
{
    QTemporaryDir dir;
    const QString source = copyOf("log.mdb", dir.path());
    // Atomic, because this thread sets it while the other one reads it.
    std::atomic<bool> stop = false;
    // Allocates and frees blocks of 65 to about 1073 bytes without pause, so that the allocator's
    // lock is often held at the moment an import starts its reader.
    std::thread busy([&stop] {
        while (!stop) {
            std::vector<std::string> v;
            for (int i = 0; i < 64; ++i)
                v.emplace_back(size_t(64 + i * 16), 'x');
        }
    });
    // Runs on every way out of the function, also when a check below returns early. A thread
    // destroyed before it is joined would end the whole program.
    const auto joined = qScopeGuard([&] {
        stop = true;
        busy.join();
    });
    exchange::ImportOptions options;
    // The same target is written 60 times, and from the second time on it exists.
    options.replaceTarget = true;
    options.stallTimeoutMs = 5000;
    const QString target = dir.filePath(u("new.mdb"));
    // Whether the lock is held at the start of a reader is a matter of chance; the repeats make it
    // likely that some of the starts meet it.
    for (int i = 0; i < 60; ++i) {
        QString error;
        try {
            exchange::importJet(source, target, options);
        } catch (const exchange::ExchangeError& e) {
            // Kept and not thrown on, so that the check can say which of the 60 imports failed.
            error = e.message();
        }
        QVERIFY2(error.isEmpty(), qPrintable(u("import %1: %2").arg(i).arg(error)));
    }
    QCOMPARE(Stored(target).value(u("select count(*) from log")), u("40"));
}

void TestImport::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    // 0 is success, 1 an import that failed, 2 a command line that was not understood.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // expected in stdout, or in stderr when the command fails
    QTest::addColumn<QStringList>("files");

    const QStringList source{u("log.mdb")};
    QTest::newRow("into a new file") << QStringList{u("import"), u("log.mdb"), u("new.mdb")} << 0
                                     << u("Журнал перенесён из log.mdb (Jet 4, Access 2000–2003) в new.mdb.")
                                     << QStringList{u("log.mdb"), u("new.mdb")};
    // The command the program's error box gives for an old-engine log.mdb, taken from its message.
    QStringList fromMessage;
    // Finds the line beginning with "logdb " and keeps the words after the program's name. The
    // test then runs the advice as the user would read it, so a change to the message that breaks
    // the command is noticed.
    for (const QString& line : data::oldEngineFileMessage(u("/home/user/log.mdb")).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(u("logdb ")))
            fromMessage = line.trimmed().split(QLatin1Char(' ')).mid(1);
    }
    // Makes sure that a command was found at all: an empty list would start logdb without
    // arguments.
    QCOMPARE(fromMessage, (QStringList{u("import"), u("log.mdb"), u("--replace")}));
    QTest::newRow("in place, as the program advises")
        << fromMessage << 0 << u("старый файл сохранён как log (Access).mdb")
        << QStringList{u("log (Access).mdb"), u("log.mdb")};
    QTest::newRow("neither target nor --replace")
        << QStringList{u("import"), u("log.mdb")} << 2
        << u("  logdb import log.mdb НОВЫЙ_ФАЙЛ [--replace]\n"
             "      записать журнал в новый файл; существующий файл заменяется только с --replace\n"
             "  logdb import log.mdb --replace\n")
        << source;
    QTest::newRow("unknown option") << QStringList{u("import"), u("log.mdb"), u("new.mdb"), u("--force")} << 2
                                    << u("неизвестный параметр «--force»") << source;
    QTest::newRow("no log tables") << QStringList{u("import"), u("other.mdb"), u("new.mdb")} << 1
                                   << u("logdb: В файле other.mdb") << source;
}

void TestImport::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    copyOf("log.mdb", dir.path());
    QProcess p;
    // The arguments name files without a directory, so the program has to start where the copies
    // are.
    p.setWorkingDirectory(dir.path());
    // The second fixture is copied only for the row that names it, and then joins the expected
    // files; sorting puts the list in the order filesIn gives.
    if (args.contains(u("other.mdb"))) {
        copyOf("other.mdb", dir.path());
        files << u("other.mdb");
        files.sort();
    }
    p.start(QStringLiteral(LOGDB_PATH), args);
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    // Results belong on stdout and errors on stderr; a message in the wrong stream fails the
    // check, though both are printed then.
    QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    QCOMPARE(filesIn(dir.path()), files);
    if (exitCode == 0)
        QVERIFY2(out.contains(u("Всего: 65 строк.")), qPrintable(out));
}

void TestImport::filterConditionsTheEngineRejects()
{
    datatest::TempLog log(false);
    exchange::importJet(fixture("log.mdb"), log.path());
    log.connection().open();
    // Conditions in the old engine's manner. Left() works in the new one as well, so that filter
    // must not be reported; the other five fail, each for a reason of its own.
    const QList<QPair<const char*, const char*>> added = {
        {"Дата", "data > #01/01/2004#"},
        {"Склейка", "qth & pr = 'Москва'"},
        {"Сейчас", "data < Now()"},
        {"Слева", "Left(qth, 3) = 'Мос'"},
        {"Год как текст", "Year(qth) = 2004"},
        {"Остаток", "freq_rx Mod 2 = 0"},
    };
    // The fixture's filters use the numbers 1 to 8, so those added here get 9 to 14.
    int npp = 8;
    for (const auto& [name, condition] : added)
        log.execute(u("insert into usl(npp, name, usl) values(:p1, :p2, :p3)"),
                    {{u("p1"), ++npp}, {u("p2"), u(name)}, {u("p3"), u(condition)}});

    // Compiling finds what SQLite cannot parse or does not know. Year(qth) is not among these,
    // since it is a valid call that fails only once it meets a text that is no date.
    QStringList compiled;
    for (const data::FilterProblem& p : data::checkFilters(log.connection(), data::FilterCheck::Compile))
        compiled << p.name;
    QCOMPARE(compiled, (QStringList{u("Дата"), u("Склейка"), u("Сейчас"), u("Остаток")}));

    // Without the Compile argument the conditions are also tried on the rows, which adds the Year
    // filter to the four found before.
    const QList<data::FilterProblem> problems = data::checkFilters(log.connection());
    QStringList names;
    for (const data::FilterProblem& p : problems)
        names << p.name;
    QCOMPARE(names, (QStringList{u("Дата"), u("Склейка"), u("Сейчас"), u("Год как текст"), u("Остаток")}));
    // The problems come in the order of the list above, with the working filter left out, so the
    // index 3 is the Year filter and 4 the one with Mod.
    QVERIFY2(problems[0].message.contains(u("'2004-12-31', а не #12/31/2004#")),
             qPrintable(problems[0].message));
    QVERIFY2(problems[1].message.contains(u("знаком ||, а не &")), qPrintable(problems[1].message));
    QVERIFY2(problems[2].message.contains(u("Неизвестная функция: Now")), qPrintable(problems[2].message));
    QVERIFY2(problems[3].message.contains(u("Функция Year: «")) &&
                 problems[3].message.contains(u("» не является датой")),
             qPrintable(problems[3].message));
    QVERIFY2(problems[4].message.contains(u("Синтаксическая ошибка")), qPrintable(problems[4].message));
    // The number 11 is the filter's npp: 8 from the fixture, and it is the third one added.
    QCOMPARE(data::describeFilterProblem(problems[2]),
             u("фильтр «Сейчас» (№ 11, условие: data < Now()) не работает: ") + problems[2].message);

    // logdb check names them too.
    log.connection().close();
    // checkLog is given the path and not the connection, so the test closes its own first.
    const QStringList check = data::checkLog(log.path());
    QVERIFY2(check.size() == 5 && check[0].startsWith(u("фильтр «Дата»")), qPrintable(check.join(u("\n"))));
}

// Supplies main() with a QCoreApplication and no GUI, which is enough for QProcess and lets the
// tests run without a display.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
