// A list re-queried after writes: whether it changes single rows in place or reads itself anew, it must
// be the list a fresh read gives, row by row, with the cursor on the same row.

#include "datagrid.h"
#include "datasource.h"
#include "datatest.h"
#include "listorder.h"
#include "querymodel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace datatest;

namespace {

// The program's own list statement.
QString listSql(const QString& condition)
{
    return data::listQueryText(u("freq_rx/1000000"), condition);
}

QStringList rowsOf(const data::Query& q)
{
    return testutil::queryRows(q, testutil::Cells::NamedNull);
}

using testutil::modelRows;

// Few distinct values, so that many rows tie on the frequency and on the columns after it in the indexes
// (compared without regard to case).
QString someFrequency(QRandomGenerator& g)
{
    static const char* const f[] = {"100000000", "145000000", "145000000.5", "200000000", "7100000", "NULL"};
    return u(f[g.bounded(6)]);
}
QString someText(QRandomGenerator& g)
{
    static const char* const t[] = {"'a'", "'A'", "'b'", "'Б'", "'б'", "NULL", "'a '"};
    return u(t[g.bounded(7)]);
}
QString someMode(QRandomGenerator& g)
{
    static const char* const m[] = {"'FM'", "'fm'", "'AM'", "NULL"};
    return u(m[g.bounded(4)]);
}

// A key of any row of the log, chosen by `g` (the engine's random() would not replay a seed).
qint64 anyKey(TempLog& log, QRandomGenerator& g)
{
    const int count = log.rows(u("select count(*) from log")).toInt();
    return log.rows(u("select k from log order by k limit 1 offset %1").arg(count ? g.bounded(count) : 0))
        .toLongLong();
}

// How many rows `rows` says there are when `widget` is first painted (-1 until then).
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<int()> rows) : m_rows(std::move(rows))
    {
        widget->installEventFilter(this);
    }
    int rows = -1;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && rows < 0)
            rows = m_rows();
        return false;
    }

private:
    std::function<int()> m_rows;
};

// Runs statements on the log from another process, as another program would.
void writeFromAnotherProcess(const QString& path, const QByteArray& sql)
{
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

class TestListChange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }
    void randomWrites_data();
    void randomWrites();
    void writesWhileReading_data();
    void writesWhileReading();
    void fallBack_data();
    void fallBack();
    void readInParts();
    void firstScreenfulFirst();
    void anotherProgramWritesWhileRead();
    void anotherProgramsCommitBeforeRowsAreRead();
    void rowsReadWhileAnotherProgramWrites();
    void directed_data();
    void directed();
    void endWhileReading_data();
    void endWhileReading();
    void stableFunctions_data();
    void stableFunctions();
    void tiesByKey_data();
    void tiesByKey();
};

// The seeds of the random runs: RADIOLOG_LIST_SEED runs that one alone (a failure says its seed);
// RADIOLOG_LIST_STEPS sets how many steps each takes.
void seedRows(std::initializer_list<quint32> seeds)
{
    QTest::addColumn<quint32>("seed");
    const QByteArray chosen = qgetenv("RADIOLOG_LIST_SEED");
    if (!chosen.isEmpty()) {
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(QString::fromLatin1(chosen))))
            << chosen.toUInt();
        return;
    }
    for (quint32 seed : seeds)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

int steps(int byDefault)
{
    const int n = qEnvironmentVariableIntValue("RADIOLOG_LIST_STEPS");
    return n > 0 ? n : byDefault;
}

void TestListChange::randomWrites_data()
{
    seedRows({1u, 2u, 3u, 4u});
}

// Random inserts, updates and deletes of rows inside and outside the filter, at both ends of the list,
// through the list itself, through another statement and through another connection, with filter
// switches between them; transactions and savepoints rolled back, keys changed, indexes made and dropped
// here and by another connection, ANALYZE, and writes that fail half-way.
void TestListChange::randomWrites()
{
    QFETCH(quint32, seed);
    QRandomGenerator g(seed);
    TempLog log;
    sqlite3* other = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(log.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    const data::DbHandle otherHandle(other);
    // Durable commits would only make the run wait for the disk.
    data::exec(log.connection().handle(), u("PRAGMA synchronous=OFF"));
    data::exec(other, u("PRAGMA synchronous=OFF"));

    const auto insert = [&](sqlite3* db) {
        const QString sql = u("insert into log(freq_rx, qth, pr, mode) values(%1, %2, %3, %4)")
                                .arg(someFrequency(g), someText(g), someText(g), someMode(g));
        if (db)
            data::exec(db, sql);
        else
            log.execute(sql);
    };
    for (int i = 0; i < 40; ++i)
        insert(nullptr);

    const QStringList conditions = {QString(), u("mode='FM'"), u("freq_rx between 100000000 and 150000000"),
                                    u("qth like 'a%'"), u("k > 10 and pr is not null")};
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &data::Query::rowsChanged);

    QString condition;
    const auto switchFilter = [&] {
        condition = conditions[g.bounded(int(conditions.size()))];
        list.setSql(listSql(condition));
        list.open();
    };
    switchFilter();

    // A key of the log: of a row in the list (often its first or last), or of any row.
    const auto someKey = [&]() -> qint64 {
        const int n = list.recordCount();
        switch (n ? g.bounded(4) : 3) {
        case 0:
            return list.value(0, 0).toLongLong();
        case 1:
            return list.value(n - 1, 0).toLongLong();
        case 2:
            return list.value(g.bounded(n), 0).toLongLong();
        default:
            return anyKey(log, g);
        }
    };

    // Writes that may fail (a date the table refuses) half-way through their rows.
    const auto failing = [&](sqlite3* db) {
        const qint64 key = someKey();
        try {
            data::exec(db,
                       u("update log set freq_rx = %1, data = case when k = %2 then 'no date' else data end "
                         "where k between %3 and %4")
                           .arg(someFrequency(g))
                           .arg(key)
                           .arg(key - g.bounded(4))
                           .arg(key + g.bounded(4)));
        } catch (const data::DbError&) {
        }
    };
    const auto someWrites = [&] {
        for (int n = 1 + g.bounded(3); n > 0; --n) {
            switch (g.bounded(4)) {
            case 0:
                insert(nullptr);
                break;
            case 1:
                log.execute(u("update log set freq_rx=%1 where k=%2").arg(someFrequency(g)).arg(someKey()));
                break;
            case 2:
                log.execute(u("delete from log where k=%1").arg(someKey()));
                break;
            default:
                failing(log.connection().handle());
            }
        }
    };
    const auto sometimesRequery = [&] {
        if (g.bounded(2))
            list.requery();
    };
    static const char* const indexes[] = {
        "create index if not exists log_extra on log(freq_rx, pr desc, qth)",
        "drop index if exists log_extra", "drop index if exists log_list",
        "create index if not exists log_list on log (freq_rx, qth, pr)"};

    sqlite3* own = log.connection().handle();
    int inPlace = 0;
    int plainWrites = 0; // re-queries after this connection's own writes, nothing rolled back or re-made
    for (int step = 0, last = steps(300); step < last; ++step) {
        const int what = g.bounded(17);
        bool ownWrite = true;
        switch (what) {
        case 10: // a transaction rolled back, a re-query inside it or not
            data::exec(own, u("begin"));
            someWrites();
            sometimesRequery();
            data::exec(own, u("rollback"));
            break;
        case 11: // a savepoint rolled back to, inside a transaction or alone
            if (g.bounded(2))
                data::exec(own, u("begin"));
            data::exec(own, u("savepoint s"));
            someWrites();
            sometimesRequery();
            data::exec(own, u("rollback to s"));
            if (g.bounded(2))
                someWrites();
            sometimesRequery();
            data::exec(own, u("release s"));
            if (!sqlite3_get_autocommit(own))
                data::exec(own, g.bounded(2) ? u("commit") : u("rollback"));
            break;
        case 12: // a key changed, the row moved or not
            log.execute(u("update log set k = (select max(k) from log) + %1%2 where k = %3")
                            .arg(1 + g.bounded(3))
                            .arg(g.bounded(2) ? u(", freq_rx = ") + someFrequency(g) : QString())
                            .arg(someKey()));
            break;
        case 13: // an index made or dropped here
            data::exec(own, u(indexes[g.bounded(4)]));
            if (g.bounded(2))
                someWrites();
            break;
        case 14: // ... or by another program
            data::exec(other, u(indexes[g.bounded(4)]));
            break;
        case 15: // statistics made: with them the engine reads a list this short by a walk rather than by
                 // key, and every re-query after reads it anew (so only in the last steps)
            if (step > last - last / 8)
                data::exec(own, u("analyze"));
            someWrites();
            break;
        case 16:
            failing(g.bounded(2) ? own : other);
            break;
        default:
            break;
        }
        switch (what) {
        case 0:
        case 1:
            insert(nullptr);
            break;
        case 2:
        case 3: {
            static const char* const columns[] = {"freq_rx", "qth", "pr", "mode"};
            const int c = g.bounded(4);
            const QString value = c == 0 ? someFrequency(g) : c == 3 ? someMode(g) : someText(g);
            log.execute(u("update log set %1=%2 where k=%3").arg(u(columns[c]), value).arg(someKey()));
            break;
        }
        case 4:
            log.execute(u("delete from log where k=%1").arg(someKey()));
            break;
        case 5: // through the list itself
            if (list.recordCount() > 0) {
                list.moveTo(g.bounded(list.recordCount()) + 1);
                if (g.bounded(2)) {
                    list.field(u("qth")).setAsString(g.bounded(2) ? u("a") : u("B"));
                    list.post();
                } else {
                    list.remove();
                }
            }
            break;
        case 6: { // another connection
            ownWrite = false;
            const int kind = g.bounded(3);
            if (kind == 0)
                insert(other);
            else if (kind == 1)
                data::exec(other,
                           u("update log set freq_rx=%1 where k=%2").arg(someFrequency(g)).arg(someKey()));
            else
                data::exec(other, u("delete from log where k=%1").arg(someKey()));
            break;
        }
        case 7:
            switchFilter();
            break;
        case 8:
        case 9: { // several writes before one re-query
            insert(nullptr);
            log.execute(u("update log set freq_rx=%1 where k=%2").arg(someFrequency(g)).arg(someKey()));
            log.execute(u("delete from log where k=%1").arg(someKey()));
            break;
        }
        default:
            break;
        }
        if (what != 7) {
            resets.clear();
            list.requery();
            const bool plain = ownWrite && (what <= 5 || what == 8 || what == 9);
            plainWrites += plain;
            if (plain && resets.isEmpty())
                ++inPlace;
            if (!ownWrite)
                QCOMPARE(resets.size(), 1); // another connection wrote: read anew
        }

        data::Query fresh(&log.connection());
        fresh.setSql(list.sql());
        fresh.open();
        const QString where =
            QStringLiteral("seed %1 step %2 (%3), filter «%4»").arg(seed).arg(step).arg(what).arg(condition);
        QVERIFY2(rowsOf(list) == rowsOf(fresh),
                 qPrintable(where + u("\nlist:  ") + rowsOf(list).join(u("; ")) + u("\nfresh: ") +
                            rowsOf(fresh).join(u("; "))));
        QCOMPARE(list.recordCount(), fresh.recordCount());
        QVERIFY2(list.recordNumber() == fresh.recordNumber(), qPrintable(where));
        QCOMPARE(modelRows(model).size(), fresh.recordCount());
        if (fresh.recordCount() > 0) {
            const qint64 key = fresh.value(g.bounded(fresh.recordCount()), 0).toLongLong();
            QVERIFY(list.locate(u("k"), key));
            QVERIFY(fresh.locate(u("k"), key));
            QVERIFY2(list.recordNumber() == fresh.recordNumber(), qPrintable(where));
        }
    }
    // The point of it all: most re-queries after this connection's own writes changed rows in place.
    QVERIFY2(inPlace * 3 > plainWrites, qPrintable(u("%1 of %2").arg(inPlace).arg(plainWrites)));
}

void TestListChange::writesWhileReading_data()
{
    seedRows({1u, 2u});
}

// A list still being read when rows are written, through it and beside it, and the cursor moved: counts,
// moves, locates and the rows are what they are once the list is read, and what a fresh read gives.
void TestListChange::writesWhileReading()
{
    QFETCH(quint32, seed);
    QRandomGenerator g(seed);
    TempLog log;
    sqlite3* db = log.connection().handle();
    data::exec(db, u("PRAGMA synchronous=OFF"));
    data::exec(db,
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                 "INSERT INTO log(freq_rx, qth, pr) SELECT (i * 7919) % 3001, 'q' || (i % 7), 'p' FROM n"));
    const QString sql = listSql({});
    const auto keysOf = [](data::Query& q) {
        std::vector<qint64> keys;
        for (int r = 0; r < q.recordCount(); ++r)
            keys.push_back(q.value(r, 0).toLongLong());
        return keys;
    };
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    list.setSql(sql);
    const auto someKey = [&] { return anyKey(log, g); };
    for (int step = 0, last = std::max(4, steps(300) / 20); step < last; ++step) {
        list.open();
        QVERIFY(!list.isComplete());
        const QString where = QStringLiteral("seed %1 step %2").arg(seed).arg(step);
        for (int n = 1 + g.bounded(4); n > 0; --n) {
            switch (g.bounded(8)) {
            case 0:
                log.execute(
                    u("update log set freq_rx = %1 where k = %2").arg(g.bounded(3100) - 50).arg(someKey()));
                break;
            case 1:
                log.execute(u("insert into log(freq_rx, qth) values(%1, 'новая')").arg(g.bounded(3100)));
                break;
            case 2:
                log.execute(u("delete from log where k = %1").arg(someKey()));
                break;
            case 3: // a save through the list, of a row read already
                list.moveTo(1 + g.bounded(std::max(1, list.rowsRead())));
                list.field(u("qth")).setAsString(g.bounded(2) ? u("a") : u("Z"));
                list.post();
                break;
            case 4:
                list.remove();
                break;
            case 5:
                list.last();
                QVERIFY2(list.recordNumber() == list.recordCount(), qPrintable(where));
                break;
            case 6: {
                const qint64 key = list.value(g.bounded(list.rowsRead()), 0).toLongLong();
                QVERIFY2(list.locate(u("k"), key), qPrintable(where));
                QVERIFY2(list.value(list.recordNumber() - 1, 0).toLongLong() == key, qPrintable(where));
                break;
            }
            default: {
                const int to = 1 + g.bounded(30000);
                list.moveTo(to);
                QVERIFY2(list.recordNumber() == std::min(to, list.recordCount()), qPrintable(where));
            }
            }
        }
        // Once read, whatever was written while it was: every key once.
        const std::vector<qint64> listed = keysOf(list);
        QVERIFY2(std::set<qint64>(listed.begin(), listed.end()).size() == listed.size(), qPrintable(where));
        QCOMPARE(model.records(), list.recordCount());
        // And a re-query makes it what a fresh read gives.
        log.execute(u("update log set freq_rx = %1 where k = %2").arg(g.bounded(3100)).arg(someKey()));
        list.requery();
        data::Query fresh(&log.connection());
        fresh.setSql(sql);
        fresh.open();
        QVERIFY2(list.recordCount() == fresh.recordCount(), qPrintable(where));
        QVERIFY2(keysOf(list) == keysOf(fresh), qPrintable(where));
        QCOMPARE(model.records(), fresh.recordCount());
        const int r = g.bounded(fresh.recordCount());
        for (int c = 0; c < fresh.fieldCount(); ++c)
            QVERIFY2(list.value(r, c) == fresh.value(r, c), qPrintable(where));
    }
}

void TestListChange::fallBack_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("anotherProcess");
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("own write, plain list") << listSql({}) << false << true;
    QTest::newRow("another process's write") << listSql({}) << true << false;
    QTest::newRow("sub-select of the log")
        << listSql(u("freq_rx > (select avg(freq_rx) from log)")) << false << false;
    QTest::newRow("view") << u("select k, freq_rx, qth from hf order by freq_rx") << false << false;
    QTest::newRow("join") << u("select log.k, log.freq_rx, modes.name from log, modes "
                               "where log.mode = modes.name order by log.freq_rx")
                          << false << false;
    QTest::newRow("sorted, not walked in order")
        << listSql(u("k > 0")).replace(u("order by freq_rx"), u("order by qth || pr")) << false << false;
    QTest::newRow("limit") << listSql({}) + u("limit 3") << false << false;
    QTest::newRow("clock") << listSql(u("data < date('now')")) << false << false;
}

// The cases where changing rows in place cannot be known to give the list a fresh read gives: the list
// is read anew, and is right.
void TestListChange::fallBack()
{
    QFETCH(QString, sql);
    QFETCH(bool, anotherProcess);
    QFETCH(bool, inPlace);

    TempLog log;
    log.execute(u("create view hf as select * from log where freq_rx < 30000000"));
    log.execute(u("insert into modes(name) values('FM'), ('AM')"));
    for (int i = 0; i < 12; ++i)
        log.execute(
            u("insert into log(freq_rx, qth, pr, mode, data) values(%1, 'q%2', 'p', '%3', '2020-01-01')")
                .arg(1000000 * (i * 7 % 12 + 1))
                .arg(i % 3)
                .arg(i % 2 ? u("FM") : u("AM")));
    data::Query list(&log.connection());
    list.setSql(sql);
    list.open();
    QSignalSpy resets(&list, &data::Query::rowsChanged);

    // A write that moves a row and one that brings a new row in; for the sub-select, both change the
    // average and so whether other rows belong.
    const QByteArray writes =
        "update log set freq_rx = 40000000, mode = 'FM' where k = 2;"
        "insert into log(freq_rx, qth, pr, mode, data) values(500000, 'q9', 'p', 'FM', '2020-01-02');";
    if (anotherProcess)
        writeFromAnotherProcess(log.path(), writes);
    else
        data::exec(log.connection().handle(), QString::fromUtf8(writes));
    list.requery();
    QCOMPARE(resets.isEmpty(), inPlace);

    data::Query fresh(&log.connection());
    fresh.setSql(sql);
    fresh.open();
    QCOMPARE(rowsOf(list), rowsOf(fresh));
    QCOMPARE(list.recordNumber(), fresh.recordNumber());
}

// A long list shows its first part at once and reads the rest while the event loop runs; whatever needs
// the whole list reads the rest first, and the position label shows nothing until the count is known.
void TestListChange::readInParts()
{
    TempLog log;
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                 "INSERT INTO log(freq_rx, qth) SELECT (i * 7919) % 30011, 'q' FROM n"));
    const QString sql = listSql({});
    data::Query fresh(&log.connection());
    fresh.setSql(sql);
    fresh.open();
    const QStringList all = rowsOf(fresh);
    QCOMPARE(all.size(), 30000);

    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    QSignalSpy appended(&list, &data::Query::rowsAppended);
    list.setSql(sql);
    list.open();
    QVERIFY(!list.isComplete());
    QVERIFY(list.rowsRead() > 0 && list.rowsRead() < 30000);
    QCOMPARE(model.records(), list.rowsRead());
    QCOMPARE(data::positionLabel(list), QString());
    QCOMPARE(list.recordNumber(), 1);
    // The grid's row under the cursor is there while the rest comes.
    const int first = list.rowsRead();
    list.moveTo(3);
    list.remove();
    QTRY_VERIFY(list.isComplete());
    QCOMPARE(appended.size(), 1); // the rest in one piece
    QCOMPARE(appended[0][0].toInt(), first - 1);
    QCOMPARE(model.records(), 29999);
    QCOMPARE(data::positionLabel(list), u("<3/29999>"));
    QCOMPARE(rowsOf(list), all.mid(0, 2) + all.mid(3));

    // A count asked for reads the rest at once.
    data::Query other(&log.connection());
    other.setSql(sql);
    other.open();
    QVERIFY(!other.isComplete());
    QCOMPARE(other.recordCount(), 29999);
    QVERIFY(other.isComplete());
    QVERIFY(other.locate(u("k"), fresh.value(29000, 0).toLongLong()));
    QCOMPARE(rowsOf(other), rowsOf(list));
}

// The first screenful of a long list that a rare condition lets through is there at once, with the rows a
// fresh read starts with, while the rest is still to come.
void TestListChange::firstScreenfulFirst()
{
    TempLog log;
    data::exec(
        log.connection().handle(),
        u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
          "INSERT INTO log(freq_rx, qth, mode) SELECT (i * 7919) % 30011, "
          "CASE WHEN i % 100 = 0 THEN 'Тула' ELSE 'q' END, CASE WHEN i % 50 = 0 THEN 'FM' ELSE 'AM' END "
          "FROM n"));
    const QString sql = listSql(u("mode='FM' and qth='Тула'"));
    data::Query fresh(&log.connection());
    fresh.setSql(sql);
    fresh.open();
    const QStringList all = rowsOf(fresh);
    QCOMPARE(all.size(), 300);

    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::DataGrid grid;
    grid.setDataSource(&source);
    grid.resize(400, 300);
    grid.show();
    list.setSql(sql);
    list.open();
    QVERIFY(!list.isComplete());
    QVERIFY(list.rowsRead() < all.size());
    // Every row the grid has room for is there, and is the fresh read's.
    const int inView = grid.rowAt(grid.viewport()->height() - 1);
    QVERIFY(inView < 0 || inView < list.rowsRead());
    QVERIFY(list.rowsRead() >= (inView < 0 ? 1 : inView + 1));
    QCOMPARE(grid.model()->rowCount(), list.rowsRead());
    for (int r = 0; r < list.rowsRead(); ++r)
        QCOMPARE(grid.model()->index(r, 2).data().toString(), all[r].section(QLatin1Char('|'), 2, 2));
    // And painted before any more is read.
    const int first = list.rowsRead();
    FirstPaint paint(grid.viewport(), [&] { return list.rowsRead(); });
    QTRY_VERIFY(paint.rows >= 0);
    QCOMPARE(paint.rows, first);
    QTRY_VERIFY(list.isComplete());
    QCOMPARE(rowsOf(list), all);
    QCOMPARE(grid.model()->rowCount(), all.size());
}

// While a long list is read in parts another program writes at once, holding the file's lock between two
// parts: none is held there. The list is then read anew, the cursor on the same record.
void TestListChange::anotherProgramWritesWhileRead()
{
    TempLog log;
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                 "INSERT INTO log(freq_rx, qth) SELECT (i * 7919) % 30011, 'q' || i FROM n"));
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setSql(listSql({}));
    list.open();
    QVERIFY(!list.isComplete());
    list.moveTo(3);
    const qint64 cursor = list.field(u("k")).asInteger();
    // No wait for a lock: the other program fails at once if one is held.
    writeFromAnotherProcess(log.path(),
                            "PRAGMA busy_timeout = 0; update log set freq_rx = -1 where k = 29000; "
                            "insert into log(freq_rx, qth) values (5, 'новая')");
    QTRY_VERIFY(list.isComplete());
    data::Query fresh(&log.connection());
    fresh.setSql(listSql({}));
    fresh.open();
    QCOMPARE(rowsOf(list), rowsOf(fresh));
    QCOMPARE(list.value(0, 0).toLongLong(), 29000);
    QCOMPARE(list.field(u("k")).asInteger(), cursor);
    QCOMPARE(model.records(), fresh.recordCount());
}

// Another program's commit is noticed before rows are read for a view: the rows it wrote never show on the
// keys of the list read before it (the moved record's new values in its old place), and the list is read
// anew from the event loop, the cursor on the same record.
void TestListChange::anotherProgramsCommitBeforeRowsAreRead()
{
    TempLog log;
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO log(freq_rx, qth) SELECT i * 1000, 'q' || i FROM n"));
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setSql(listSql({}));
    list.open();
    list.readAll();
    QCOMPARE(list.value(5, 2).toString(), u("q6")); // the first screenful is read
    list.moveTo(6);
    const qint64 cursor = list.field(u("k")).asInteger();
    const qint64 moved = list.value(250, 0).toLongLong();
    writeFromAnotherProcess(log.path(),
                            QStringLiteral("update log set freq_rx = 1, qth = 'перенесена' where k = %1; "
                                           "delete from log where k = 3")
                                .arg(moved)
                                .toUtf8());
    QSignalSpy reread(&list, &data::Query::rowsChanged);
    const QVariant shown = list.value(250, 2);
    QVERIFY2(shown.isNull() || shown.toString() == u("q251"), qPrintable(shown.toString()));
    QTRY_COMPARE(reread.size(), 1);
    data::Query fresh(&log.connection());
    fresh.setSql(listSql({}));
    fresh.open();
    QCOMPARE(rowsOf(list), rowsOf(fresh));
    QCOMPARE(list.value(0, 2).toString(), u("перенесена"));
    QCOMPARE(list.field(u("k")).asInteger(), cursor);
    QCOMPARE(model.records(), fresh.recordCount());
}

// Rows fetched for the screen while another program holds the file's write lock: the engine's refusal is
// not taken for a row that is gone. The screen shows the row once the lock is released, and a re-query
// after a save says why it failed instead of dropping the saved row from the list.
void TestListChange::rowsReadWhileAnotherProgramWrites()
{
    TempLog log;
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO log(freq_rx, qth) SELECT i * 1000, 'q' || i FROM n"));
    log.connection().setBusyTimeout(20);
    data::Query list(&log.connection());
    list.setSql(listSql({}));
    list.open();
    list.readAll();
    QVERIFY(list.isComplete());
    const auto freshRows = [&log] {
        data::Query fresh(&log.connection());
        fresh.setSql(listSql({}));
        fresh.open();
        return rowsOf(fresh);
    };
    const QStringList all = freshRows();

    sqlite3* other = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(log.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    const data::DbHandle otherHandle(other);
    const auto lock = [other] {
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto release = [other] {
        QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };

    lock();
    list.value(250, 2); // refused by the engine: nothing to show yet
    release();
    QCOMPARE(list.value(250, 2).toString(), u("q251"));
    QCOMPARE(rowsOf(list), all);

    log.execute(u("update log set qth='новое место' where k=10"));
    lock();
    QVERIFY(!errorOf<data::DbError>([&] { list.requery(); }).isEmpty());
    release();
    list.requery();
    QCOMPARE(rowsOf(list), freshRows());
    QVERIFY(rowsOf(list).contains(u("10|0.01|новое место|NULL")));
}

// What a write does to the list at one of the edges where an in-place change would go wrong: a write
// while the rest is read, a rollback the engine does not tell of, a changed key, an index replaced, a
// failure half-way. Each time the list must equal a fresh read, before and after the next re-query.
enum class Write {
    UpdatesWhileReading,
    SaveWhileReading,
    TransactionRolledBack,
    ProgramTransactionRolledBack,
    SavepointRolledBack,
    SavepointAloneRolledBack,
    KeyChanged,
    KeyChangedAndMoved,
    RowReplaced,
    IndexReplacedHere,
    IndexReplacedElsewhere,
    Analyze,
    FailsHalfWay,
    MovedOnePlaceOn,
    MovedOnePlaceBack,
};
Q_DECLARE_METATYPE(Write)

void TestListChange::directed_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<Write>("write");
    QTest::newRow("two rows moved while the keys are read") << 30000 << Write::UpdatesWhileReading;
    QTest::newRow("a save while the keys are read") << 30000 << Write::SaveWhileReading;
    QTest::newRow("transaction rolled back") << 300 << Write::TransactionRolledBack;
    QTest::newRow("the program's transaction rolled back") << 300 << Write::ProgramTransactionRolledBack;
    QTest::newRow("rolled back to a savepoint") << 300 << Write::SavepointRolledBack;
    QTest::newRow("savepoint alone rolled back to") << 300 << Write::SavepointAloneRolledBack;
    QTest::newRow("key changed") << 300 << Write::KeyChanged;
    QTest::newRow("key changed, row moved") << 300 << Write::KeyChangedAndMoved;
    QTest::newRow("row replaced on its key") << 300 << Write::RowReplaced;
    QTest::newRow("index replaced by this connection") << 300 << Write::IndexReplacedHere;
    QTest::newRow("index replaced by another program") << 300 << Write::IndexReplacedElsewhere;
    QTest::newRow("analyze") << 300 << Write::Analyze;
    QTest::newRow("a re-query that fails half-way") << 300 << Write::FailsHalfWay;
    QTest::newRow("a record moved just past its own place") << 300 << Write::MovedOnePlaceOn;
    QTest::newRow("a record moved just before its own place") << 300 << Write::MovedOnePlaceBack;
}

void TestListChange::directed()
{
    QFETCH(int, rows);
    QFETCH(Write, write);
    TempLog log;
    sqlite3* db = log.connection().handle();
    // Many ties on the frequency, broken differently by each index.
    data::exec(db, u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO log(freq_rx, qth, pr) SELECT %2, 'q' || (i * 37 % 11), 'p' || (i * 13 % 5) "
                     "FROM n")
                       .arg(rows)
                       .arg(rows > 1000 ? u("(i * 7919) % 30011") : u("(i % 7) * 1000000")));
    // lower() as the engine has it, but failing on demand.
    static bool failing;
    failing = false;
    QCOMPARE(sqlite3_create_function_v2(
                 db, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                 [](sqlite3_context* ctx, int, sqlite3_value** v) {
                     if (failing)
                         sqlite3_result_error_code(ctx, SQLITE_IOERR);
                     else
                         sqlite3_result_text(ctx, reinterpret_cast<const char*>(sqlite3_value_text(v[0])), -1,
                                             SQLITE_TRANSIENT);
                 },
                 nullptr, nullptr, nullptr),
             SQLITE_OK);
    const QString sql = listSql(write == Write::FailsHalfWay ? u("lower(qth) <> 'x'") : QString());
    const auto freshRows = [&] {
        data::Query fresh(&log.connection());
        fresh.setSql(sql);
        fresh.open();
        return rowsOf(fresh);
    };
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::QueryModel model;
    model.setDataSource(&source);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setSql(sql);
    list.open();
    QVERIFY(!list.isComplete());
    if (rows < 20000)
        list.readAll();
    QVERIFY(list.changesInPlace());

    const auto same = [&](const char* when) {
        const QStringList fresh = freshRows();
        QVERIFY2(
            list.recordCount() == fresh.size(),
            qPrintable(
                u("%1: %2 rows, a fresh read %3").arg(u(when)).arg(list.recordCount()).arg(fresh.size())));
        QVERIFY2(rowsOf(list) == fresh, when);
        QCOMPARE(model.records(), fresh.size());
    };
    const auto exec = [&](const char* sql) { data::exec(db, QString::fromUtf8(sql)); };
    switch (write) {
    case Write::UpdatesWhileReading:
        exec("update log set freq_rx = 1e12 where k = 5; update log set freq_rx = -1 where k = 29000");
        QVERIFY(!list.isComplete());
        same("while read");
        break;
    case Write::SaveWhileReading:
        list.moveTo(3);
        list.field(u("qth")).setAsString(u("новое"));
        list.post();
        exec("update log set freq_rx = 1e12 where k = 7");
        QVERIFY(!list.isComplete());
        same("while read");
        break;
    case Write::TransactionRolledBack:
        exec("begin; insert into log(freq_rx, qth) values(2500000, 'новая'); "
             "update log set freq_rx = 6500000 where k = 10; delete from log where k = 11");
        list.requery();
        same("in the transaction");
        exec("rollback");
        break;
    case Write::ProgramTransactionRolledBack: {
        data::Transaction t(log.connection());
        exec("insert into log(freq_rx, qth) values(2500000, 'новая'); update log set freq_rx = 1 where k = "
             "10");
        list.requery();
        same("in the transaction");
        break;
    }
    case Write::SavepointRolledBack:
        exec("begin; update log set freq_rx = 1 where k = 20; savepoint a; "
             "insert into log(freq_rx, qth) values(2500000, 'новая'); update log set freq_rx = 6500000 where "
             "k = 10");
        list.requery();
        same("after the savepoint");
        exec("rollback to a; release a; commit");
        break;
    case Write::SavepointAloneRolledBack:
        exec("savepoint a; update log set freq_rx = 6500000 where k = 10; delete from log where k = 11");
        list.requery();
        same("after the savepoint");
        exec("rollback to a; update log set qth = 'другое' where k = 12; release a");
        break;
    case Write::KeyChanged:
        exec("update log set k = 50000 where k = 3");
        break;
    case Write::KeyChangedAndMoved:
        exec("update log set k = 50000, freq_rx = 1 where k = 3");
        break;
    case Write::RowReplaced:
        exec("insert or replace into log(k, freq_rx, qth) values(5, 1, 'заменена'), (60000, 2, 'новая')");
        break;
    case Write::IndexReplacedHere:
        exec("drop index log_list; drop index log_filter; create index log_other on log(freq_rx, pr desc)");
        break;
    case Write::IndexReplacedElsewhere:
        writeFromAnotherProcess(log.path(), "drop index log_list; drop index log_filter; "
                                            "create index log_other on log(freq_rx, pr desc)");
        break;
    case Write::Analyze:
        exec("analyze");
        break;
    case Write::MovedOnePlaceOn:
    case Write::MovedOnePlaceBack: {
        // Between the two records after it (or before it) whose frequencies differ: one place on (or
        // back), where the search for its new place must step over its old entry exactly.
        const bool on = write == Write::MovedOnePlaceOn;
        const auto frequency = [&](int row) {
            return log.rows(u("select freq_rx from log where k = %1").arg(list.value(row, 0).toLongLong()))
                .toDouble();
        };
        int row = 100;
        while (on ? frequency(row + 1) == frequency(row + 2) : frequency(row - 2) == frequency(row - 1))
            ++row;
        const qint64 key = list.value(row, 0).toLongLong();
        const double between = on ? (frequency(row + 1) + frequency(row + 2)) / 2
                                  : (frequency(row - 2) + frequency(row - 1)) / 2;
        list.moveTo(row + 1);
        QSignalSpy moved(&list, &data::Query::rowMoved);
        QSignalSpy reset(&list, &data::Query::rowsChanged);
        log.execute(u("update log set freq_rx = %1 where k = %2").arg(between, 0, 'f', 1).arg(key));
        list.requery();
        QVERIFY(reset.isEmpty());
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][0].toInt(), row);
        QCOMPARE(moved[0][1].toInt(), on ? row + 1 : row - 1);
        QCOMPARE(list.value(on ? row + 1 : row - 1, 0).toLongLong(), key);
        same("moved one place");
        break;
    }
    case Write::FailsHalfWay:
        // The engine fails while the written rows are read (a disk that went away, say).
        exec("update log set freq_rx = 6500000 where k = 10; update log set freq_rx = 1 where k = 20");
        failing = true;
        QVERIFY(!errorOf<data::DbError>([&] { list.requery(); }).isEmpty());
        failing = false;
        break;
    }
    list.requery();
    same("after the re-query");
    // A later single save is placed in the list as a fresh read has it, with no ghost of the write before.
    exec("update log set freq_rx = 3500000 where k = 30");
    list.requery();
    same("after a later save");
}

void TestListChange::endWhileReading_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::newRow("End") << QKeyCombination(Qt::Key_End);
    QTest::newRow("Ctrl+End") << QKeyCombination(Qt::ControlModifier, Qt::Key_End);
}

// End pressed while the keys are still being read goes to the last record, not to the last one read.
void TestListChange::endWhileReading()
{
    QFETCH(QKeyCombination, key);
    TempLog log;
    data::exec(log.connection().handle(),
               u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                 "INSERT INTO log(freq_rx, qth) SELECT (i * 7919) % 30011, 'q' || i FROM n"));
    data::Query list(&log.connection());
    platform::DataSource source;
    source.setDataSet(&list);
    platform::DataGrid grid;
    grid.setDataSource(&source);
    grid.resize(400, 300);
    list.setSql(listSql({}));
    list.open();
    QVERIFY(!list.isComplete());
    grid.setFocus();
    QTest::keyClick(&grid, key.key(), key.keyboardModifiers());
    QCOMPARE(list.recordNumber(), 30000);
    const QString last = log.rows(u("select qth from log order by freq_rx desc limit 1"));
    QCOMPARE(grid.currentIndex().siblingAtColumn(2).data().toString(), last);
}

void TestListChange::stableFunctions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stable");
    for (const char* name : {"lower", "UPPER", "like", "abs", "coalesce", "substr", "IIf", "Nz", "UCase"})
        QTest::newRow(name) << u(name) << true;
    for (const char* name : {"random", "date", "changes", "sqlite_offset", "some_new_function", "fts5"})
        QTest::newRow(name) << u(name) << false;
}

// Only functions known to give the same result for the same row let a list change in place.
void TestListChange::stableFunctions()
{
    QFETCH(QString, name);
    QFETCH(bool, stable);
    QCOMPARE(data::ListOrder::isStableFunction(name.toUtf8().constData()), stable);
}

QTEST_MAIN(TestListChange)
// Records of one frequency come by key, the order they were added in, whatever index the engine walks
// for the condition; both indexes give that order without a sort. A file with the indexes of schema
// version 1 gives the same order (the engine then sorts) until it is upgraded; a save changes the list in
// place on either, the order being the statement's.
void TestListChange::tiesByKey_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("index");
    QTest::newRow("whole list") << QString() << u("COVERING INDEX log_list");
    QTest::newRow("mode") << u("mode='FM'") << u("COVERING INDEX log_filter");
    QTest::newRow("date range") << u("data between '2024-02-01' and '2024-05-01'")
                                << u("COVERING INDEX log_filter");
    QTest::newRow("memo like") << u("comment like '%маяк%'") << u("INDEX log_list");
    QTest::newRow("place and owner") << u("qth='А' and pr='x'") << u("COVERING INDEX log_list");
}

void TestListChange::tiesByKey()
{
    QFETCH(QString, condition);
    QFETCH(QString, index);
    TempLog log;
    sqlite3* db = log.connection().handle();
    // Every column the old indexes broke ties by runs against the key: place, owner, mode and date fall
    // as the key rises.
    for (int i = 0; i < 24; ++i)
        log.execute(u("insert into log(freq_rx, qth, pr, mode, data, comment) values(%1, '%2', 'x', 'FM', "
                      "'2024-0%3-01', 'маяк %4')")
                        .arg(i % 3 ? 7100000 : 9500000)
                        .arg(QChar(u'Я' - i))
                        .arg(6 - i % 6)
                        .arg(i));
    log.execute(u("update log set qth = 'А' where k in (3, 9, 17, 20)"));
    log.execute(u("update log set mode = 'AM', comment = null where k % 5 = 0"));
    const QString sql = data::listQueryText(u("freq_rx/1000000"), condition);
    auto byFrequencyThenKey = [&] {
        const QString condition_ = condition.isEmpty() ? u("1") : condition;
        return log.rows(u("select k from log where ") + condition_ + u(" order by freq_rx + 0, k + 0"));
    };
    auto keysOf = [](const data::Query& q) {
        QStringList keys;
        for (int r = 0; r < q.recordCount(); ++r)
            keys << q.value(r, 0).toString();
        return keys.join(u(";"));
    };
    const QStringList plan = data::planOf(db, sql.toUtf8());
    QCOMPARE(plan, QStringList{u("SCAN log USING ") + index});

    data::Query list(&log.connection());
    list.setSql(sql);
    list.open();
    QCOMPARE(keysOf(list), byFrequencyThenKey());
    QVERIFY(list.changesInPlace());
    // A save that moves a record into the middle of a tie: placed in place, by its key.
    QSignalSpy resets(&list, &data::Query::rowsChanged);
    log.execute(u("update log set freq_rx = 7100000 where k = 12"));
    list.requery();
    QVERIFY(resets.isEmpty());
    QCOMPARE(keysOf(list), byFrequencyThenKey());

    // The same file with the indexes of version 1.
    useVersion1Indexes(db);
    QVERIFY(data::hasOldListIndexes(db));
    data::Query old(&log.connection());
    old.setSql(sql);
    old.open();
    QCOMPARE(keysOf(old), byFrequencyThenKey());
    resets.clear();
    QSignalSpy oldResets(&old, &data::Query::rowsChanged);
    log.execute(u("update log set freq_rx = 9500000 where k = 2"));
    old.requery();
    QCOMPARE(keysOf(old), byFrequencyThenKey());
    // The order is the statement's, whatever the engine walks: placed in place as well.
    QVERIFY(old.changesInPlace());
    QVERIFY(oldResets.isEmpty());

    data::upgradeSchema(db);
    QVERIFY(!data::hasOldListIndexes(db));
    QCOMPARE(data::planOf(db, sql.toUtf8()), QStringList{u("SCAN log USING ") + index});
    old.requery();
    QCOMPARE(keysOf(old), byFrequencyThenKey());
    QVERIFY(old.changesInPlace());
}

#include "test_listchange.moc"
