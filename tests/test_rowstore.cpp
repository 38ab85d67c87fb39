// The packed row store under a result set: values come back as they went in, across chunk and index
// boundaries, through a refill into the old chunks, an edit written again, and a writer dropped half way.

#include "rowstore.h"

#include <QDate>
#include <QTest>
#include <algorithm>
#include <limits>

using data::RowStore;

namespace {

// Packs `rows` through a writer the way the result set does.
void write(RowStore& store, const std::vector<std::vector<QVariant>>& rows, RowStore::Writer::Mode mode)
{
    RowStore::Writer writer(store, mode);
    for (const auto& row : rows) {
        writer.beginRow();
        for (const QVariant& v : row)
            writer.put(v);
        writer.endRow();
    }
    writer.finish();
}

// Same type and value (a null stays null, 5.0 stays a double).
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() && a.typeId() == b.typeId();
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    return a.typeId() == b.typeId() && a == b;
}

// Row i of a synthetic list: a key, a frequency, a real with a fraction, a text of varying length, null.
std::vector<QVariant> syntheticRow(int i)
{
    return {QVariant(qint64(i)), QVariant(double(100000 + i * 7)), QVariant(i + 0.25),
            QVariant(QString(i % 50, QLatin1Char('a' + i % 26))), QVariant()};
}

} // namespace

class TestRowStore : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void manyRows_data();
    void manyRows();
    void refillReusesChunks();
    void replaceAndErase();
    void find();
    void droppedWriter();
};

void TestRowStore::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    const qint64 min = std::numeric_limits<qint64>::min();
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("null") << QVariant() << QVariant();
    QTest::newRow("zero") << QVariant(qint64(0)) << QVariant(qint64(0));
    QTest::newRow("negative") << QVariant(qint64(-1)) << QVariant(qint64(-1));
    QTest::newRow("int64 min") << QVariant(min) << QVariant(min);
    QTest::newRow("int64 max") << QVariant(max) << QVariant(max);
    QTest::newRow("int is an integer") << QVariant(int(-7)) << QVariant(qint64(-7));
    QTest::newRow("integral real stays real") << QVariant(145000000.0) << QVariant(145000000.0);
    QTest::newRow("negative integral real") << QVariant(-3.0) << QVariant(-3.0);
    QTest::newRow("real with a fraction") << QVariant(500.5) << QVariant(500.5);
    QTest::newRow("2^53 is not packed as an integer")
        << QVariant(9007199254740992.0) << QVariant(9007199254740992.0);
    QTest::newRow("just below 2^53") << QVariant(9007199254740991.0) << QVariant(9007199254740991.0);
    QTest::newRow("huge real") << QVariant(1e300) << QVariant(1e300);
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity())
                              << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN())
                         << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString(QLatin1String("")));
    QTest::newRow("Cyrillic text") << QVariant(QString::fromUtf8("Москва"))
                                   << QVariant(QString::fromUtf8("Москва"));
    // Longer than a first chunk: the row moves to a chunk made for it.
    const QString big(100000, QChar(0x0416));
    QTest::newRow("text longer than a chunk") << QVariant(big) << QVariant(big);
    QTest::newRow("other types as text")
        << QVariant(QDate(2024, 12, 31)) << QVariant(QStringLiteral("2024-12-31"));
}

// A value between two others in the row, so that skipping over it is checked too.
void TestRowStore::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    RowStore store;
    write(store, {{QVariant(qint64(1)), value, QVariant(QStringLiteral("after"))}}, RowStore::Writer::Append);
    QCOMPARE(store.size(), 1);
    QVERIFY2(same(store.value(0, 1), expected), qPrintable(store.value(0, 1).toString()));
    QCOMPARE(store.value(0, 0), QVariant(qint64(1)));
    QCOMPARE(store.value(0, 2), QVariant(QStringLiteral("after")));
    const std::vector<QVariant> row = store.values(0, 3);
    QVERIFY(same(row[1], expected));
    QCOMPARE(row[2], QVariant(QStringLiteral("after")));
}

void TestRowStore::manyRows_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("one index block") << 1024;
    QTest::newRow("one past an index block") << 1025;
    // Many chunks and index blocks, the largest ones among them.
    QTest::newRow("300000") << 300000;
}

void TestRowStore::manyRows()
{
    QFETCH(int, count);
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(syntheticRow(i));
    RowStore store;
    write(store, rows, RowStore::Writer::Refill);
    QCOMPARE(store.size(), count);
    for (int i = 0; i < count; ++i) {
        const std::vector<QVariant> row = store.values(i, 5);
        for (size_t c = 0; c < row.size(); ++c) {
            if (!same(row[c], rows[size_t(i)][c]))
                QFAIL(
                    qPrintable(QStringLiteral("row %1 column %2: %3").arg(i).arg(c).arg(row[c].toString())));
        }
    }
    if (count)
        QCOMPARE(store.value(count - 1, 3), rows.back()[3]);
}

// A re-query of the same rows lands in the chunks it had and reads the new values, not the old ones.
void TestRowStore::refillReusesChunks()
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 100000; ++i)
        rows.push_back(syntheticRow(i));
    RowStore store;
    write(store, rows, RowStore::Writer::Refill);
    const size_t bytes = store.memoryUsage();
    QVERIFY(bytes > 0);

    for (int i = 0; i < 100000; ++i)
        rows[size_t(i)][2] = QVariant(i + 0.75);
    write(store, rows, RowStore::Writer::Refill);
    QCOMPARE(store.memoryUsage(), bytes);
    QCOMPARE(store.size(), 100000);
    QCOMPARE(store.value(0, 2), QVariant(0.75));
    QCOMPARE(store.value(99999, 2), QVariant(99999.75));
    QCOMPARE(store.value(50000, 3), rows[50000][3]);

    rows.resize(10);
    write(store, rows, RowStore::Writer::Refill);
    QCOMPARE(store.size(), 10);
    QCOMPARE(store.value(9, 1), rows[9][1]);
    QVERIFY(store.memoryUsage() < bytes);

    write(store, {}, RowStore::Writer::Refill);
    QVERIFY(store.empty());
}

void TestRowStore::replaceAndErase()
{
    RowStore store;
    write(store, {syntheticRow(0), syntheticRow(1), syntheticRow(2)}, RowStore::Writer::Refill);
    // Larger than what is left of the first chunk, so the new row goes to a new one.
    const std::vector<QVariant> edited{QVariant(qint64(1)), QVariant(), QVariant(2.5),
                                       QVariant(QString(70000, QLatin1Char('x'))),
                                       QVariant(QStringLiteral("т"))};
    store.replace(1, edited);
    QCOMPARE(store.size(), 3);
    for (size_t c = 0; c < edited.size(); ++c)
        QVERIFY(same(store.value(1, int(c)), edited[c]));
    QCOMPARE(store.value(0, 3), syntheticRow(0)[3]);
    QCOMPARE(store.value(2, 1), syntheticRow(2)[1]);

    store.replace(1, syntheticRow(7));
    QCOMPARE(store.value(1, 0), QVariant(qint64(7)));

    store.erase(0);
    QCOMPARE(store.size(), 2);
    QCOMPARE(store.value(0, 0), QVariant(qint64(7)));
    QCOMPARE(store.value(1, 0), QVariant(qint64(2)));
}

void TestRowStore::find()
{
    RowStore store;
    write(store,
          {{QVariant(QStringLiteral("5")), QVariant(qint64(1))},
           {QVariant(5.5), QVariant(qint64(2))},
           {QVariant(5.0), QVariant(qint64(3))},
           {QVariant(qint64(5)), QVariant(qint64(4))},
           {QVariant(qint64(-5)), QVariant(qint64(5))}},
          RowStore::Writer::Refill);
    QCOMPARE(store.find(0, 5), 2); // text "5" and 5.5 are no match; the integral real is
    QCOMPARE(store.find(0, -5), 4);
    QCOMPARE(store.find(0, 6), -1);
    QCOMPARE(store.find(1, 4), 3);
}

void TestRowStore::droppedWriter()
{
    RowStore store;
    write(store, {syntheticRow(0), syntheticRow(1)}, RowStore::Writer::Refill);
    {
        RowStore::Writer writer(store, RowStore::Writer::Append);
        writer.beginRow();
        writer.putText("half", 4);
    }
    QCOMPARE(store.size(), 2);
    write(store, {syntheticRow(2)}, RowStore::Writer::Append);
    QCOMPARE(store.size(), 3);
    QCOMPARE(store.value(1, 3), syntheticRow(1)[3]);
    QCOMPARE(store.value(2, 3), syntheticRow(2)[3]);
    {
        RowStore::Writer writer(store, RowStore::Writer::Refill);
        writer.beginRow();
        writer.putInteger(1);
        writer.endRow();
    }
    QVERIFY(store.empty());
}

QTEST_APPLESS_MAIN(TestRowStore)
#include "test_rowstore.moc"
