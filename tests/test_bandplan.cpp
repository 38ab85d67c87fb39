// The band plan the program ships: the services of the band a frequency lies in, as the Radio
// Regulations' Table for Region 1 gives them, in Russian, primary services in capitals.

#include "bandplan.h"
#include "testutil.h"

#include <QLocale>
#include <QTest>

using testutil::u;

// Checks the shipped Region 1 band plan in two ways: by looking up single frequencies, and by
// walking the whole table for gaps, order and totals. A third part feeds English service names to
// the translator with a small name table of its own, so those rows do not depend on the plan's
// data. Qt Test runs each _data slot before the test of the same name and then calls that test
// once per row.
class TestBandPlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void servicesAt_data();
    void servicesAt();
    void bandsCoverTheTable();
    void qualifiers_data();
    void qualifiers();
};

void TestBandPlan::initTestCase()
{
    // The expected texts hold numbers in Russian form, such as 400,1 with a comma, so the default
    // locale is fixed here, before the first test, instead of being taken from the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestBandPlan::servicesAt_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("services"); // joined by " / "
    QTest::addColumn<QString>("footnotes");

    QTest::newRow("40 m amateur") << 7050e3 << 7000e3 << 7100e3
                                  << u("ЛЮБИТЕЛЬСКАЯ / ЛЮБИТЕЛЬСКАЯ СПУТНИКОВАЯ")
                                  << u("5.140, 5.141, 5.141A");
    QTest::newRow("band's lower edge is in it")
        << 7000e3 << 7000e3 << 7100e3 << u("ЛЮБИТЕЛЬСКАЯ / ЛЮБИТЕЛЬСКАЯ СПУТНИКОВАЯ")
        << u("5.140, 5.141, 5.141A");
    // Bands are half-open: 7100 kHz ends 7000–7100 and starts 7100–7200, so the lookup must give
    // the second.
    QTest::newRow("upper edge belongs to the next")
        << 7100e3 << 7100e3 << 7200e3 << u("ЛЮБИТЕЛЬСКАЯ") << u("5.141A, 5.141B, 5.142");
    QTest::newRow("HF aeronautical, off-route")
        << 8992e3 << 8965e3 << 9040e3 << u("ВОЗДУШНАЯ ПОДВИЖНАЯ (OR)") << QString();
    QTest::newRow("FM broadcasting") << 101.7e6 << 100e6 << 108e6 << u("РАДИОВЕЩАТЕЛЬНАЯ")
                                     << u("5.192, 5.194");
    QTest::newRow("2 m") << 145.5e6 << 144e6 << 146e6 << u("ЛЮБИТЕЛЬСКАЯ / ЛЮБИТЕЛЬСКАЯ СПУТНИКОВАЯ")
                         << u("5.216");
    QTest::newRow("time signal, frequency in the locale's words")
        << 10e6 << 9995e3 << 10003e3 << u("СЛУЖБА СТАНДАРТНЫХ ЧАСТОТ И СИГНАЛОВ ВРЕМЕНИ (10000 кГц)")
        << u("5.111");
    // With no services the joined list is an empty string, which QCOMPARE takes as equal to the
    // null QString here.
    QTest::newRow("below 9 kHz: footnotes only") << 82.0 << 0.0 << 9e3 << QString() << u("5.53, 5.54");
}

void TestBandPlan::servicesAt()
{
    QFETCH(double, hz);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, services);
    QFETCH(QString, footnotes);

    // bandAt gives null outside the table; QVERIFY then leaves the function before the pointer is
    // used.
    const data::Band* band = data::BandPlan::region1().bandAt(hz);
    QVERIFY(band);
    QCOMPARE(band->lowHz, low);
    QCOMPARE(band->highHz, high);
    QStringList names;
    // The names are joined in stored order, so a row checks the order of services as well as their
    // wording.
    for (const data::Allocation& a : band->services)
        names << a.service;
    QCOMPARE(names.join(u(" / ")), services);
    QCOMPARE(band->footnotes, footnotes);
}

void TestBandPlan::bandsCoverTheTable()
{
    // The Table runs from 0 Hz to 1000 GHz without a gap, each band once, so a lookup never falls
    // between two bands; primary services stand before secondary ones.
    const auto& bands = data::BandPlan::region1().bands();
    // A wrong size ends the test here, so front() and back() are never called on an empty table.
    QCOMPARE(bands.size(), size_t(498));
    QCOMPARE(bands.front().lowHz, 0.0);
    QCOMPARE(bands.back().highHz, 1e12);
    for (size_t i = 1; i < bands.size(); ++i)
        QCOMPARE(bands[i].lowHz, bands[i - 1].highHz);
    // An empty list counts as partitioned, so bands with footnotes only pass.
    for (const auto& band : bands)
        QVERIFY(std::is_partitioned(band.services.begin(), band.services.end(),
                                    [](const data::Allocation& a) { return a.primary; }));
    QVERIFY(!data::BandPlan::region1().bandAt(-1));
    // 1e12 Hz is the last band's upper edge, which is outside it, so nothing is found there.
    QVERIFY(!data::BandPlan::region1().bandAt(1e12));
    // 1,301 rows name a service (the rest carry a band's footnotes only).
    size_t services = 0;
    for (const auto& band : bands)
        services += band.services.size();
    QCOMPARE(services, size_t(1301));
}

void TestBandPlan::qualifiers_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QString>("russian");
    // Both Mobile and Mobile-Satellite begin this text; the longer must win, or -Satellite would
    // be left over. The trailing space must not reach the result.
    QTest::newRow("longest base name")
        << u("Mobile-Satellite (space-to-Earth) ") << false << u("подвижная спутниковая (космос-Земля)");
    QTest::newRow("two qualifiers") << u("Mobile except aeronautical mobile (R)") << false
                                    << u("подвижная за исключением воздушной подвижной (R)");
    QTest::newRow("primary: the name in capitals, the qualifiers not")
        << u("Mobile-Satellite (Earth-to-space)") << true << u("ПОДВИЖНАЯ СПУТНИКОВАЯ (Земля-космос)");
    QTest::newRow("passive") << u("Space Research (passive)") << false
                             << u("служба космических исследований (пассивная)");
    QTest::newRow("base name ends at a word")
        << u("Meteorological Aids") << false << u("вспомогательная служба метеорологии");
    QTest::newRow("decimal frequency")
        << u("Standard Frequency And Time Signal-Satellite (400.1 MHz)") << false
        << u("спутниковая служба стандартных частот и сигналов времени (400,1 МГц)");
    // A name missing from the table comes back unchanged, without capitals even though the service
    // is primary.
    QTest::newRow("unknown name kept")
        << u("Radio Regulation Service") << true << u("Radio Regulation Service");
}

void TestBandPlan::qualifiers()
{
    QFETCH(QString, english);
    QFETCH(bool, primary);
    QFETCH(QString, russian);
    const QHash<QString, QString> names = {
        {u("Mobile"), u("подвижная")},
        {u("Mobile-Satellite"), u("подвижная спутниковая")},
        {u("Space Research"), u("служба космических исследований")},
        {u("Meteorological"), u("метеорологическая")},
        {u("Meteorological Aids"), u("вспомогательная служба метеорологии")},
        {u("Standard Frequency And Time Signal-Satellite"),
         u("спутниковая служба стандартных частот и сигналов времени")},
    };
    QCOMPARE(data::russianService(english, names, primary), russian);
}

// These tests open no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestBandPlan)
#include "test_bandplan.moc"
