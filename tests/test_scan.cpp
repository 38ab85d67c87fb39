// The scan on the receiver's thread, through the receiver control: against a receiver that reports a
// level on chosen frequencies it stops on the loud records only, once a stop, holding while the signal
// stays and going on after; it starts where it is told; against Hamlib's dummy receiver (rigctld -m 1),
// whose level is high below 7 MHz and low above 50 MHz, it stops on the low record after going round;
// a receiver that goes away stops it with one reason. The level read on request is the receiver's.

#include "control.h"
#include "levelserver.h"
#include "rigtest.h"
#include "scan.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using rigtest::LevelServer;
using rigtest::Rigctld;
using testutil::u;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// Five records on 40 m, 100 kHz apart, keys 1 to 5.
receiver::ScanPlan fiveRecords(int first = 0)
{
    receiver::ScanPlan plan;
    for (int i = 0; i < 5; ++i)
        plan.steps.push_back({qint64(i + 1), 7000000.0 + 100000 * i, QStringLiteral("AM")});
    plan.first = first;
    plan.settings.dwell = 50;
    plan.settings.threshold = -20;
    plan.settings.delay = 100;
    return plan;
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void stopsOnLoudRecords_data();
    void stopsOnLoudRecords();
    void holdsWhileTheSignalStays();
    void stopsOnDummyReceiver();
    void lostReceiverStopsIt();
    void levelOnRequest();

private:
    std::unique_ptr<receiver::Control> control(const QString& address, int timeout = rigtest::kRigctldWait)
    {
        receiver::Settings s;
        s.address = address;
        s.timeout = timeout;
        return std::make_unique<receiver::Control>(s);
    }

    QTemporaryDir m_home;
};

void TestScan::initTestCase()
{
    testutil::useRussianLocale();
    QVERIFY(m_home.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
}

void TestScan::stopsOnLoudRecords_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("loud"); // record numbers (1–5) loud enough, each for two reads
    QTest::addColumn<int>("level");
    QTest::addColumn<QList<qint64>>("held"); // in the order held, over two rounds
    QTest::newRow("two loud") << 0 << QList<int>{2, 4} << -10 << QList<qint64>{2, 4};
    QTest::newRow("at the threshold") << 0 << QList<int>{3} << -20 << QList<qint64>{3};
    QTest::newRow("below the threshold") << 0 << QList<int>{3} << -21 << QList<qint64>{};
    QTest::newRow("from the fourth, round") << 3 << QList<int>{2, 4} << 0 << QList<qint64>{4, 2};
    QTest::newRow("the last and the first") << 0 << QList<int>{1, 5} << 5 << QList<qint64>{1, 5};
}

void TestScan::stopsOnLoudRecords()
{
    QFETCH(int, first);
    QFETCH(QList<int>, loud);
    QFETCH(int, level);
    QFETCH(QList<qint64>, held);
    LevelServer server;
    const receiver::ScanPlan plan = fiveRecords(first);
    for (const int n : loud)
        server.loud(plan.steps[n - 1].frequency, level, 2);
    auto c = control(server.address());
    QList<qint64> stops;
    QList<receiver::Reading> readings;
    QObject::connect(c.get(), &receiver::Control::scanHeld, c.get(),
                     [&](qint64 key, const receiver::Reading& r) {
                         stops << key;
                         readings << r;
                     });
    QList<qint64> visited;
    QObject::connect(c.get(), &receiver::Control::scanAt, c.get(), [&](qint64 key) { visited << key; });
    c->startScan(plan);
    QVERIFY(c->isScanning());
    // Two rounds: every record tuned at least twice.
    QTRY_VERIFY_WITH_TIMEOUT(visited.size() >= 11, 20000);
    c->stopScan();
    QVERIFY(!c->isScanning());
    QCOMPARE(visited.first(), qint64(first + 1));
    QCOMPARE(stops, held);
    for (int i = 0; i < readings.size(); ++i) {
        QCOMPARE(readings[i].level, std::optional<double>(level));
        QCOMPARE(readings[i].frequency, plan.steps[int(held[i]) - 1].frequency);
        QCOMPARE(readings[i].mode, u("AM"));
    }
    // The receiver was tuned to each record in turn, round and round, from the first asked for.
    const QList<qint64> tunes = server.tunes();
    for (int i = 0; i < 10; ++i)
        QCOMPARE(tunes[i], qint64(plan.steps[(first + i) % 5].frequency));
}

void TestScan::holdsWhileTheSignalStays()
{
    LevelServer server;
    receiver::ScanPlan plan = fiveRecords();
    plan.settings.delay = 0;
    server.loud(plan.steps[1].frequency, -5, 6);
    auto c = control(server.address());
    QSignalSpy held(c.get(), &receiver::Control::scanHeld);
    QList<qint64> visited;
    QList<int> readsAt; // the level reads made when each record was tuned
    QObject::connect(c.get(), &receiver::Control::scanAt, c.get(), [&](qint64 key) { visited << key; });
    c->startScan(plan);
    QTRY_VERIFY_WITH_TIMEOUT(visited.size() >= 3, 20000);
    c->stopScan();
    // One stop on the second record, for all six loud reads; the third tuned only once they were done and a
    // quiet one read: the first record's read, six loud, one quiet.
    QCOMPARE(held.size(), 1);
    QCOMPARE(held[0][0].value<qint64>(), qint64(2));
    const QList<qint64> tunes = server.tunes();
    QCOMPARE(tunes.mid(0, 3), (QList<qint64>{7000000, 7100000, 7200000}));
    QVERIFY2(server.levelReads() >= 8, qPrintable(QString::number(server.levelReads())));
}

void TestScan::stopsOnDummyReceiver()
{
    Rigctld rig;
    receiver::ScanPlan plan;
    plan.steps = {{1, 6000000, u("AM")}, {2, 145000000, u("FM")}, {3, 433000000, u("FM")}};
    plan.first = 1;
    plan.settings.dwell = 100;
    plan.settings.threshold = -21; // the dummy's level: -20 and up below 7 MHz, -22 and down above 50 MHz
    plan.settings.delay = 0;
    auto c = control(rig.address());
    QList<qint64> visited;
    QObject::connect(c.get(), &receiver::Control::scanAt, c.get(), [&](qint64 key) { visited << key; });
    QSignalSpy held(c.get(), &receiver::Control::scanHeld);
    c->startScan(plan);
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 20000);
    QCOMPARE(held[0][0].value<qint64>(), qint64(1));
    const auto reading = held[0][1].value<receiver::Reading>();
    QVERIFY(reading.level && *reading.level >= -21);
    QCOMPARE(reading.frequency, 6000000.0);
    QCOMPARE(visited, (QList<qint64>{2, 3, 1}));
    QCOMPARE(rig.rigctl({u("f")}), u("6000000"));
    // The dummy's signal stays: the scan holds there, with no second stop, until it is stopped.
    QCOMPARE(rig.rigctl({u("f")}), u("6000000"));
    QCOMPARE(held.size(), 1);
    QCOMPARE(visited.size(), 3);
    QSignalSpy switched(c.get(), &receiver::Control::scanningChanged);
    c->stopScan();
    QCOMPARE(switched.size(), 1);
    QCOMPARE(switched[0][0].toBool(), false);
    QCOMPARE(switched[0][1].toString(), QString());
}

void TestScan::lostReceiverStopsIt()
{
    auto server = std::make_unique<LevelServer>();
    auto c = control(server->address(), 500);
    QSignalSpy switched(c.get(), &receiver::Control::scanningChanged);
    QList<qint64> visited;
    QObject::connect(c.get(), &receiver::Control::scanAt, c.get(), [&](qint64 key) { visited << key; });
    c->startScan(fiveRecords());
    QTRY_VERIFY_WITH_TIMEOUT(visited.size() >= 2, 20000);
    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!c->isScanning(), 20000);
    QCOMPARE(switched.size(), 2); // on, then off with the reason
    QCOMPARE(switched[1][0].toBool(), false);
    QVERIFY(!switched[1][1].toString().isEmpty());
}

void TestScan::levelOnRequest()
{
    LevelServer server;
    server.loud(145500000, -7, 1);
    auto c = control(server.address());
    QSignalSpy measured(c.get(), &receiver::Control::measured);
    c->measure();
    QTRY_COMPARE_WITH_TIMEOUT(measured.size(), 1, 10000);
    auto r = measured[0][0].value<receiver::Reading>();
    QCOMPARE(r.frequency, 145500000.0);
    QCOMPARE(r.level, std::optional<double>(-7));
    c->measure();
    QTRY_COMPARE_WITH_TIMEOUT(measured.size(), 2, 10000);
    r = measured[1][0].value<receiver::Reading>();
    QCOMPARE(r.level, std::optional<double>(LevelServer::kQuiet));

    Rigctld rig;
    QCOMPARE(rig.rigctl({u("F"), u("3000000")}), QString());
    auto dummy = control(rig.address());
    QSignalSpy fromDummy(dummy.get(), &receiver::Control::measured);
    dummy->measure();
    QTRY_COMPARE_WITH_TIMEOUT(fromDummy.size(), 1, 10000);
    r = fromDummy[0][0].value<receiver::Reading>();
    QCOMPARE(r.frequency, 3000000.0);
    QVERIFY(r.level && *r.level >= -20 && *r.level <= 15);
}

QTEST_MAIN(TestScan)
#include "test_scan.moc"
