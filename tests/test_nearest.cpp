// The record nearest the receiver's frequency within the list's filter: which record, its signed
// distance, ties and the ends of the list, both seeks searching the index (never a scan), and the label
// text under the Russian locale.

#include "datatest.h"
#include "frequencydistance.h"
#include "listorder.h"
#include "nearestrecord.h"

using datatest::TempLog;
using datatest::u;

// The lookup tests fill a temporary log of their own, give data::NearestRecord its connection
// handle and a filter condition, and check what find returns for a frequency. The answer is then
// held against the list's own query, so the lookup and the list cannot drift apart on which tied
// record comes first. A separate test reads the plans of the lookup's SQL texts, because a slow
// query would still give right answers. The label tests use no log and depend only on the locale
// that initTestCase sets before the other slots run.
class TestNearest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { datatest::useRussianLocale(); }
    void nearest_data();
    void nearest();
    void emptyList();
    void plan_data();
    void plan();
    void timeLimit();
    void distanceText_data();
    void distanceText();
    void tunedText_data();
    void tunedText();
};

namespace {

// Keys 1..8 in insertion order; the two at 7100 kHz and the three at 9500 kHz tie.
void fill(TempLog& log)
{
    // nearest_data names records by their position here, so a row added or moved in the middle
    // shifts the expected keys. Within each tie the qth letters run against the keys: Б before А
    // at 7100 kHz, so a choice by qth would give key 2 instead of 1. Key 7 has no frequency and
    // must never be found.
    log.execute(u("insert into log(freq_rx, mode, qth, pr) values"
                  "(7100000, 'USB', 'Б', 'x'), (7100000, 'LSB', 'А', 'x'), (7200000, 'AM', 'В', 'y'),"
                  "(9500000, 'AM', 'Г', 'x'), (9500000, 'AM', 'А', 'x'), (9500000, 'FM', 'Д', 'x'),"
                  "(null, 'AM', 'Е', 'x'), (145500000, 'FM', 'Ж', 'y')"));
}

} // namespace

void TestNearest::nearest_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<double>("distance");
    QTest::newRow("exact: the first of the tie in list order (the lower key)")
        << "" << 7100000.0 << qint64(1) << 0.0;
    // The distance is the record's frequency minus the one asked for: 7100000 - 7100400 = -400.
    // Walking down in reverse list order would meet key 2 first, yet the tie must still give key
    // 1.
    QTest::newRow("just above a tie, from below: its first") << "" << 7100400.0 << qint64(1) << -400.0;
    QTest::newRow("nearer above") << "" << 7160000.0 << qint64(3) << 40000.0;
    // Both neighbours, 7100000 and 7200000, are 50000 Hz away, so this row fixes which side wins.
    QTest::newRow("halfway: the one below") << "" << 7150000.0 << qint64(1) << -50000.0;
    QTest::newRow("below everything") << "" << 100.0 << qint64(1) << 7099900.0;
    QTest::newRow("above everything") << "" << 500000000.0 << qint64(8) << -354500000.0;
    QTest::newRow("three tie below: the first, the lowest key") << "" << 9600000.0 << qint64(4) << -100000.0;
    // Keys 4 and 5 share 9500000 Hz but are AM, so the first of the tie that passes the filter is
    // key 6.
    QTest::newRow("within the filter") << "mode='FM'" << 7100000.0 << qint64(6) << 2400000.0;
    QTest::newRow("within the filter, from above") << "pr = 'y'" << 9500000.0 << qint64(3) << -2300000.0;
    // In SQL "and" binds tighter than "or", so a frequency bound joined on without parentheses
    // would limit only one side of this condition.
    QTest::newRow("a condition with an or stays whole")
        << "mode='LSB' or mode='FM'" << 7300000.0 << qint64(2) << -200000.0;
    // A "--" comment runs to the end of its line, so whatever the query puts after the condition
    // has to start on a new one.
    QTest::newRow("a condition ending in a comment")
        << "mode='AM' -- only AM" << 7190000.0 << qint64(3) << 10000.0;
}

void TestNearest::nearest()
{
    QFETCH(QString, condition);
    QFETCH(double, frequency);
    QFETCH(qint64, key);
    QFETCH(double, distance);
    TempLog log;
    fill(log);
    sqlite3* db = log.connection().handle();
    data::NearestRecord nearest(db, condition);
    const std::optional<data::Nearest> n = nearest.find(frequency);
    QVERIFY(n.has_value());
    QCOMPARE(n->key, key);
    QCOMPARE(n->distance, distance);
    // Exact comparison of doubles holds here because the frequencies are whole hertz, far below
    // the range where a double loses units.
    QCOMPARE(n->frequency, frequency + distance);
    // The record is the one the list shows first at that frequency.
    const QString list = data::listQueryText(QStringLiteral("freq_rx"), condition);
    data::Statement s(db, list);
    // No record has this key, so a list without the found frequency fails the comparison below.
    qint64 firstThere = -1;
    while (s.step()) {
        // SQLite reads NULL as 0.0 when asked for a double, hence the null test first.
        if (!s.isNull(1) && s.columnDouble(1) == n->frequency) {
            firstThere = s.columnInt64(0);
            break;
        }
    }
    QCOMPARE(firstThere, key);
}

void TestNearest::emptyList()
{
    TempLog log;
    fill(log);
    QVERIFY(
        !data::NearestRecord(log.connection().handle(), QStringLiteral("mode='CW'")).find(7e6).has_value());
    // Key 7 stays, so the log is not empty: a record without a frequency must not count as
    // nearest.
    log.execute(u("delete from log where freq_rx is not null"));
    QVERIFY(!data::NearestRecord(log.connection().handle(), QString()).find(7e6).has_value());
    QCOMPARE(forms::nearestDistanceText(std::nullopt), u("ближайшей нет"));
}

void TestNearest::plan_data()
{
    QTest::addColumn<QString>("condition");
    QTest::newRow("no filter") << "";
    QTest::newRow("a filter on short columns") << "mode='FM' and qth like 'Моск%'";
    QTest::newRow("a filter on a memo") << "comment like '%маяк%'";
}

void TestNearest::plan()
{
    QFETCH(QString, condition);
    TempLog log;
    fill(log);
    sqlite3* db = log.connection().handle();
    // With statistics stored, the planner knows the table has only eight rows, and the plan must
    // still be a search.
    data::exec(db, QStringLiteral("analyze"));
    const data::NearestRecord nearest(db, condition);
    for (const QString& sql : {nearest.aboveText(), nearest.belowText(), nearest.atText()}) {
        const QStringList steps = data::planOf(db, sql.toUtf8());
        // One step rules out a separate sort, which SQLite would report as a further step.
        QCOMPARE(steps.size(), 1);
        // "(freq_rx" right after the index name means that the frequency is the column the index
        // is searched by, not merely one the index contains.
        QVERIFY2(steps[0].startsWith(QStringLiteral("SEARCH log USING ")) &&
                     steps[0].contains(QStringLiteral("INDEX log_")) &&
                     steps[0].contains(QStringLiteral("(freq_rx")),
                 qPrintable(steps.join(QLatin1Char('|'))));
    }
}

void TestNearest::timeLimit()
{
    TempLog log;
    // Enough records that a seek through all of them outlasts the limit.
    log.execute(u("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                  "insert into log(freq_rx, mode) select i, 'AM' from n"));
    // No record has the mode CW, so starting from the middle, at 150000, neither direction can
    // stop early. The last argument is the limit in milliseconds, which the message repeats.
    data::NearestRecord nearest(log.connection().handle(), QStringLiteral("mode='CW' and length(mode) > 0"),
                                1);
    const QString message = testutil::errorOf<data::DbError>([&] { nearest.find(150000); });
    QCOMPARE(message, u("Ближайшая к частоте приёмника запись не найдена за 1 мс: условие фильтра пропускает "
                        "слишком мало записей, чтобы следить за приёмником быстро. Выберите другой фильтр."));
    // Without a limit the answer is that there is none.
    QVERIFY(!data::NearestRecord(log.connection().handle(), QStringLiteral("mode='CW'")).find(150000));
}

void TestNearest::distanceText_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<QString>("text");
    // Kilohertz and larger units show at most two decimals with trailing zeros dropped: 1234 Hz
    // gives 1,23 and 5000 Hz gives 5.
    QTest::newRow("below, kHz") << -1200.0 << u("ближайшая: −1,2 кГц");
    QTest::newRow("above, kHz") << 12500.0 << u("ближайшая: +12,5 кГц");
    QTest::newRow("hundredths") << -6250.0 << u("ближайшая: −6,25 кГц");
    QTest::newRow("rounded to 10 Hz") << 1234.0 << u("ближайшая: +1,23 кГц");
    QTest::newRow("whole kHz") << 5000.0 << u("ближайшая: +5 кГц");
    QTest::newRow("hertz") << -350.0 << u("ближайшая: −350 Гц");
    QTest::newRow("under a hertz") << 0.4 << u("ближайшая: 0 Гц");
    QTest::newRow("exact") << 0.0 << u("ближайшая: 0 Гц");
    QTest::newRow("MHz") << -1250000.0 << u("ближайшая: −1,25 МГц");
    QTest::newRow("hundreds of MHz, no group separator") << 354500000.0 << u("ближайшая: +354,5 МГц");
    QTest::newRow("GHz") << -1300000000.0 << u("ближайшая: −1,3 ГГц");
}

void TestNearest::distanceText()
{
    QFETCH(double, distance);
    QFETCH(QString, text);
    QCOMPARE(forms::nearestDistanceText(distance), text);
    // The minus is U+2212, not the keyboard hyphen, and a distance that rounds to 0 Hz carries no
    // sign. This checks the expected texts themselves, where the two characters are easily
    // confused.
    QVERIFY(text.contains(QChar(0x2212)) == (distance <= -0.5));
}

void TestNearest::tunedText_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("MHz") << 7150000.0 << u("AM") << u("приёмник настроен: 7,15 МГц, AM");
    // Unlike a distance, a tuned frequency is not cut to two decimals: 145512500 Hz keeps all four
    // as 145,5125.
    QTest::newRow("to the hertz") << 145512500.0 << u("FM") << u("приёмник настроен: 145,5125 МГц, FM");
    QTest::newRow("kHz") << 198000.0 << u("AM") << u("приёмник настроен: 198 кГц, AM");
    // An empty mode takes its comma with it.
    QTest::newRow("hertz, no mode") << 82.0 << QString() << u("приёмник настроен: 82 Гц");
    QTest::newRow("GHz") << 10368100000.0 << u("USB") << u("приёмник настроен: 10,3681 ГГц, USB");
}

void TestNearest::tunedText()
{
    QFETCH(double, frequency);
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QCOMPARE(forms::tunedText(frequency, mode), text);
}

QTEST_GUILESS_MAIN(TestNearest)
#include "test_nearest.moc"
