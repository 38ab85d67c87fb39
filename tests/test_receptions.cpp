// Receptions in the log: written and read by key, the newest first, removed; an old file without the
// tables reads none and is not changed by reading; an unfit report is refused; the log's check knows the
// table (its columns, receptions of records gone, reports that are no SINPO or SIO). The ADIF export of
// the list's receptions, read back by an ADIF reader of its own (adif-parser-ts under Debian's nodejs),
// gives every field; the filter narrows it as it narrows the list. Our CSV and XLSX carry the receptions
// in a column of their own and an add puts them back, once; a column that is no list of receptions refuses
// its line.

#include "adder.h"
#include "connection.h"
#include "datatest.h"
#include "exchangeerror.h"
#include "exporter.h"
#include "receptions.h"
#include "schema.h"
#include "sqlite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using datatest::TempLog;
using testutil::u;

// Each test opens a fresh TempLog, so nothing carries over between tests or data rows. The usual
// path is to add observations, attach receptions by the observation's key, then compare what the
// data functions or an exported file give back. Qt Test runs the private slots, and a slot ending
// in _data supplies the rows for the test of the same name.
class TestReceptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void writtenAndReadNewestFirst();
    void oldFileReadsNone();
    void unfitReportRefused_data();
    void unfitReportRefused();
    void checkKnowsTheTable_data();
    void checkKnowsTheTable();
    void adifReadBackGivesEveryField();
    void adifFollowsTheFilter();
    void tablesCarryTheReceptions_data();
    void tablesCarryTheReceptions();
    void unfitReceptionsRefused_data();
    void unfitReceptionsRefused();

private:
    // Builds the value in memory only; nothing reaches the log until it is passed to addReception.
    // The id, place, note, frequency and mode are left as they are by default, and a caller that
    // needs them sets them first.
    static data::Reception reception(qint64 key, const QString& utc, std::optional<double> level = {},
                                     const QString& report = {})
    {
        data::Reception r;
        r.key = key;
        r.utc = QDateTime::fromString(utc, Qt::ISODate);
        // The string carries no zone, so fromString reads it as local time. This relabels the same
        // clock reading as UTC without converting it: 10:00:00 stays 10:00:00 in whatever zone the
        // test runs. A conversion to UTC would shift it.
        r.utc.setTimeSpec(Qt::UTC);
        r.level = level;
        r.report = report;
        return r;
    }
    // The records of an ADIF file as its own reader reads them.
    static QJsonArray readAdif(const QString& path);
};

// Qt Test calls this once before the first test, so all of them run under the same locale.
void TestReceptions::initTestCase()
{
    testutil::useRussianLocale();
}

// Two records are used so that removal can be checked from both sides: what goes from record a,
// and what must stay with record b.
void TestReceptions::writtenAndReadNewestFirst()
{
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 a = log.addObservation({{u("freq_rx"), u("7100000")}});
    const qint64 b = log.addObservation({{u("freq_rx"), u("9500000")}});
    data::Reception first = reception(a, u("2026-03-01T10:00:00"), -10, u("45444"));
    first.place = u("Тверь");
    first.note = u("замирания");
    first.frequency = 7100100;
    first.mode = u("USB");
    // The id given by the log goes back into the struct, so that the value can stand for the
    // stored row in the comparisons and, for the second one, name the row to remove.
    first.id = data::addReception(db, first);
    data::Reception second = reception(a, u("2026-03-02T10:00:00"), {}, u("343"));
    second.id = data::addReception(db, second);
    data::Reception other = reception(b, u("2026-03-03T10:00:00"));
    other.id = data::addReception(db, other);

    QCOMPARE(data::receptionsOf(db, a), (QList<data::Reception>{second, first}));
    QCOMPARE(data::lastReception(db, a), std::optional(second));
    // The text leaves out the frequency and the mode, though this reception has both.
    QCOMPARE(data::receptionText(first), u("01.03.2026 10:00 UTC, -10 дБ, SINPO 45444, Тверь, замирания"));
    // Missing level, place and note are left out with their separators. The length of the report
    // picks its name: three digits are SIO, five are SINPO.
    QCOMPARE(data::receptionText(second), u("02.03.2026 10:00 UTC, SIO 343"));
    // Removal goes by the reception's own id and takes one row; deleteReceptions below goes by the
    // record's key and takes all that the record has left.
    data::removeReception(db, second.id);
    QCOMPARE(data::receptionsOf(db, a), QList<data::Reception>{first});
    data::deleteReceptions(db, a);
    QVERIFY(data::receptionsOf(db, a).isEmpty());
    QCOMPARE(data::receptionsOf(db, b), QList<data::Reception>{other});
}

// The order matters: first the reads and the writes that have nothing to change, with the schema
// compared around them, and only then a write that has to create the tables.
void TestReceptions::oldFileReadsNone()
{
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 a = log.addObservation({{u("freq_rx"), u("7100000")}});
    // The names of all schema objects in one string, so that any table or index created on the way
    // would change it.
    const QString schema = log.rows(u("select group_concat(name) from sqlite_schema"));
    const QStringList found = data::checkDatabase(db); // what the test's log has without the tables
    QVERIFY(data::receptionsOf(db, a).isEmpty());
    QVERIFY(!data::lastReception(db, a));
    QVERIFY(!data::isSkipped(db, a));
    // A record without a mark already counts as not skipped, so clearing the mark must not create
    // a table just to say so. The same goes for deleting receptions that cannot exist.
    data::setSkipped(db, a, false);
    data::deleteReceptions(db, a);
    QCOMPARE(log.rows(u("select group_concat(name) from sqlite_schema")), schema);
    QVERIFY(!data::hasReceptionTable(db));
    // The first write with something to store. Setting the mark alone makes hasReceptionTable
    // true, although no reception was added.
    data::setSkipped(db, a, true);
    QVERIFY(data::isSkipped(db, a));
    QVERIFY(data::hasReceptionTable(db));
    // The new tables must satisfy the log's check: it reports just what it did before they
    // existed.
    QCOMPARE(data::checkDatabase(db), found);
}

// The unfit rows each break one rule: 45404 and 463 have a fitting length but a digit outside 1 to
// 5, 4544 has fitting digits but the wrong length, and S9+ is three characters long but not three
// digits.
void TestReceptions::unfitReportRefused_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("taken");
    QTest::newRow("SINPO") << u("55555") << true;
    QTest::newRow("SIO") << u("111") << true;
    QTest::newRow("none") << QString() << true;
    QTest::newRow("a zero") << u("45404") << false;
    QTest::newRow("a six") << u("463") << false;
    QTest::newRow("four digits") << u("4544") << false;
    QTest::newRow("letters") << u("S9+") << false;
}

void TestReceptions::unfitReportRefused()
{
    QFETCH(QString, report);
    QFETCH(bool, taken);
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 a = log.addObservation({{u("freq_rx"), u("7100000")}});
    // Without the flag, a report wrongly accepted would skip the catch block and its comparison
    // unnoticed.
    bool thrown = false;
    try {
        data::addReception(db, reception(a, u("2026-03-01T10:00:00"), {}, report));
    } catch (const data::DbError& e) {
        thrown = true;
        QCOMPARE(e.message(),
                 u("«%1» — не оценка приёма: SINPO — пять цифр от 1 до 5, SIO — три").arg(report));
    }
    QCOMPARE(thrown, !taken);
    // A refused report must leave no row behind, not merely raise the error.
    QCOMPARE(data::receptionsOf(db, a).size(), taken ? 1 : 0);
}

// Each row is an SQL change made past the data functions, as another program could make it, and
// the one line the check must then add.
void TestReceptions::checkKnowsTheTable_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a record gone")
        << u("delete from log where k = 1")
        << u("приёмов без записи в журнале: 2, первый — записи k = 1 (запись удалена "
             "другой программой); они не видны и не выгружаются");
    // Id 2 is the second of the two receptions the test adds to a fresh table.
    QTest::newRow("a report") << u("update reception set sinpo = '99' where id = 2")
                              << u("приёмов с оценкой, которая не SINPO и не SIO: 1, первый — id = 2");
    QTest::newRow("a column") << u("alter table reception drop column note")
                              << u("в таблице reception нет столбца note");
}

void TestReceptions::checkKnowsTheTable()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 a = log.addObservation({{u("freq_rx"), u("7100000")}});
    // The SQL in the data rows names k = 1 outright, so the test stops here if the first
    // observation gets another key.
    QCOMPARE(a, qint64(1));
    data::addReception(db, reception(a, u("2026-03-01T10:00:00")));
    data::addReception(db, reception(a, u("2026-03-02T10:00:00")));
    // Taken after the receptions are added, so whatever differs later comes from the change alone.
    const QStringList found = data::checkDatabase(db); // what the test's log has of its own
    QVERIFY(!found.contains(problem));
    data::exec(db, change);
    // Exactly one new line, after the earlier ones: a second complaint about the same damage would
    // fail here too.
    QCOMPARE(data::checkDatabase(db), found + QStringList{problem});
}

// Runs the reader script under node and takes the "records" array from the JSON it prints. A
// failure only warns and gives an empty array, so callers compare the size before they index into
// the result.
QJsonArray TestReceptions::readAdif(const QString& path)
{
    const QString node = QStandardPaths::findExecutable(u("node"));
    if (node.isEmpty())
        qWarning("node is missing: install nodejs and npm (scripts/install-deps.sh)");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Node looks for the script's modules in this folder. The variable is added to a copy of the
    // system environment, so the rest of it still reaches the process.
    env.insert(u("NODE_PATH"), QStringLiteral(ADIF_READER_MODULES));
    p.setProcessEnvironment(env);
    p.start(node, {QStringLiteral(ADIF_READER_SCRIPT), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    const QJsonDocument read = QJsonDocument::fromJson(p.readAllStandardOutput());
    return read.object().value(u("records")).toArray();
}

// Whole JSON objects are compared, so a field too many fails just as a missing or wrong one does.
void TestReceptions::adifReadBackGivesEveryField()
{
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 ssb = log.addObservation({{u("freq_rx"), u("7100000")},
                                           {u("mode"), u("USB")},
                                           {u("pr"), u("Радио «Маяк»")},
                                           {u("call"), u("RA3AA\nUA3BB")},
                                           {u("qth"), u("Москва")},
                                           {u("qth_rx"), u("Тверь")},
                                           {u("sl"), u("радиовещательная")},
                                           {u("comment"), u("первая строка\r\nвторая")}});
    const qint64 split = log.addObservation(
        {{u("freq_rx"), u("145600000")}, {u("freq_tx"), u("145000000")}, {u("mode"), u("DSB")}});
    data::Reception r = reception(ssb, u("2026-03-01T21:05:09"), -12, u("45444"));
    r.place = u("Дача");
    r.note = u("замирания");
    // Differs from the record's 7100000, to show that the reception's own frequency wins: it is
    // written as 7.100500.
    r.frequency = 7100500;
    r.mode = u("USB");
    data::addReception(db, r);
    data::addReception(db, reception(ssb, u("2026-02-28T06:00:00"), {}, u("343")));
    data::addReception(db, reception(split, u("2026-03-02T00:00:00"), 3));
    const QString path = log.dir() + u("/receptions.adi");
    const exchange::WriteReport report =
        exchange::exportList(log.connection(), QString(), exchange::Format::Adif, path);
    // The count is of receptions, not of log records: two observations give three ADIF records.
    QCOMPARE(report.records, qint64(3));

    const QJsonArray records = readAdif(path);
    QCOMPARE(records.size(), 3);
    // The list's order, each record's receptions by time.
    const QJsonObject tuned{{u("swl"), u("Y")},
                            {u("qso_date"), u("20260301")},
                            {u("time_on"), u("210509")},
                            {u("freq"), u("7.100500")},
                            {u("freq_rx"), u("7.100500")},
                            {u("mode"), u("SSB")},
                            {u("submode"), u("USB")},
                            {u("call"), u("RA3AA")},
                            {u("name"), u("Радио «Маяк»")},
                            {u("qth"), u("Москва")},
                            {u("my_city"), u("Дача")},
                            {u("rst_rcvd"), u("45444")},
                            {u("app_radiolog_level"), u("-12")},
                            {u("comment"), u("замирания; SINPO 45444; RA3AA, UA3BB; радиовещательная")},
                            {u("notes"), u("первая строка\r\nвторая")}};
    // This reception has no frequency, mode or place of its own, so the record's stand in: 7100000
    // Hz becomes 7.100000 MHz, and my_city comes from qth_rx. With no level, its field is absent.
    // Only the first line of the call goes to the call field; the comment has both.
    const QJsonObject earlier{{u("swl"), u("Y")},
                              {u("qso_date"), u("20260228")},
                              {u("time_on"), u("060000")},
                              {u("freq"), u("7.100000")},
                              {u("freq_rx"), u("7.100000")},
                              {u("mode"), u("SSB")},
                              {u("submode"), u("USB")},
                              {u("call"), u("RA3AA")},
                              {u("name"), u("Радио «Маяк»")},
                              {u("qth"), u("Москва")},
                              {u("my_city"), u("Тверь")},
                              {u("rst_rcvd"), u("343")},
                              {u("comment"), u("SIO 343; RA3AA, UA3BB; радиовещательная")},
                              {u("notes"), u("первая строка\r\nвторая")}};
    // With a separate transmit frequency, freq takes that one and freq_rx the receive one. DSB
    // gives no mode field and goes to the comment instead. Midnight is still written out as
    // 000000.
    const QJsonObject apart{
        {u("swl"), u("Y")},           {u("qso_date"), u("20260302")},  {u("time_on"), u("000000")},
        {u("freq"), u("145.000000")}, {u("freq_rx"), u("145.600000")}, {u("app_radiolog_level"), u("3")},
        {u("comment"), u("DSB")}};
    // Added after the tuned one, yet first here: a record's receptions are exported oldest first,
    // the reverse of what receptionsOf gives.
    QCOMPARE(records[0].toObject(), earlier);
    QCOMPARE(records[1].toObject(), tuned);
    QCOMPARE(records[2].toObject(), apart);
}

void TestReceptions::adifFollowsTheFilter()
{
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 am = log.addObservation({{u("freq_rx"), u("6000000")}, {u("mode"), u("AM")}});
    const qint64 fm = log.addObservation({{u("freq_rx"), u("101700000")}, {u("mode"), u("WFM")}});
    // The doubled quotes are SQL escaping; the stored condition is mode like '%FM', which takes
    // WFM and leaves AM out.
    log.execute(u("insert into usl(npp, name, usl) values(1, 'FM', 'mode like ''%FM''')"));
    data::addReception(db, reception(am, u("2026-03-01T10:00:00")));
    data::addReception(db, reception(fm, u("2026-03-01T11:00:00")));
    const QString path = log.dir() + u("/fm.adi");
    QCOMPARE(exchange::exportList(log.connection(), u("FM"), exchange::Format::Adif, path).records,
             qint64(1));
    const QJsonArray records = readAdif(path);
    QCOMPARE(records.size(), 1);
    // The log's WFM is written as FM in ADIF.
    QCOMPARE(records[0].toObject().value(u("mode")).toString(), u("FM"));
    QCOMPARE(records[0].toObject().value(u("freq")).toString(), u("101.700000"));
}

void TestReceptions::tablesCarryTheReceptions_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::newRow("csv") << exchange::Format::Csv;
    QTest::newRow("xlsx") << exchange::Format::Xlsx;
}

// Exported, added into an empty log, and added again: every field back, each reception once.
void TestReceptions::tablesCarryTheReceptions()
{
    QFETCH(exchange::Format, format);
    TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 heard = log.addObservation({{u("freq_rx"), u("7100000")}, {u("pr"), u("два приёма")}});
    // A record without receptions must come through the column too and come back with an empty
    // list.
    log.addObservation({{u("freq_rx"), u("7200000")}, {u("pr"), u("без приёмов")}});
    const qint64 once = log.addObservation({{u("freq_rx"), u("9500000")}, {u("pr"), u("один")}});
    // The values are picked to strain the formats: fractions in level and frequency, and quotes, a
    // comma, a semicolon and a line break in the texts.
    data::Reception full = reception(heard, u("2026-03-01T21:05:09"), -12.5, u("45444"));
    full.place = u("Дача, \"у реки\"");
    full.note = u("замирания;\r\nпотом лучше");
    full.frequency = 7100012.5;
    full.mode = u("USB");
    data::addReception(db, full);
    // Level 0 is a value and must not come back as no level.
    data::addReception(db, reception(heard, u("2026-02-28T06:00:00"), 0, u("343")));
    data::addReception(db, reception(once, u("2026-03-02T00:00:00")));
    // Maps each record's pr to its receptions. Keys and ids are zeroed because the second log
    // numbers its own rows. The pr texts must differ from one another, or a later record would
    // replace an earlier one in the map.
    const auto byName = [](sqlite3* in) {
        QMap<QString, QList<data::Reception>> found;
        data::Statement each(in, u("select k, pr from log"));
        while (each.step()) {
            QList<data::Reception> receptions = data::receptionsOf(in, each.columnInt64(0));
            for (data::Reception& r : receptions)
                r.id = r.key = 0;
            found.insert(each.columnText(1), receptions);
        }
        return found;
    };
    const QMap<QString, QList<data::Reception>> written = byName(db);
    // Makes sure there is something to compare: two empty maps would be equal as well.
    QCOMPARE(written.value(u("два приёма")).size(), 2);

    const QString out = log.dir() + (format == exchange::Format::Csv ? u("/out.csv") : u("/out.xlsx"));
    exchange::exportList(log.connection(), {}, format, out);
    TempLog other;
    QCOMPARE(exchange::addRecords(other.connection(), out, format).added, 3);
    QCOMPARE(byName(other.connection().handle()), written);
    const exchange::AddSummary again = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(again.duplicates, 3);
    // Had the second add appended the receptions again, the first record would now have four
    // instead of two.
    QCOMPARE(byName(other.connection().handle()), written);
}

void TestReceptions::unfitReceptionsRefused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("why");
    QTest::newRow("no JSON") << u("вчера") << u("это не массив JSON");
    QTest::newRow("an object") << u(R"({"utc":"2026-03-01T10:00:00Z"})") << u("это не массив JSON");
    // Receptions are counted from 1 in the message: the first is fit, so the complaint names the
    // second.
    QTest::newRow("no time") << u(R"([{"utc":"2026-03-01T10:00:00Z"},{"level":-3}])")
                             << u("у приёма 2 нет времени utc с поясом (ГГГГ-ММ-ДДTЧЧ:ММ:ССZ)");
    // A time without a zone is refused, not taken as UTC or as local time.
    QTest::newRow("time without its zone") << u(R"([{"utc":"2026-03-01T10:00:00"}])")
                                           << u("у приёма 1 нет времени utc с поясом (ГГГГ-ММ-ДДTЧЧ:ММ:ССZ)");
    QTest::newRow("no report")
        << u(R"([{"utc":"2026-03-01T10:00:00Z","sinpo":"45464"}])")
        << u("у приёма 1 оценка «45464» — не SINPO (пять цифр от 1 до 5) и не SIO (три)");
    QTest::newRow("level as text") << u(R"([{"utc":"2026-03-01T10:00:00Z","level":"-3"}])")
                                   << u("у приёма 1 level не число");
    QTest::newRow("unknown field")
        << u(R"([{"utc":"2026-03-01T10:00:00Z","qth":"Тверь"}])")
        << u("у приёма 1 поле «qth», а приём знает utc, level, sinpo, place, note, freq, mode");
}

// A fit line comes before the unfit one, to show that one bad line keeps the whole file out.
void TestReceptions::unfitReceptionsRefused()
{
    QFETCH(QString, value);
    QFETCH(QString, why);
    TempLog log;
    const QString in = log.dir() + u("/in.csv");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QString good = u(R"([{"utc":"2026-03-01T10:00:00Z","sinpo":"45444"}])");
    // CSV quoting: the field is wrapped in quotes and the quotes inside are doubled, so {"utc"
    // becomes {""utc"". The JSON has commas and quotes of its own and would otherwise split into
    // several fields.
    const auto field = [](QString text) { return u("\"") + text.replace(u("\""), u("\"\"")) + u("\""); };
    f.write(
        (u("freq_rx,pr,receptions\r\n1000,a,") + field(good) + u("\r\n2000,b,") + field(value) + u("\r\n"))
            .toUtf8());
    // Closing flushes the text to disk before addRecords opens the file by its path.
    f.close();
    QCOMPARE(datatest::errorOf<exchange::ExchangeError>(
                 [&] { exchange::addRecords(log.connection(), in, exchange::Format::Csv); }),
             u("Файл in.csv, строка 3: приёмы receptions «") + value.left(60) + u("» не читаются: ") + why +
                 u("; пишутся массивом JSON, как [{\"utc\":\"2027-01-04T06:19:00Z\",\"level\":-12,\"sinpo\":"
                   "\"45444\",\"place\":\"Москва\"}]. Ничего не добавлено."));
    QCOMPARE(log.rows(u("select count(*) from log")), u("0"));
    // The refusal leaves no reception table behind either, although the line before had a fit
    // reception.
    QVERIFY(!data::hasReceptionTable(log.connection().handle()));
}

// Supplies main with an application object and runs the class. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestReceptions)
#include "test_receptions.moc"
