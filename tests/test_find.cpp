// The find line's engine: which record of the list comes next for a typed text, in the list's own order,
// from the cursor on, wrapping at the end; the text taken literally, letter case ignored as the filters'
// LIKE ignores it; the frequency as the grid shows it.

#include "datatest.h"
#include "recordfind.h"

#include <QThread>
#include <memory>

using namespace datatest;
using data::RecordFinder;
using From = RecordFinder::From;

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }

    void matches_data();
    void matches();
    void goesOnInTheListsOrder_data();
    void goesOnInTheListsOrder();
    void fromTheCursor();
    void conditionOfTheList();
    void aJobOnAConnectionOfItsOwn();
    void aJobStopsInsideItsStatement();
    void longText_data();
    void longText();
};

namespace {

// A few observations with every shown column, and texts in the columns the list does not show.
void fill(TempLog& log)
{
    log.addObservation({{u("freq_rx"), u("7100000")},
                        {u("qth"), u("Москва")},
                        {u("pr"), u("МЧС России")},
                        {u("mode"), u("AM")},
                        {u("call"), u("Маяк")}});
    log.addObservation({{u("freq_rx"), u("145500000")},
                        {u("qth"), u("Кронштадт")},
                        {u("pr"), u("катер «Ладога»")},
                        {u("comment"), u("Москва-река")}});
    log.addObservation(
        {{u("freq_rx"), u("153000")}, {u("qth"), u("Ryazan")}, {u("pr"), u("50% [test]_*?#\\ ok")}});
    log.addObservation({{u("freq_rx"), u("7150500.5")}, {u("qth"), u("Тверь")}, {u("pr"), u("Radio 100")}});
    log.addObservation({{u("freq_rx"), u("-2000000")}, {u("qth"), u("Отрицательная")}});
}

} // namespace

void TestFind::matches_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("key"); // 0: not found

    const QString mhz = u("МГц");
    QTest::newRow("Cyrillic, other case") << mhz << u("мОСКВ") << qint64(1);
    QTest::newRow("Cyrillic upper case typed") << mhz << u("ЛАДОГА") << qint64(2);
    QTest::newRow("Latin, other case") << mhz << u("ryAZ") << qint64(3);
    QTest::newRow("the owner") << mhz << u("мчс") << qint64(1);
    QTest::newRow("inside a word") << mhz << u("онштад") << qint64(2);
    QTest::newRow("percent is literal") << mhz << u("50%") << qint64(3);
    QTest::newRow("percent alone is no wildcard") << mhz << u("%") << qint64(3);
    QTest::newRow("underscore is literal") << mhz << u("]_") << qint64(3);
    QTest::newRow("underscore is no wildcard") << mhz << u("ч_") << qint64(0);
    QTest::newRow("old wildcards are literal") << mhz << u("*?#") << qint64(3);
    QTest::newRow("star is no wildcard") << mhz << u("М*а") << qint64(0);
    QTest::newRow("question mark is no wildcard") << mhz << u("Тв?рь") << qint64(0);
    QTest::newRow("hash is no digit") << mhz << u("Radio #") << qint64(0);
    QTest::newRow("a set is literal") << mhz << u("[test]") << qint64(3);
    QTest::newRow("a set is no set") << mhz << u("[a-z]") << qint64(0);
    QTest::newRow("backslash") << mhz << u("#\\ ok") << qint64(3);
    QTest::newRow("closing bracket") << mhz << u("t]_") << qint64(3);
    QTest::newRow("question mark alone") << mhz << u("?") << qint64(3);
    QTest::newRow("Latin, mixed case, beside digits") << mhz << u("rADIO 1") << qint64(4);
    QTest::newRow("Latin among Cyrillic owners") << mhz << u("OK") << qint64(3);
    QTest::newRow("not in a shown column") << mhz << u("Маяк") << qint64(0);
    QTest::newRow("a comment is not shown") << mhz << u("река") << qint64(0);
    QTest::newRow("nothing like it") << mhz << u("Владивосток") << qint64(0);
    QTest::newRow("empty finds nothing") << mhz << QString() << qint64(0);
    // The frequency as the grid writes it for the unit, with the locale's decimal comma.
    QTest::newRow("MHz with a comma") << mhz << u("7,1") << qint64(1);
    QTest::newRow("MHz, more digits") << mhz << u("7,1505005") << qint64(4);
    QTest::newRow("MHz, digits of a whole number") << mhz << u("145,5") << qint64(2);
    QTest::newRow("MHz, a point typed") << mhz << u("145.5") << qint64(2);
    QTest::newRow("MHz, no exponent") << mhz << u("0,153") << qint64(3);
    QTest::newRow("MHz, negative") << mhz << u("-2") << qint64(5);
    QTest::newRow("kHz") << u("КГц") << u("7150,5005") << qint64(4);
    QTest::newRow("Hz, whole") << u("Гц") << u("7150500,5") << qint64(4);
    QTest::newRow("Hz, a frequency is not found in MHz digits") << u("Гц") << u("7,1") << qint64(0);
    QTest::newRow("metres") << u("метры") << u("42,25") << qint64(1);
}

void TestFind::matches()
{
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QFETCH(qint64, key);
    TempLog log;
    fill(log);
    const RecordFinder finder(log.connection(), data::displayUnit(unit).expression, {});
    const RecordFinder::Found found = finder.find(text, std::nullopt, From::Current);
    QCOMPARE(found.key.value_or(0), key);
    QVERIFY(!found.wrapped);
    // The same on a connection of the job's own, with the program's LIKE.
    const std::atomic<bool> runOn{false};
    const std::optional<RecordFinder::Found> apart = finder.job(text, std::nullopt, From::Current)(runOn);
    QVERIFY(apart);
    QCOMPARE(apart->key.value_or(0), key);
    QVERIFY(!apart->wrapped);
}

// Going on from every record in turn visits the records in the order the list shows them, each once,
// and wraps at the end; NULLs and equal frequencies included.
void TestFind::goesOnInTheListsOrder_data()
{
    QTest::addColumn<QString>("condition");
    QTest::newRow("no filter") << QString();
    QTest::newRow("a filter") << u("qth is null or qth <> 'skip'");
    QTest::newRow("a filter ending in a comment") << u("pr like '%x%' -- the x records");
    QTest::newRow("a filter on the mode, another index") << u("mode = 'FM'");
}

void TestFind::goesOnInTheListsOrder()
{
    QFETCH(QString, condition);
    TempLog log;
    // Inserted out of order; ties on the frequency, on the place, and NULLs in every ordered column.
    // Inserted out of order; ties on the frequency, on the place, on all three shown columns (then the
    // index walked for a filter on the mode puts them by the service, against the key), and NULLs in every
    // ordered column. freq_rx, qth, pr, mode, sl:
    const QList<QStringList> rows = {
        {u("145000000"), u("b"), u("x1"), u("FM"), u("b")},
        {u("145000000"), u("a"), u("x2"), u("FM"), QString()},
        {QString(), u("z"), u("x3"), u("FM"), QString()},
        {u("7000000"), QString(), u("x4"), u("FM"), QString()},
        {u("145000000"), u("A"), u("X5"), u("FM"), QString()},
        {u("7000000"), u("m"), u("x6"), u("FM"), QString()},
        {QString(), QString(), u("x7"), u("FM"), QString()},
        {u("7000000"), QString(), u("x8"), u("FM"), QString()},
        {u("145000000"), u("b"), u("x1"), u("FM"), u("a")},
        {u("1"), u("skip"), u("x0"), u("AM"), QString()},
        {u("7000000"), u("m"), QString(), u("FM"), QString()},
        {u("145000000"), u("b"), u("x1"), u("fm"), QString()},
    };
    const QStringList names = {u("freq_rx"), u("qth"), u("pr"), u("mode"), u("sl")};
    for (const QStringList& r : rows) {
        QVariantMap columns;
        for (qsizetype c = 0; c < names.size(); ++c) {
            if (!r[c].isNull())
                columns.insert(names[c], r[c]);
        }
        columns.insert(u("comment"), u("-"));
        log.addObservation(columns);
    }
    const data::DisplayUnit unit = data::displayUnit(u("МГц"));
    data::Query list(&log.connection());
    list.setSql(data::listQueryText(unit.expression, condition));
    list.open();
    QList<qint64> order;
    for (list.first(); !list.eof(); list.next())
        order << list.field(QStringLiteral("k")).asInteger();
    // Of the shown texts, only the owner's "x" is in the found rows; the row without owner is not found.
    QList<qint64> expected;
    for (const qint64 k : order) {
        const QStringList& r = rows[qsizetype(k - 1)];
        if (r[2].contains(u("x"), Qt::CaseInsensitive))
            expected << k;
    }
    QVERIFY(expected.size() >= 9);

    const RecordFinder finder(log.connection(), unit.expression, condition);
    for (qsizetype i = 0; i < order.size(); ++i) {
        // From each record of the list, the next one found is the next one of `expected` after it.
        const qsizetype at = expected.indexOf(order[i]);
        const RecordFinder::Found next = finder.find(u("X"), order[i], From::AfterCurrent);
        qsizetype want = -1;
        for (qsizetype j = i + 1; j < order.size() && want < 0; ++j)
            if (expected.contains(order[j]))
                want = expected.indexOf(order[j]);
        const bool wraps = want < 0;
        if (wraps)
            want = 0;
        QVERIFY2(next.key == expected[want], qPrintable(QStringLiteral("after %1").arg(order[i])));
        QCOMPARE(next.wrapped, wraps);
        // From the record itself: that record when it has the text.
        const RecordFinder::Found here = finder.find(u("x"), order[i], From::Current);
        if (at >= 0) {
            QCOMPARE(here.key, order[i]);
            QVERIFY(!here.wrapped);
        } else {
            QCOMPARE(here.key, next.key);
        }
    }
}

void TestFind::fromTheCursor()
{
    TempLog log;
    fill(log);
    const RecordFinder finder(log.connection(), data::displayUnit(u("МГц")).expression, {});
    // The only record with the text: found at it, and again (wrapping) when going on from it.
    RecordFinder::Found f = finder.find(u("Тверь"), 4, From::Current);
    QCOMPARE(f.key, std::optional<qint64>(4));
    QVERIFY(!f.wrapped);
    f = finder.find(u("Тверь"), 4, From::AfterCurrent);
    QCOMPARE(f.key, std::optional<qint64>(4));
    QVERIFY(f.wrapped);
    // "Москва" is in record 1 (at 7,1 МГц) only; from 145,5 МГц it is found by wrapping.
    f = finder.find(u("москва"), 2, From::Current);
    QCOMPARE(f.key, std::optional<qint64>(1));
    QVERIFY(f.wrapped);
    // Nothing: no key, no wrap.
    f = finder.find(u("Омск"), 2, From::AfterCurrent);
    QVERIFY(!f.key);
    QVERIFY(!f.wrapped);
    // A cursor on a record deleted meanwhile: from the list's start.
    log.execute(u("delete from log where k=4"));
    f = finder.find(u("Ryazan"), 4, From::AfterCurrent);
    QCOMPARE(f.key, std::optional<qint64>(3));
    QVERIFY(!f.wrapped);
}

void TestFind::conditionOfTheList()
{
    TempLog log;
    fill(log);
    const QString mhz = data::displayUnit(u("МГц")).expression;
    // Only records the filter lets through are found.
    const RecordFinder amOnly(log.connection(), mhz, u("mode='am'"));
    QCOMPARE(amOnly.find(u("о"), std::nullopt, From::Current).key, std::optional<qint64>(1));
    QCOMPARE(amOnly.find(u("о"), 1, From::AfterCurrent).key, std::optional<qint64>(1));
    QVERIFY(!amOnly.find(u("Кронштадт"), 1, From::Current).key);
    // A condition the engine refuses is said as the engine says it.
    const RecordFinder broken(log.connection(), mhz, u("nosuchcolumn = 1"));
    QVERIFY(errorOf([&] { broken.find(u("a"), std::nullopt, From::Current); }).contains(u("nosuchcolumn")));
}

// The job for another thread: what it is given is taken when it is made, it sees what was committed, it
// gives nothing once asked to stop, and a closed log is said when it is made.
void TestFind::aJobOnAConnectionOfItsOwn()
{
    TempLog log;
    fill(log);
    const RecordFinder finder(log.connection(), data::displayUnit(u("МГц")).expression, u("qth <> 'Тверь'"));
    const std::atomic<bool> runOn{false};
    // From record 2 on, going on: Москва (1) only by wrapping.
    const RecordFinder::Job job = finder.job(u("москва"), 2, From::AfterCurrent);
    std::optional<RecordFinder::Found> f = job(runOn);
    QVERIFY(f);
    QCOMPARE(f->key, std::optional<qint64>(1));
    QVERIFY(f->wrapped);
    // A record written since is seen, on the list's condition.
    const qint64 added = log.addObservation({{u("freq_rx"), u("150000000")}, {u("qth"), u("Москва")}});
    log.addObservation({{u("freq_rx"), u("160000000")}, {u("qth"), u("Тверь")}, {u("pr"), u("москва")}});
    f = job(runOn);
    QVERIFY(f);
    QCOMPARE(f->key, std::optional<qint64>(added));
    QVERIFY(!f->wrapped);
    // Asked to stop: nothing.
    const std::atomic<bool> stop{true};
    QVERIFY(!job(stop));
    // The log closed: said at once, as the window's find would say it.
    log.connection().close();
    QVERIFY(errorOf([&] {
                finder.job(u("москва"), 2, From::AfterCurrent);
            }).contains(u("файл журнала не открыт")));
}

// A job asked to stop while the engine is inside its statement (one that would never end, with no time limit)
// gives up there.
void TestFind::aJobStopsInsideItsStatement()
{
    TempLog log;
    fill(log);
    log.connection().setStatementTimeLimit(0);
    log.connection().setBusyTimeout(0);
    const QString endless =
        u("(with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c) > 0");
    const RecordFinder finder(log.connection(), data::displayUnit(u("МГц")).expression, endless);
    std::atomic<bool> stop{false};
    std::optional<std::optional<RecordFinder::Found>> result;
    std::unique_ptr<QThread> thread(
        QThread::create([job = finder.job(u("москва"), std::nullopt, From::Current), &stop, &result] {
            result = job(stop);
        }));
    thread->start();
    // The statement under way holds the file's read lock, which keeps a writer out.
    const auto reading = [&] {
        sqlite3* db = log.connection().handle();
        if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return true;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    QTRY_VERIFY(reading());
    stop = true;
    QTRY_VERIFY(thread->isFinished());
    QVERIFY(result);
    QVERIFY(!*result);
}

void TestFind::longText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("key");             // 0: not found
    const QString place = u("Д").repeated(1500); // 3,000 bytes
    QTest::newRow("found") << place.left(700) << qint64(2);
    QTest::newRow("found whole") << place << qint64(2);
    QTest::newRow("found nowhere") << u("Ж").repeated(700) << qint64(0);
}

// A text longer than a filter's LIKE may be (1,000 bytes) is looked for as any other: it is the user's own
// text taken literally, not a pattern of a condition.
void TestFind::longText()
{
    QFETCH(QString, text);
    QFETCH(qint64, key);
    TempLog log;
    log.addObservation({{u("freq_rx"), u("7100000")}, {u("qth"), u("Москва")}});
    log.addObservation({{u("freq_rx"), u("7200000")}, {u("qth"), u("Д").repeated(1500)}});
    const RecordFinder finder(log.connection(), data::displayUnit(u("МГц")).expression, {});
    QCOMPARE(finder.find(text, std::nullopt, From::Current).key.value_or(0), key);
}

QTEST_GUILESS_MAIN(TestFind)
#include "test_find.moc"
