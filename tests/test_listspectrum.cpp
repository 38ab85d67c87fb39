// The list's records counted per chart column by bisecting the list: each column's count and first row
// are what the engine counts between the two edges for the same condition.

#include "datatest.h"
#include "listspectrum.h"

#include <random>

using namespace datatest;

class TestListSpectrum : public QObject {
    Q_OBJECT
private slots:
    void init() { useRussianLocale(); }
    void columnsCountTheEngine_data();
    void columnsCountTheEngine();
    void writtenRecordForgotten();
};

void TestListSpectrum::columnsCountTheEngine_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("records");
    QTest::newRow("every record") << QString() << 500;
    QTest::newRow("a filter") << u("mode='FM'") << 500;
    QTest::newRow("a long list") << QString() << 60000;
}

void TestListSpectrum::columnsCountTheEngine()
{
    QFETCH(QString, condition);
    QFETCH(int, records);
    TempLog log;
    // Many records share a frequency, some have none, and some stand exactly on the edges below.
    data::exec(
        log.connection().handle(),
        u("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO log(freq_rx, sl, mode) SELECT CASE WHEN i % 50 = 0 THEN NULL "
          "ELSE ((i * 7919) % 997) * 1000 END, 's' || (i % 5), CASE WHEN i % 3 THEN 'FM' ELSE 'AM' END "
          "FROM n")
            .arg(records));
    data::Query list(&log.connection());
    list.setSql(data::listQueryText(u("freq_rx"), condition));
    list.open();
    list.readAll();

    std::mt19937 random(7);
    std::vector<double> edges{-1000};
    for (int i = 0; i < 40; ++i)
        edges.push_back(edges.back() + double(random() % 40) * 1000); // some columns empty, edges on records
    data::ListSpectrum spectrum(list);
    const auto columns = spectrum.columns(edges);
    QCOMPARE(columns.size(), edges.size() - 1);

    const QString where = condition.isEmpty() ? QString() : u("(%1) and ").arg(condition);
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString counted = log.rows(
            u("select count(*) from log where %1freq_rx >= %2 and freq_rx < %3")
                .arg(where, QString::number(edges[i], 'f', 0), QString::number(edges[i + 1], 'f', 0)));
        QCOMPARE(QString::number(columns[i].count), counted);
        if (columns[i].count) {
            const double first = spectrum.frequency(columns[i].first);
            QVERIFY(first >= edges[i] && first < edges[i + 1]);
            QVERIFY(columns[i].first == 0 || !(spectrum.frequency(columns[i].first - 1) >= edges[i]));
        }
    }
}

void TestListSpectrum::writtenRecordForgotten()
{
    // After the list changes, forget() makes the next picture read the rows again.
    TempLog log;
    log.addObservation({{u("freq_rx"), u("7100000")}, {u("sl"), u("ЛЮБ")}});
    data::Query list(&log.connection());
    list.setSql(data::listQueryText(u("freq_rx"), QString()));
    list.open();
    data::ListSpectrum spectrum(list);
    QCOMPARE(spectrum.columns({7e6, 7.2e6})[0].count, 1);
    QCOMPARE(spectrum.service(0), u("ЛЮБ"));
    log.execute(u("update log set freq_rx = 9000000, sl = 'РВ'"));
    list.requery();
    spectrum.forget();
    QCOMPARE(spectrum.columns({7e6, 7.2e6})[0].count, 0);
    QCOMPARE(spectrum.columns({8e6, 1e7})[0].count, 1);
    QCOMPARE(spectrum.service(0), u("РВ"));
}

QTEST_GUILESS_MAIN(TestListSpectrum)
#include "test_listspectrum.moc"
