// Broadcast schedules' times and days, as EiBi writes them, against the answer to "is it on air at
// this moment?": midnight, weekdays, dates and the codes a schedule cannot answer exactly. Each case is
// asked twice: of the slot, and of the log's schedule table through the condition the list runs.

#include "logfile.h"
#include "schedule.h"
#include "scheduletable.h"
#include "sqlite.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using testutil::u;

// Runs rows of broadcast times, days and season dates through the schedule parser and checks
// whether the parsed slot is on air at a given moment. Qt Test calls initTestCase first, which
// makes one log database that the onAir rows share, and it feeds each test from the _data slot of
// the same name. onAir asks the parsed slot directly, then stores it in that database and asks
// again through the SQL condition, so the two answers must agree. The remaining tests cover times
// the parser must refuse and the one-line form, which is read and written back as text.
class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void onAir_data();
    void onAir();
    void notASchedule_data();
    void notASchedule();
    void typedLine();

private:
    // Declared before the handle because members are destroyed in reverse order: the database is
    // released first, and only then is the folder holding its file removed.
    QTemporaryDir m_dir;
    data::DbHandle m_db;
};

namespace {

// 2027-01-04 is a Monday.
QDateTime at(const char* isoUtc)
{
    // The strings carry no offset, so Qt reads them as local time. Setting the zone afterwards
    // keeps the clock reading and changes only the zone: 06:30 stays 06:30, now in UTC. Converting
    // with toUTC() instead would shift the hours on a machine that isn't on UTC.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

} // namespace

void TestSchedule::initTestCase()
{
    // A failure here stops the run before any test, so no row works on a log that was never made.
    QVERIFY(m_dir.isValid());
    m_db = testutil::makeLog(m_dir.filePath(u("log.mdb")));
}

void TestSchedule::onAir_data()
{
    // The column names and types must match the QFETCH lines in onAir(), which look the values up
    // by name.
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("onAir");

    // A null string stands for a field the schedule leaves out: without days the slot runs daily,
    // without dates all year.
    const QString none;
    // Hours: the start is in, the end is out.
    QTest::newRow("daily, inside") << u("0600-0700") << none << none << none << at("2027-01-04T06:30:00")
                                   << true;
    QTest::newRow("daily, at the start")
        << u("0600-0700") << none << none << none << at("2027-01-04T06:00:00") << true;
    QTest::newRow("daily, at the end")
        << u("0600-0700") << none << none << none << at("2027-01-04T07:00:00") << false;
    QTest::newRow("whole day") << u("0000-2400") << none << none << none << at("2027-01-04T23:59:00") << true;
    // Moscow is three hours ahead of UTC, so 09:30 there is 06:30 UTC, inside the slot. Comparing
    // the raw clock reading would give false.
    QTest::newRow("another zone's clock")
        << u("0600-0700") << none << none << none
        << QDateTime(QDate(2027, 1, 4), QTime(9, 30), QTimeZone("Europe/Moscow")) << true;

    // Past midnight: the slot belongs to the day it starts on.
    QTest::newRow("midnight, evening part")
        << u("2300-0100") << u("Mo") << none << none << at("2027-01-04T23:30:00") << true;
    QTest::newRow("midnight, morning part next day")
        << u("2300-0100") << u("Mo") << none << none << at("2027-01-05T00:30:00") << true;
    // Half past midnight on Monday belongs to the slot that began on Sunday evening, and Sunday
    // isn't listed.
    QTest::newRow("midnight, morning of the start day")
        << u("2300-0100") << u("Mo") << none << none << at("2027-01-04T00:30:00") << false;
    // The slot began on 31 December, the season's only day, so its tail on 1 January still counts
    // although that date is outside the season.
    QTest::newRow("midnight, morning after the season's last day")
        << u("2300-0100") << none << u("3112") << u("3112") << at("2028-01-01T00:30:00") << true;
    // The mirror case: this tail would belong to a slot begun on 31 December, before the season
    // opens on 1 January.
    QTest::newRow("midnight, morning of the season's first day")
        << u("2300-0100") << none << u("0101") << u("3006") << at("2027-01-01T00:30:00") << false;
    // 3 January 2027 is a Sunday; the day to test is the one before, 2 January, the month's first
    // Saturday.
    QTest::newRow("midnight, morning after a first Saturday")
        << u("2300-0100") << u("1.Sa") << none << none << at("2027-01-03T00:30:00") << true;
    QTest::newRow("ends at midnight")
        << u("2200-0000") << u("Mo") << none << none << at("2027-01-04T23:59:00") << true;

    // Days.
    QTest::newRow("Mo-Fr on Monday") << u("1600-1700") << u("Mo-Fr") << none << none
                                     << at("2027-01-04T16:10:00") << true;
    QTest::newRow("Mo-Fr on Saturday")
        << u("1600-1700") << u("Mo-Fr") << none << none << at("2027-01-09T16:10:00") << false;
    // We-Mo wraps round Sunday and leaves out only Tuesday, so a plain first <= day <= last
    // comparison would fail here.
    QTest::newRow("range over the week's end")
        << u("1600-1700") << u("We-Mo") << none << none << at("2027-01-04T16:10:00") << true;
    QTest::newRow("range over the week's end, Tuesday")
        << u("1600-1700") << u("We-Mo") << none << none << at("2027-01-05T16:10:00") << false;
    QTest::newRow("joined names") << u("1600-1700") << u("SaSu") << none << none << at("2027-01-10T16:10:00")
                                  << true;
    QTest::newRow("list of names") << u("1600-1700") << u("Tu,Th") << none << none
                                   << at("2027-01-07T16:10:00") << true;
    QTest::newRow("list of names, another day")
        << u("1600-1700") << u("Tu,Th") << none << none << at("2027-01-06T16:10:00") << false;
    QTest::newRow("digits, 1 is Monday")
        << u("1600-1700") << u("135") << none << none << at("2027-01-08T16:10:00") << true;
    // 10 January is a Sunday, matched by the 7. The spaces only hold the places of the missing
    // days.
    QTest::newRow("digits with spaces")
        << u("1600-1700") << u("123 5 7") << none << none << at("2027-01-10T16:10:00") << true;
    QTest::newRow("digits with spaces, a day not listed")
        << u("1600-1700") << u("123 5 7") << none << none << at("2027-01-07T16:10:00") << false;
    QTest::newRow("digits, a day not listed")
        << u("1600-1700") << u("135") << none << none << at("2027-01-07T16:10:00") << false;
    QTest::newRow("first Saturday") << u("1600-1700") << u("1.Sa") << none << none
                                    << at("2027-01-02T16:10:00") << true;
    QTest::newRow("second Saturday") << u("1600-1700") << u("1.Sa") << none << none
                                     << at("2027-01-09T16:10:00") << false;

    // Dates.
    QTest::newRow("season, inside") << u("1600-1700") << none << u("2503") << u("3004")
                                    << at("2027-04-01T16:10:00") << true;
    QTest::newRow("season, after") << u("1600-1700") << none << u("2503") << u("3004")
                                   << at("2027-05-01T16:10:00") << false;
    // The start, 25 October, falls later in the year than the stop, 29 March, so the season wraps:
    // January is in, July is out.
    QTest::newRow("season over the new year")
        << u("1600-1700") << none << u("2510") << u("2903") << at("2027-01-04T16:10:00") << true;
    QTest::newRow("season over the new year, summer")
        << u("1600-1700") << none << u("2510") << u("2903") << at("2027-07-04T16:10:00") << false;
    QTest::newRow("stop's year suffix")
        << u("1600-1700") << none << u("0101") << u("3101[0127]") << at("2027-01-04T16:10:00") << true;
    // A start of 1 October with no stop still holds on 4 January, about three months on, but no
    // longer on 4 September, eleven months on, as the next row shows.
    QTest::newRow("start alone, months later")
        << u("1600-1700") << none << u("0110") << none << at("2027-01-04T16:10:00") << true;
    QTest::newRow("start alone, before it")
        << u("1600-1700") << none << u("0110") << none << at("2027-09-04T16:10:00") << false;
    QTest::newRow("one date") << u("1600-1700") << u("9Apr") << none << none << at("2027-04-09T16:10:00")
                              << true;
    QTest::newRow("one date, the day after")
        << u("1600-1700") << u("9Apr") << none << none << at("2027-04-10T16:10:00") << false;
    // Roman numerals name whole months, the last one included: 30 November is in, 1 December is
    // out.
    QTest::newRow("months") << u("1600-1700") << u("VI-XI") << none << none << at("2027-11-30T16:10:00")
                            << true;
    QTest::newRow("months, outside") << u("1600-1700") << u("VI-XI") << none << none
                                     << at("2027-12-01T16:10:00") << false;
    QTest::newRow("29 February counts as the 28th")
        << u("1600-1700") << none << u("2802") << u("2802") << at("2028-02-29T16:10:00") << true;

    // Codes a schedule cannot answer exactly count on every day, within their hours.
    QTest::newRow("irregular, in its hours")
        << u("1600-1700") << u("irr") << none << none << at("2027-01-04T16:10:00") << true;
    QTest::newRow("irregular, outside its hours")
        << u("1600-1700") << u("irr") << none << none << at("2027-01-04T17:10:00") << false;
    QTest::newRow("Ramadan, in its hours")
        << u("1600-1700") << u("Ram") << none << none << at("2027-01-04T16:10:00") << true;
}

void TestSchedule::onAir()
{
    QFETCH(QString, time);
    QFETCH(QString, days);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QDateTime, moment);
    QFETCH(bool, onAir);
    const auto s = data::parseSchedule(time, days, start, stop);
    // QVERIFY leaves the function on failure, so the slot is dereferenced below only when parsing
    // succeeded.
    QVERIFY(s);
    QCOMPARE(s->onAir(moment), onAir);

    // The same slot as a record's row, asked as the list asks.
    data::exec(m_db.get(),
               u("DELETE FROM log; DELETE FROM schedule; INSERT INTO log (k, freq_rx) VALUES (7, 1)"));
    // The key must be that of the log row just inserted, since the query below counts log records.
    // Both tables were emptied first, so no slot of an earlier row can match.
    data::writeSlots(m_db.get(), 7, {data::Slot{*s, {}, {}, {}, -1}});
    data::Statement count(m_db.get(), u("SELECT count(*) FROM log WHERE ") + data::onAirCondition(moment));
    // A count yields a row even when nothing matches, so step() must succeed for off-air moments
    // too.
    QVERIFY(count.step());
    QCOMPARE(count.columnInt64(0), onAir ? 1 : 0);
}

void TestSchedule::notASchedule_data()
{
    QTest::addColumn<QString>("time");
    QTest::newRow("empty") << QString();
    QTest::newRow("one time") << u("0600");
    QTest::newRow("minutes past 59") << u("0660-0700");
    QTest::newRow("hours past 24") << u("2500-0100");
    // 2400 is accepted as an end, as in 0000-2400, but not as a start.
    QTest::newRow("starts at 24") << u("2400-0100");
    QTest::newRow("letters") << u("06h0-0700");
}

void TestSchedule::notASchedule()
{
    QFETCH(QString, time);
    QVERIFY(!data::parseSchedule(time));
}

void TestSchedule::typedLine()
{
    // What the editor's line shows is what it reads back.
    const auto s = data::parseScheduleLine(u("  0600-0700   Mo-Fr "));
    QVERIFY(s);
    QCOMPARE(s->text(), u("0600-0700 Mo-Fr"));
    QVERIFY(s->onAir(at("2027-01-08T06:59:00")));
    // 9 January is a Saturday and 06:30 is within the hours, so only the day can make this false.
    QVERIFY(!s->onAir(at("2027-01-09T06:30:00")));
    // The end must stay 2400 and not be turned into 0000 on the way through.
    QCOMPARE(data::parseScheduleLine(u("2300-2400"))->text(), u("2300-2400"));
    QVERIFY(!data::parseScheduleLine(u("Mo-Fr 0600-0700")));
}

QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
