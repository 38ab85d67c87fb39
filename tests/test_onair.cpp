// Records' times on air kept in the log: the schedule table's rows written and read back, what the file
// check says of it, an old file upgraded, and the real EiBi schedule added with every slot kept and its
// answer to "what is on air now" at three moments read off the file by hand.

#include "adder.h"
#include "datatest.h"
#include "exchangeerror.h"
#include "exporter.h"
#include "logcheck.h"
#include "schedule.h"
#include "scheduletable.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

using datatest::u;

// Slots pass between text, data::Slot values and rows of the schedule table, and these tests check
// each passage, mostly by going there and back. The small cases build slots by hand; the large
// ones import the EiBi fixture and compare the log with the same file read independently by
// eibiLines. What is on air is likewise worked out twice, by the SQL condition and by the slot's
// own onAir, and the two must agree. The tests each make their own temporary log, so they share
// only the locale and the read-only fixture.
class TestOnAir : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void slotsKeptAndGone();
    void editorLine_data();
    void editorLine();
    void checkAndUpgrade();
    void eibiKeepsEverySlot();
    void eibiOnAir_data();
    void eibiOnAir();
    void eibiSiteAndDatesAreNoDuplicates();
    void eibiAgainGivesOldRecordsTheirTimes();
    void tablesCarryTheTimes_data();
    void tablesCarryTheTimes();
    void tableTimesAsTheEditorShowsThem();
    void tableTimeThatIsNone();
};

namespace {

const char* const kEibi = PEER_FIXTURES "/eibi_PebbleSDR_eibi.csv";

// Text without an offset is parsed as local time. setTimeZone then keeps the clock digits and
// changes only the zone, so "20:40" means 20:40 UTC on a machine in any time zone; a conversion to
// UTC would shift it.
QDateTime at(const char* isoUtc)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// The data lines of the file, split into their eleven fields.
QList<QStringList> eibiLines()
{
    QFile f(QString::fromUtf8(kEibi));
    // A file that cannot be opened gives an empty list rather than a failure, so a caller has to
    // make sure that it got lines.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> lines;
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (qsizetype i = 1; i < raw.size(); ++i) {
        // Latin-1 maps each byte to one character, so decoding cannot fail; trimming also takes
        // off the carriage return.
        const QString line = QString::fromLatin1(raw[i]).trimmed();
        if (line.isEmpty())
            continue;
        // The tests use the fields by position: 0 kHz, 1 hours, 2 days, 3 country, 4 station, 5
        // language, 6 target, 7 site, 8 persistence, 9 and 10 first and last date.
        QStringList fields = line.split(QLatin1Char(';'));
        for (QString& s : fields)
            s = s.trimmed();
        lines << fields.mid(0, 11);
    }
    return lines;
}

// The query must give a single number: text that is not one would be read as 0.
qint64 count(datatest::TempLog& log, const QString& sql)
{
    return log.rows(sql).toLongLong();
}

} // namespace

void TestOnAir::initTestCase()
{
    datatest::useRussianLocale();
}

void TestOnAir::slotsKeptAndGone()
{
    datatest::TempLog log;
    const qint64 k = log.addObservation({{u("freq_rx"), 9450000}, {u("pr"), u("China Radio Int.")}});
    const qint64 other = log.addObservation({{u("freq_rx"), 9450000}, {u("pr"), u("другая")}});
    // This slot fills every field and runs past midnight, while the next one leaves language,
    // target and site empty with a persistence of -1, so both extremes go through the table. The
    // dates are day and month: 2503 is 25 March.
    data::Slot evening{*data::parseSchedule(u("2300-0100"), u("Mo-Fr"), u("2503"), u("2810")), u("R,E"),
                       u("EEu"), u("/ARS"), 3};
    data::Slot morning{*data::parseSchedule(u("0600-0700"), u("irr")), {}, {}, {}, -1};
    sqlite3* db = log.connection().handle();
    // Written with the later start first, so that reading them back in order of start shows
    // sorting and not the order of insertion.
    data::writeSlots(db, k, {evening, morning});
    // The second record on the same frequency shows that replacing and deleting slots touch only
    // the key they are given.
    data::writeSlots(db, other, {morning});
    // By start, every field as written.
    QCOMPARE(data::readSlots(db, k), (QList<data::Slot>{morning, evening}));
    QCOMPARE(data::slotsText(data::readSlots(db, k)), u("0600-0700 irr; 2300-0100 Mo-Fr"));
    // Written again: replaced, not added to.
    data::writeSlots(db, k, {evening});
    QCOMPARE(data::readSlots(db, k), QList<data::Slot>{evening});
    data::deleteSlots(db, k);
    QVERIFY(data::readSlots(db, k).isEmpty());
    QCOMPARE(data::readSlots(db, other), QList<data::Slot>{morning});
}

void TestOnAir::editorLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one slot") << u("0600-0700 Mo-Fr") << true << u("0600-0700 Mo-Fr");
    // The shown line is normalised: slots come in order of start and the doubled space is gone.
    QTest::newRow("two, out of order")
        << u("1800-1900;  0600-0700 Sa,Su") << true << u("0600-0700 Sa,Su; 1800-1900");
    // A blank line is a valid answer meaning no times, unlike a line that cannot be read, which
    // gives no value at all.
    QTest::newRow("empty") << u("  ") << true << QString();
    // One bad part refuses the whole line, so the good 0600-0700 is not kept on its own.
    QTest::newRow("a part that is no time") << u("0600-0700; вечером") << false << QString();
    QTest::newRow("hours past the day") << u("2500-2600") << false << QString();
}

void TestOnAir::editorLine()
{
    QFETCH(QString, line);
    QFETCH(bool, read);
    QFETCH(QString, shown);
    const auto times = data::parseSlotsText(line);
    QCOMPARE(times.has_value(), read);
    // There is a list to dereference only if the line was read.
    if (read)
        QCOMPARE(data::slotsText(*times), shown);
}

void TestOnAir::checkAndUpgrade()
{
    datatest::TempLog log;
    sqlite3* db = log.connection().handle();
    // A file of the release before: no schedule table. It is sound, and upgrading it adds the table alone.
    data::exec(db, u("DROP TABLE schedule; INSERT INTO vars VALUES ('freq_in', 'кГц')"));
    // Dropping a table drops its indexes too, so this snapshot holds nothing of the schedule and
    // can be compared with the upgraded schema minus its schedule objects.
    const QString before = log.rows(u("select name, sql from sqlite_schema order by name"));
    // The check and the upgrade take the file's path, so the test's own connection is closed
    // around them.
    log.connection().close();
    QCOMPARE(data::checkLog(log.path()), QStringList());
    QVERIFY(data::upgradeLog(log.path()));
    // The second call returns false because nothing is left to upgrade, so repeating the upgrade
    // does no harm.
    QVERIFY(!data::upgradeLog(log.path()));
    log.connection().open();
    // The earlier handle belonged to the connection that was closed, so it has to be fetched
    // again.
    db = log.connection().handle();
    QCOMPARE(log.rows(u("select name, sql from sqlite_schema where name not like 'schedule%' order by name")),
             before);
    QCOMPARE(log.rows(u("select group_concat(name) from (select name from sqlite_schema where name like "
                        "'schedule%' order by name)")),
             u("schedule,schedule_key,schedule_time"));

    // Rows of a deleted record and an hour past the day are said.
    const qint64 k = log.addObservation({{u("freq_rx"), 1000}});
    data::writeSlots(db, k, {data::Slot{*data::parseSchedule(u("0600-0700")), {}, {}, {}, -1}});
    // The log holds only record k, so k + 5 stands for a deleted one.
    data::writeSlots(db, k + 5, {data::Slot{*data::parseSchedule(u("0600-0700")), {}, {}, {}, -1}});
    // Minutes count from midnight and a day has 1440, so 1500 would be 25:00. Only the row of k is
    // changed, which keeps the two faults in separate rows, each counted once.
    data::exec(db, u("UPDATE schedule SET start_min = 1500 WHERE k = ") + QString::number(k));
    log.connection().close();
    QCOMPARE(
        data::checkLog(log.path()),
        (QStringList{u("в таблице schedule строк со временем или днями вне своих границ: 1; такие строки "
                       "никогда не в эфире"),
                     u("в таблице schedule строк удалённых записей: 1 (их k нет в log); они ничего не "
                       "показывают, а удалить их можно командой sqlite3 «DELETE FROM schedule WHERE k NOT "
                       "IN (SELECT k FROM log)»")}));
    log.connection().open();
    // The bad rows from the previous step are still in the table, but with an index gone the
    // expected report is the line about indexes alone. That line names both indexes although only
    // one is missing.
    data::exec(log.connection().handle(), u("DROP INDEX schedule_time"));
    log.connection().close();
    QCOMPARE(data::checkLog(log.path()),
             QStringList{u("у таблицы schedule нет индексов schedule_key и schedule_time: «В эфире сейчас» и "
                           "панель «Что на этой частоте» читают её целиком; обновите файл командой «logdb "
                           "upgrade ФАЙЛ»")});
    log.connection().open();
    // A view in its place would take no row written to it: such a file is only read.
    data::exec(log.connection().handle(),
               u("DROP TABLE schedule; CREATE VIEW schedule AS SELECT k FROM log"));
    QCOMPARE(data::foreignSchemaObjects(log.connection().handle()),
             QStringList{u("schedule в нём — представление (view), а не обычная таблица")});
}

// Every line of the file is a record with its slot, each field of the slot as the line has it.
void TestOnAir::eibiKeepsEverySlot()
{
    const QList<QStringList> lines = eibiLines();
    // Without this an unreadable fixture would give two empty lists, and the comparisons further
    // down would pass with nothing compared.
    QVERIFY(lines.size() > 10000);
    static const QRegularExpression time(u("^\\d{4}-\\d{4}$"));
    QStringList expected;
    for (const QStringList& f : lines) {
        QVERIFY2(time.match(f[1]).hasMatch(), qPrintable(f.join(u";")));
        // The end of the day as 2400, as EiBi writes it.
        QString hours = f[1];
        // left(5) keeps the start and the hyphen, so "2200-0000" becomes "2200-2400".
        if (hours.endsWith(u("-0000")))
            hours = hours.left(5) + u("2400");
        // The two dates are left out here and checked at the end for one station, as days of the
        // year: 25 March is 31 + 28 + 25 = 84.
        expected << QStringList{f[0], hours, f[2], f[3], f[4], f[5], f[6], f[7], f[8]}.join(u("|"));
    }
    // The query below sets no order, so both sides are sorted as text. Repeated lines stay
    // repeated, so a lost or doubled one still shows.
    expected.sort();

    datatest::TempLog log;
    const exchange::AddSummary s =
        exchange::addRecords(log.connection(), QString::fromUtf8(kEibi), exchange::Format::Eibi);
    // As many records as lines means that no line of the real schedule was taken for a duplicate
    // of another.
    QCOMPARE(s.added, qint64(lines.size()));
    QCOMPARE(count(log, u("select count(*) from schedule")), qint64(lines.size()));
    // As many distinct keys as rows means that each slot belongs to a record of its own.
    QCOMPARE(count(log, u("select count(distinct k) from schedule")), qint64(lines.size()));

    data::Query q(&log.connection());
    q.setSql(u("select log.freq_rx, s.start_min, s.end_min, s.days_text, log.qth, log.pr, s.lang, s.target, "
               "s.site, s.persistence from log join schedule s using (k)"));
    q.open();
    QStringList stored;
    // Turns minutes from midnight into four digits: 1245 gives 2045, and 1440 gives 2400, which
    // matches the rewritten end of day above.
    const auto hhmm = [](qint64 m) {
        return QStringLiteral("%1%2")
            .arg(m / 60, 2, 10, QLatin1Char('0'))
            .arg(m % 60, 2, 10, QLatin1Char('0'));
    };
    for (; !q.eof(); q.next()) {
        // The log keeps hertz and the file kilohertz. The "g" format drops trailing zeros, so
        // 1467000 gives "1467" as in the file, and twelve digits leave room for fractions of a
        // kilohertz.
        const QString kHz = QString::number(q.field(0).value().toDouble() / 1000, 'g', 12);
        // The country is the part of qth before the first comma; a qth without one is taken whole.
        const QString country = q.field(4).asString().section(u(", "), 0, 0);
        stored << QStringList{kHz,
                              hhmm(q.field(1).asInteger()) + u("-") + hhmm(q.field(2).asInteger()),
                              q.field(3).asString(),
                              country,
                              q.field(5).asString(),
                              q.field(6).asString(),
                              q.field(7).asString(),
                              q.field(8).asString(),
                              q.field(9).asString()}
                      .join(u("|"));
    }
    stored.sort();
    // Equal sizes are required first, so the loop cannot index past the shorter list.
    QCOMPARE(stored.size(), expected.size());
    for (qsizetype i = 0; i < stored.size(); ++i)
        QCOMPARE(stored[i], expected[i]);

    // Dates as the lines chosen by hand give them: 25 March to 9 May, 7 September to 28 October.
    QCOMPARE(
        log.rows(u("select group_concat(d, ' ') from (select distinct from_day || '-' || to_day as d from "
                   "schedule join log using (k) where freq_rx = 7375000 and pr = 'Voice of Croatia' order "
                   "by from_day)")),
        u("84-129 250-301"));
}

void TestOnAir::eibiOnAir_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QStringList>("onAir");

    // On 171, 1467, 2750 and 7375 kHz, read off the file's lines: kHz;time;days;target.
    QTest::newRow("Thursday evening in winter")
        << at("2027-01-07T20:40:00")
        << QStringList{u("171;1945-2100;;NAf"), u("1467;2030-2045;Th;NAf"), u("2750;0000-2400;irr;WNA"),
                       u("7375;1700-2100;;EGY")};
    // The date lies inside the station's season of 25 March to 9 May, and 02:20 inside its
    // 0215-0230 slots. The irregular slot on 2750 kHz is expected at this moment as at the others.
    QTest::newRow("Saturday night in spring, Croatia's first season")
        << at("2026-04-04T02:20:00")
        << QStringList{u("171;0200-0500;;Cau"), u("171;0200-0520;;NAf"), u("2750;0000-2400;irr;WNA"),
                       u("7375;0215-0230;;ENA"), u("7375;0215-0230;;SAm")};
    // The slots of 9 May, the season's last day, run on past midnight.
    QTest::newRow("past midnight after the season's last day")
        << at("2026-05-10T00:30:00")
        << QStringList{u("171;0000-0100;;NAf"), u("2750;0000-2400;irr;WNA"), u("7375;2245-0200;;SAm"),
                       u("7375;2300-0200;;ENA")};
}

void TestOnAir::eibiOnAir()
{
    QFETCH(QDateTime, moment);
    QFETCH(QStringList, onAir);
    datatest::TempLog log;
    exchange::addRecords(log.connection(), QString::fromUtf8(kEibi), exchange::Format::Eibi);
    // The condition is SQL text about a record of the log, so it fits both the joined query here
    // and the plain count at the end.
    const QString condition = data::onAirCondition(moment);
    data::Query q(&log.connection());
    // The import gives each record one slot, so the join yields one row per record. Start and end
    // are turned back into clock digits, 1185 into 1945, and coalesce is needed because joining
    // text to a NULL days_text would make the whole row NULL.
    q.setSql(
        u("select cast(freq_rx / 1000 as integer) || ';' || printf('%02d%02d-%02d%02d', start_min / 60, "
          "start_min % 60, end_min / 60, end_min % 60) || ';' || coalesce(days_text, '') || ';' || target "
          "from log join schedule using (k) where freq_rx in (171000, 1467000, 2750000, 7375000) and ") +
        condition + u(" order by 1"));
    q.open();
    QStringList found;
    for (; !q.eof(); q.next())
        found << q.field(0).asString();
    // The query orders by text, so the expected rows are sorted the same way: "1467" comes before
    // "171" because 4 is less than 7.
    onAir.sort();
    QCOMPARE(found, onAir);

    // The whole file: the list's condition and each line's own slot agree.
    qint64 byLines = 0;
    for (const QStringList& f : eibiLines()) {
        // This count never touches the log: each line is parsed afresh and asked in C++, which
        // makes it an independent check of the SQL condition.
        const auto slot = data::parseSchedule(f[1], f[2], f[9], f[10]);
        QVERIFY(slot);
        byLines += slot->onAir(moment) ? 1 : 0;
    }
    // Guards against both counts agreeing only because nothing was found on air.
    QVERIFY(byLines > 100);
    QCOMPARE(count(log, u("select count(*) from log where ") + condition), byLines);
}

void TestOnAir::eibiSiteAndDatesAreNoDuplicates()
{
    datatest::TempLog log;
    const QString in = log.dir() + u("/sked-A26.csv");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The second line differs from the first only in its dates, the third only in its site, and
    // the fourth repeats the first exactly, so three are added and one is a duplicate.
    f.write("kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:"
            "60;\r\n"
            "7375;0200-0215;;HRV;Voice of Croatia;E;ENA;/D-w;6;2503;0905\r\n"
            "7375;0200-0215;;HRV;Voice of Croatia;E;ENA;/D-w;6;0709;2810\r\n"
            "7375;0200-0215;;HRV;Voice of Croatia;E;ENA;/D;6;2503;0905\r\n"
            "7375;0200-0215;;HRV;Voice of Croatia;E;ENA;/D-w;6;2503;0905\r\n");
    f.close();
    exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Eibi);
    QCOMPARE(s.added, 3);
    QCOMPARE(s.duplicates, 1);
    // Added again into the log that holds them: nothing new.
    s = exchange::addRecords(log.connection(), in, exchange::Format::Eibi);
    QCOMPARE(s.added, 0);
    // All four lines are now duplicates, including the one that already was.
    QCOMPARE(s.duplicates, 4);
    // Adding the lines again must not give the existing records a second copy of their slots.
    QCOMPARE(count(log, u("select count(*) from schedule")), 3);
}

// A log that took the schedule before its times were kept: adding it again adds nothing and gives each of
// its records the times of its line.
void TestOnAir::eibiAgainGivesOldRecordsTheirTimes()
{
    datatest::TempLog log;
    const qint64 lines = eibiLines().size();
    exchange::addRecords(log.connection(), QString::fromUtf8(kEibi), exchange::Format::Eibi);
    // The left join keeps a record in the text even if it has no slot, so every key is compared
    // and a lost time shows as an empty value.
    const QString before =
        log.rows(u("select k, coalesce(group_concat(start_min || '-' || end_min || '/' || "
                   "from_day || '-' || to_day || '/' || site, ' '), '') from log left join "
                   "schedule using (k) group by k order by k"));
    // Leaves the records as they are and takes away only their times, which is the state of the
    // older log.
    log.execute(u("delete from schedule"));
    const exchange::AddSummary s =
        exchange::addRecords(log.connection(), QString::fromUtf8(kEibi), exchange::Format::Eibi);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, lines);
    QCOMPARE(count(log, u("select count(*) from schedule")), lines);
    // The count alone would also pass with times given to the wrong records; comparing them key by
    // key rules that out.
    QCOMPARE(log.rows(u(
                 "select k, coalesce(group_concat(start_min || '-' || end_min || '/' || from_day || '-' || "
                 "to_day || '/' || site, ' '), '') from log left join schedule using (k) group by k order by "
                 "k")),
             before);
}

void TestOnAir::tablesCarryTheTimes_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::newRow("csv") << exchange::Format::Csv;
    QTest::newRow("xlsx") << exchange::Format::Xlsx;
}

// Written as the editor's line, read back into the schedule table of another log.
void TestOnAir::tablesCarryTheTimes()
{
    QFETCH(exchange::Format, format);
    datatest::TempLog log;
    sqlite3* db = log.connection().handle();
    const qint64 two = log.addObservation({{u("freq_rx"), 9450000}, {u("pr"), u("два")}});
    log.addObservation({{u("freq_rx"), 9460000}, {u("pr"), u("без времени")}});
    const qint64 one = log.addObservation({{u("freq_rx"), 9470000}, {u("pr"), u("один")}});
    // Given out of order, so the exported column must show the slots sorted by start.
    data::writeSlots(db, two, *data::parseSlotsText(u("1800-1900; 0600-0700 Sa,Su")));
    data::writeSlots(db, one, *data::parseSlotsText(u("2300-0100 1.Sa")));
    const QString out = log.dir() + (format == exchange::Format::Csv ? u("/out.csv") : u("/out.xlsx"));
    exchange::exportList(log.connection(), {}, format, out);
    // Only CSV is plain text that can be compared as a whole; a workbook is checked by reading it
    // back below.
    if (format == exchange::Format::Csv) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The times holding a comma in "Sa,Su" are quoted, the ones without a comma are not, and a
        // record without times leaves its field empty.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 u("freq_rx,freq_tx,data,qth_rx,mode,qth,sl,pr,type,call,comment,none,on_air,receptions\r\n"
                   "9450000,,,,,,,два,,,,,\"0600-0700 Sa,Su; 1800-1900\",\r\n"
                   "9460000,,,,,,,без времени,,,,,,\r\n"
                   "9470000,,,,,,,один,,,,,2300-0100 1.Sa,\r\n"));
    }

    // The receiving log is a new file, so times found in it can have come only from the exported
    // table.
    const QString otherPath = log.dir() + u("/other.mdb");
    testutil::makeLog(otherPath);
    data::Connection other;
    other.setConnectionString(data::connectionStringFor(otherPath));
    other.open();
    const exchange::AddSummary s = exchange::addRecords(other, out, format);
    QCOMPARE(s.added, 3);
    QStringList back;
    data::Query q(&other);
    // The frequencies rise in the order the records were made, so this ordering fixes the order of
    // the expected lines.
    q.setSql(u("select k, pr from log order by freq_rx"));
    q.open();
    for (; !q.eof(); q.next())
        back << q.field(1).asString() + u(": ") +
                    data::slotsText(data::readSlots(other.handle(), q.field(0).asInteger()));
    QCOMPARE(back, (QStringList{u("два: 0600-0700 Sa,Su; 1800-1900"), u("без времени: "),
                                u("один: 2300-0100 1.Sa")}));
    other.close();
}

// The column the tables write is the editor's line, for every slot of the real EiBi schedule.
void TestOnAir::tableTimesAsTheEditorShowsThem()
{
    datatest::TempLog log;
    exchange::addRecords(log.connection(), QString::fromUtf8(kEibi), exchange::Format::Eibi);
    sqlite3* db = log.connection().handle();
    // The column's text is produced by SQL while slotsText builds it in C++, so a change to the
    // format in one must be made in the other.
    data::Statement each(db, u("select k, ") + data::onAirColumn(db) + u(" from log"));
    qint64 compared = 0;
    while (each.step()) {
        QCOMPARE(each.columnText(1), data::slotsText(data::readSlots(db, each.columnInt64(0))));
        ++compared;
    }
    // An empty query would skip the loop and its comparisons, so the number of records compared is
    // checked too.
    QCOMPARE(compared, qint64(eibiLines().size()));
}

void TestOnAir::tableTimeThatIsNone()
{
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("freq_rx,pr,on_air\r\n1000,a,0600-0700\r\n2000,b,\xd1\x83\xd1\x82\xd1\x80\xd0\xbe\r\n");
    // Closing writes out the buffered text before the import opens the file.
    f.close();
    QCOMPARE(datatest::errorOf<exchange::ExchangeError>(
                 [&] { exchange::addRecords(log.connection(), in, exchange::Format::Csv); }),
             u("Файл in.csv, строка 3: время в эфире on_air «утро» не читается: пишется как 0600-0700 Mo-Fr, "
               "несколько — через «;». Ничего не добавлено."));
    // The good row before the bad one must not stay either: the import adds the whole file or
    // nothing.
    QCOMPARE(count(log, u("select count(*) from log")), 0);
}

QTEST_GUILESS_MAIN(TestOnAir)
#include "test_onair.moc"
