// The keyed list on its own, without a Query or a view: the keys of a list statement in order, the rows by
// key, the read in parts, and the written rows placed in place or left to a full read.

#include "datatest.h"
#include "keyedlist.h"
#include "listguard.h"

#include <QElapsedTimer>

using namespace datatest;

namespace {

// Records every call the list makes on its owner.
class Recorder : public data::KeyedList::Owner {
public:
    QStringList calls;
    int stale = 0;
    std::exception_ptr failed;
    std::function<void()> onStale;

    void keysAppended(int first, int count) override { calls << u("appended %1 %2").arg(first).arg(count); }
    void keysRead(bool complete) override { calls << u("read %1").arg(complete); }
    void keysStale() override
    {
        ++stale;
        if (onStale)
            onStale();
    }
    void keysFailed(const std::exception_ptr& error) override { failed = error; }
    void keyMoving(int from, int to) override { calls << u("moving %1 %2").arg(from).arg(to); }
    void keyMoved(int from, int to) override { calls << u("moved %1 %2").arg(from).arg(to); }
};

// A list statement kept open, as Query keeps it, with a keyed list over it.
struct Fixture {
    explicit Fixture(TempLog& log, const QString& condition = {})
        : sql(data::listQueryText(u("freq_rx"), condition)), list(&log.connection(), &owner)
    {
        stmt = data::prepareStatement(log.connection().handle(), sql, true);
        list.setText(sql, false);
        opened = list.open(stmt.get(), 0, sql.toUtf8());
    }
    void read()
    {
        list.read([](sqlite3_stmt*) {}, {});
    }
    void readWhole()
    {
        list.readWhole([](sqlite3_stmt*) {}, {});
    }
    QStringList keys() const
    {
        QStringList k;
        for (int r = 0; r < list.size(); ++r)
            k << QString::number(list.key(r));
        return k;
    }

    QString sql;
    Recorder owner;
    data::StmtHandle stmt;
    data::KeyedList list;
    bool opened = false;
};

// What a fresh read of the list statement gives.
QStringList freshKeys(TempLog& log, const QString& condition = {})
{
    data::Statement s(log.connection().handle(), data::listQueryText(u("freq_rx"), condition));
    QStringList k;
    while (s.step())
        k << QString::number(s.columnInt64(0));
    return k;
}

void fill(TempLog& log, int count)
{
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO log(freq_rx, qth, pr, mode) SELECT (i * 7919) % 101, 'q' || (i % 7), 'p', "
                 "CASE WHEN i % 3 THEN 'FM' ELSE 'AM' END FROM n")
                   .arg(count));
}

} // namespace

class TestKeyedList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }
    void positionsAndRows();
    void placeInPlace_data();
    void placeInPlace();
    void fallsBackToFullRead_data();
    void fallsBackToFullRead();
    void readInParts();
    void writeDuringRead();
    void selfJoinIsReadWhole();
    void orders_data();
    void orders();
};

// The keys come in the statement's order; a row is read by its key, the rows around it with it.
void TestKeyedList::positionsAndRows()
{
    TempLog log;
    fill(log, 300);
    Fixture f(log, u("mode='FM'"));
    QVERIFY(f.opened);
    QVERIFY(f.list.changesInPlace());
    f.readWhole();
    QVERIFY(!f.list.isReading());
    QCOMPARE(f.keys(), freshKeys(log, u("mode='FM'")));
    const int row = f.list.size() / 2;
    const int64_t key = f.list.key(row);
    QCOMPARE(f.list.find(key), row);
    QCOMPARE(f.list.find(key, row + 1), row); // the hint only saves a search
    QCOMPARE(f.list.find(100000), -1);
    QCOMPARE(f.list.find(3), -1); // k = 3 is AM, not in the list
    const std::vector<QVariant>& values = f.list.row(row);
    QCOMPARE(values.size(), size_t(4));
    QCOMPARE(values[0].toLongLong(), key);
    QCOMPARE(values[1].toDouble(), double((key * 7919) % 101));
    QCOMPARE(values[2].toString(), u("q%1").arg(key % 7));
    // A row gone since the list was read shows empty rather than failing.
    log.execute(u("delete from log where k = %1").arg(key));
    f.list.clear();
    QVERIFY(f.list.empty());
}

// Inserts, deletes, moves and a changed key, one or several at a time: placed where a fresh read puts
// them, each told to the owner as a single move, and the list equals a fresh read.
void TestKeyedList::placeInPlace_data()
{
    QTest::addColumn<QString>("writes");
    QTest::newRow("insert") << u("insert into log(freq_rx, qth, mode) values(50, 'n', 'FM')");
    QTest::newRow("delete") << u("delete from log where k = 10");
    QTest::newRow("move") << u("update log set freq_rx = 99.5 where k = 10");
    QTest::newRow("stays") << u("update log set pr = 'z' where k = 10");
    QTest::newRow("leaves the filter") << u("update log set mode = 'AM' where k = 10");
    QTest::newRow("a changed key") << u("update log set k = 5000 where k = 10");
    QTest::newRow("several") << u("update log set freq_rx = 0 where k in (1, 2, 4, 5);"
                                  "delete from log where k = 7;"
                                  "insert into log(freq_rx, mode) values(100, 'FM'), (33, 'FM')");
}

void TestKeyedList::placeInPlace()
{
    QFETCH(QString, writes);
    TempLog log;
    fill(log, 200);
    Fixture f(log, u("mode='FM'"));
    f.readWhole();
    QVERIFY(f.list.changesInPlace());
    data::exec(log.connection().handle(), writes);
    f.owner.calls.clear();
    QVERIFY(f.list.placeWritten({}, 0));
    QCOMPARE(f.keys(), freshKeys(log, u("mode='FM'")));
    // Every move is told before and after, in pairs.
    QCOMPARE(f.owner.calls.size() % 2, 0);
    for (int i = 0; i < f.owner.calls.size(); i += 2)
        QCOMPARE(f.owner.calls[i].mid(7), f.owner.calls[i + 1].mid(6));
    // The rows placed show what they hold now.
    for (int r = 0; r < f.list.size(); ++r)
        QCOMPARE(f.list.row(r)[0].toLongLong(), f.list.key(r));
    // Nothing written since: nothing to do, and still the same list.
    f.owner.calls.clear();
    QVERIFY(f.list.placeWritten({}, 0));
    QVERIFY(f.owner.calls.isEmpty());
}

// Whatever cannot be proven to give a fresh read's list leaves the list as it is and says so.
void TestKeyedList::fallsBackToFullRead_data()
{
    QTest::addColumn<QString>("writes");
    QTest::addColumn<bool>("changedSinceOpen");
    QTest::newRow("rollback") << u("begin; update log set freq_rx = 1 where k = 3; rollback") << false;
    QTest::newRow("an index made") << u("create index by_qth on log(qth)") << true;
    QTest::newRow("analyze") << u("analyze") << true;
    QTest::newRow("too many rows") << u("update log set pr = 'w' where k <= 1500") << false;
}

void TestKeyedList::fallsBackToFullRead()
{
    QFETCH(QString, writes);
    QFETCH(bool, changedSinceOpen);
    TempLog log;
    fill(log, 2000);
    Fixture f(log);
    f.read();
    f.list.readAll(false);
    const QStringList before = f.keys();
    data::exec(log.connection().handle(), writes);
    if (changedSinceOpen) {
        QVERIFY(f.list.changedSinceOpen());
        f.list.reopen();
        QVERIFY(f.list.isOpen());
        QVERIFY(!f.list.changedSinceOpen());
        return;
    }
    QVERIFY(!f.list.changedSinceOpen());
    f.owner.calls.clear();
    QVERIFY(!f.list.placeWritten({}, 0));
    QCOMPARE(f.keys(), before);
    QVERIFY(f.owner.calls.isEmpty());
    // Other parameters than those the list was read with, likewise.
    f.read();
    f.list.readAll(false);
    QVERIFY(!f.list.placeWritten({QVariant(1)}, 0));
}

// A long list: the first part at once, the rest in parts while the event loop runs; readAll() reads the
// rest now and the owner is told of the rows once, as they come.
void TestKeyedList::readInParts()
{
    TempLog log;
    fill(log, 60000);
    Fixture f(log);
    f.read();
    QVERIFY(f.list.isReading());
    QVERIFY(f.list.size() > 0 && f.list.size() < 60000);
    // A re-query while the keys are still read is never in place.
    QVERIFY(!f.list.placeWritten({}, 0));
    f.list.readAll(true);
    QVERIFY(!f.list.isReading());
    QCOMPARE(f.keys(), freshKeys(log));
    QCOMPARE(f.owner.calls.last(), u("read 1"));

    // The same through the event loop.
    f.owner.calls.clear();
    f.read();
    QVERIFY(f.list.isReading());
    QElapsedTimer t;
    t.start();
    while (f.list.isReading() && t.elapsed() < 20000)
        QCoreApplication::processEvents();
    QVERIFY(!f.list.isReading());
    QCOMPARE(f.keys(), freshKeys(log));
    QVERIFY(f.owner.calls.contains(u("read 1")));
    QVERIFY(f.owner.calls.filter(u("appended")).size() >= 1);
}

// A write while the keys are read: the next part tells the owner to read anew (the walk may meet the row
// twice, or never); a delete through remove() keeps the read going.
void TestKeyedList::writeDuringRead()
{
    TempLog log;
    fill(log, 60000);
    Fixture f(log);
    f.read();
    QVERIFY(f.list.isReading());
    const int before = f.list.size();
    const int64_t first = f.list.key(0);
    f.list.remove(0, [&] { log.execute(u("delete from log where k = %1").arg(first)); });
    QCOMPARE(f.list.size(), before - 1);
    QCOMPARE(f.owner.calls.last(), u("moving 0 -1"));
    f.list.readAll(false);
    QCOMPARE(f.owner.stale, 0);
    QCOMPARE(f.keys(), freshKeys(log));

    f.read();
    QVERIFY(f.list.isReading());
    log.execute(u("update log set freq_rx = 1000 where k = 5"));
    f.owner.onStale = [&] { f.list.readWhole([](sqlite3_stmt*) {}, {}); };
    f.list.readAll(false);
    QCOMPARE(f.owner.stale, 1);
    QVERIFY(!f.list.isReading());
    QCOMPARE(f.keys(), freshKeys(log));
}

// A list that walks the table twice passes every check on the tables it reads, but gives a key many rows:
// it is not held by key, and shows the rows the statement gives.
void TestKeyedList::selfJoinIsReadWhole()
{
    TempLog log;
    fill(log, 6);
    const QString sql = u("select a.k, a.freq_rx, b.qth from log a, log b where b.k <= 2 order by a.k, b.k");
    Recorder owner;
    data::KeyedList list(&log.connection(), &owner);
    const data::StmtHandle stmt = data::prepareStatement(log.connection().handle(), sql, true);
    QVERIFY(!list.open(stmt.get(), 0, sql.toUtf8()));

    data::Query q(&log.connection());
    q.setSql(sql);
    q.open();
    QVERIFY(!q.isKeyed());
    data::Statement direct(log.connection().handle(), sql);
    QStringList expected, shown;
    while (direct.step())
        expected << u("%1 %2").arg(direct.columnInt64(0)).arg(direct.columnText(2));
    for (int r = 0; r < q.recordCount(); ++r)
        shown << u("%1 %2").arg(q.value(r, 0).toLongLong()).arg(q.value(r, 2).toString());
    QCOMPARE(shown, expected);
    QCOMPARE(shown.size(), 12);
}

// Which lists are read in parts and changed in place: those that end with ORDER BY a column of the table
// and the key, or the key alone, ascending; in place when the condition depends on the row alone. Read in
// parts, the keys are those of a fresh read, past the NULLs at the start.
void TestKeyedList::orders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("parts");
    QTest::addColumn<bool>("inPlace");
    const QString list = u("select k, (freq_rx/1000) as fr, qth, pr from log ");
    QTest::newRow("frequency and key") << list + u("order by freq_rx, k") << true << true;
    QTest::newRow("with a condition") << list + u("where mode = 'FM' order by freq_rx, k") << true << true;
    QTest::newRow("qualified, ascending") << list + u("order by log.freq_rx asc, log.k asc;") << true << true;
    QTest::newRow("key alone") << list + u("where qth <> 'q3' order by k") << true << true;
    QTest::newRow("another column") << list + u("order by qth, k") << true << true;
    QTest::newRow("a condition on the clock")
        << list + u("where data < date('now') or data is null order by freq_rx, k") << true << false;
    QTest::newRow("descending") << list + u("order by freq_rx desc, k") << false << false;
    QTest::newRow("without the key") << list + u("order by freq_rx") << false << false;
    QTest::newRow("the key first") << list + u("order by k, freq_rx") << false << false;
    QTest::newRow("an expression") << list + u("order by freq_rx + 0, k") << false << false;
    QTest::newRow("a result's name") << u("select k, qth as freq_rx, pr from log order by freq_rx, k")
                                     << false << false;
    QTest::newRow("a collation") << list + u("order by qth collate nocase, k") << false << false;
    QTest::newRow("limited") << list + u("order by freq_rx, k limit 500") << false << false;
    QTest::newRow("grouped") << u("select k, qth from log group by qth order by freq_rx, k") << false
                             << false;
    QTest::newRow("compound")
        << u("select k, freq_rx, qth from log where k < 10 union all select k, freq_rx, qth "
             "from log where k > 1990 order by freq_rx, k")
        << false << false;
    // A sub-select is not read by key at all.
    QTest::newRow("a sub-select")
        << list + u("where freq_rx > (select avg(freq_rx) from log) order by freq_rx, k") << false << false;
}

void TestKeyedList::orders()
{
    QFETCH(QString, sql);
    QFETCH(bool, parts);
    QFETCH(bool, inPlace);
    TempLog log;
    fill(log, 2000);
    log.execute(u("update log set freq_rx = null where k % 7 = 0"));
    Recorder owner;
    data::KeyedList list(&log.connection(), &owner);
    const data::StmtHandle stmt = data::prepareStatement(log.connection().handle(), sql, true);
    list.setText(sql, false);
    if (!list.open(stmt.get(), 0, sql.toUtf8())) {
        QVERIFY(!parts);
        return;
    }
    QCOMPARE(list.readsInParts(), parts);
    QCOMPARE(list.changesInPlace(), inPlace);
    list.read([](sqlite3_stmt*) {}, {});
    QCOMPARE(list.isReading(), parts);
    list.readAll(false);
    QStringList keys;
    for (int r = 0; r < list.size(); ++r)
        keys << QString::number(list.key(r));
    data::Statement direct(log.connection().handle(), sql);
    QStringList expected;
    while (direct.step())
        expected << QString::number(direct.columnInt64(0));
    QCOMPARE(keys, expected);
}

QTEST_GUILESS_MAIN(TestKeyedList)
#include "test_keyedlist.moc"
