// Numbers typed into the editor's boxes, and frequencies with a unit after them: the text the engine
// gets, in hertz, and the value it makes of that text, exactly.

#include "numbers.h"
#include "testutil.h"

#include <QLocale>
#include <QTest>
#include <charconv>

using testutil::u;

// Feeds typed frequencies through the conversion to hertz and checks the status, the resulting
// text and the number that text reads back as. Each row names the locale to parse under, since the
// decimal separator depends on it. Rejected input is expected to give an empty text and ends the
// check early; accepted text goes on to be parsed as a double. The status enum is declared as a
// metatype so that it can travel through a test data column.
Q_DECLARE_METATYPE(data::TypedNumber::Status)

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void frequency_data();
    void frequency();
};

void TestNumbers::frequency_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("localeName"); // the box's locale
    QTest::addColumn<data::TypedNumber::Status>("status");
    QTest::addColumn<QString>("text"); // what the engine is given, in hertz
    QTest::addColumn<double>("value"); // what it reads from it

    const auto ok = data::TypedNumber::Ok;
    const auto bad = data::TypedNumber::NotANumber;
    const auto large = data::TypedNumber::TooLarge;
    const QString ru = QStringLiteral("ru_RU"), c = QStringLiteral("C");

    // No unit: hertz, as the boxes always took them.
    QTest::newRow("hertz") << u("145500000") << ru << ok << u("145500000") << 145500000.0;
    // The result has a point whatever the locale, because the text is meant for the engine and not
    // for display.
    QTest::newRow("hertz with a comma") << u("7,5") << ru << ok << u("7.5") << 7.5;
    // Without a unit nothing is scaled and the exponent stays as typed; compare the row with both
    // an exponent and a unit, which comes out in plain digits.
    QTest::newRow("hertz, exponent") << u("1.5e6") << ru << ok << u("1.5e6") << 1.5e6;

    // Units, either case, blank optional, the locale's separator or a point.
    QTest::newRow("МГц with comma") << u("7,1 МГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("МГц, no blank") << u("7,1МГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("мгц lower case") << u("7,1 мгц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("МГЦ upper case") << u("7.1 МГЦ") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("кГц") << u("7100 кГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("КГц as the options window writes it")
        << u("7100 КГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("ГГц") << u("1,2 ГГц") << ru << ok << u("1200000000") << 1.2e9;
    QTest::newRow("Гц") << u("500 Гц") << ru << ok << u("500") << 500.0;
    QTest::newRow("M") << u("7.1M") << ru << ok << u("7100000") << 7100000.0;
    // Case is ignored for the single letters as well, so m cannot mean a thousandth.
    QTest::newRow("m is mega too") << u("7.1m") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("k") << u("145500k") << ru << ok << u("145500000") << 145500000.0;
    QTest::newRow("K with a blank") << u("145500 K") << ru << ok << u("145500000") << 145500000.0;
    QTest::newRow("G") << u("2.4G") << ru << ok << u("2400000000") << 2.4e9;
    QTest::newRow("MHz") << u("7.1 MHz") << c << ok << u("7100000") << 7100000.0;
    QTest::newRow("no-break space") << u("7,1\u00a0МГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("blanks around") << u("  7,1 МГц ") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("C locale, point") << u("7.1 МГц") << c << ok << u("7100000") << 7100000.0;

    // Decimal scaling, where binary arithmetic would round.
    QTest::newRow("0.1 МГц") << u("0,1 МГц") << ru << ok << u("100000") << 100000.0;
    // Mega moves the decimal point six places right: 7.1234567 becomes 7123456.7, with the last
    // digit kept as a fraction of a hertz.
    QTest::newRow("fraction of a hertz left")
        << u("7,1234567 МГц") << ru << ok << u("7123456.7") << 7123456.7;
    QTest::newRow("small fraction") << u("0,0000015 кГц") << ru << ok << u("0.0015") << 0.0015;
    QTest::newRow("leading point") << u(".5 k") << ru << ok << u("500") << 500.0;
    QTest::newRow("trailing point") << u("7. M") << ru << ok << u("7000000") << 7000000.0;
    QTest::newRow("zeros trimmed") << u("007,100 МГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("zero") << u("0 МГц") << ru << ok << u("0") << 0.0;
    // The typed exponent and the unit's add up: 3 + 3 gives 1.5e6, written out as 1500000.
    QTest::newRow("exponent and unit") << u("1,5e3 кГц") << ru << ok << u("1500000") << 1.5e6;
    // Here -1 + 6 leaves 71e5, which is 7100000.
    QTest::newRow("negative exponent and unit") << u("71e-1 МГц") << ru << ok << u("7100000") << 7.1e6;
    QTest::newRow("negative") << u("-7,1 МГц") << ru << ok << u("-7100000") << -7100000.0;
    // The plus is dropped from the text; std::from_chars, used to read it back, does not accept a
    // leading plus.
    QTest::newRow("plus sign") << u("+7,1 МГц") << ru << ok << u("7100000") << 7100000.0;
    QTest::newRow("huge, written with an exponent") << u("1e100 ГГц") << ru << ok << u("1e109") << 1e109;
    // 1e300 fits a double, but nine more powers of ten make 1e309, past the largest double of
    // about 1.8e308. The range therefore has to be judged after scaling.
    QTest::newRow("beyond reals once scaled") << u("1e300 ГГц") << ru << large << QString() << 0.0;
    QTest::newRow("beyond reals before") << u("1e999 k") << ru << large << QString() << 0.0;
    // 1e-397 is below the smallest positive double, yet it counts as a number: the status is Ok,
    // the text keeps its exponent, and the value read is 0. Only the large end is refused.
    QTest::newRow("tiny stays tiny") << u("1e-400 k") << ru << ok << u("1e-397") << 0.0;

    // Not a frequency.
    QTest::newRow("unit alone") << u("МГц") << ru << bad << QString() << 0.0;
    QTest::newRow("unknown unit") << u("7,1 мм") << ru << bad << QString() << 0.0;
    QTest::newRow("milli is no unit here") << u("7 мГцц") << ru << bad << QString() << 0.0;
    QTest::newRow("two units") << u("7 k M") << ru << bad << QString() << 0.0;
    // A blank is allowed before the unit but not between digits, even though the Russian locale
    // groups thousands with a space.
    QTest::newRow("group separator") << u("7 100 кГц") << ru << bad << QString() << 0.0;
    QTest::newRow("comma and point") << u("1,500.5 k") << ru << bad << QString() << 0.0;
    QTest::newRow("a dangling exponent") << u("1e") << ru << bad << QString() << 0.0;
    // Empty input is reported as not a number, which keeps it distinct from a typed zero.
    QTest::newRow("empty") << QString() << ru << bad << QString() << 0.0;
}

void TestNumbers::frequency()
{
    QFETCH(QString, typed);
    QFETCH(QString, localeName);
    QFETCH(data::TypedNumber::Status, status);
    QFETCH(QString, text);
    QFETCH(double, value);

    const data::TypedNumber n = data::frequencyFromDisplay(typed, QLocale(localeName));
    QCOMPARE(n.status, status);
    // Compared for rejected rows too, where it must be empty.
    QCOMPARE(n.text, text);
    if (status != data::TypedNumber::Ok)
        return;
    // The engine reads the text as the nearest double, as from_chars does; the exact value is that of the
    // decimal text, not of a product computed in binary.
    double read = 0;
    // The array is kept in a variable because both pointers passed to from_chars must point into
    // the same living buffer.
    const QByteArray latin = n.text.toLatin1();
    // The parse ignores the locale. When the number is out of a double's range, from_chars leaves
    // its target alone, so the starting 0 is what the 1e-397 row compares.
    std::from_chars(latin.constData(), latin.constEnd(), read);
    QCOMPARE(read, value);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
