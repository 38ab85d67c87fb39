// Observation dates between the stored ISO text and what the user reads and types.

#include "dates.h"
#include "testutil.h"

#include <QDate>
#include <QTest>

namespace {

using testutil::u;

// The four locales differ in field order and separator: day first with dots for Russian and
// German, month first with slashes for US, year first with slashes for Chinese. Text that is valid
// in one may be refused in another.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kChina(QLocale::Chinese, QLocale::China);

} // namespace

// Qt Test finds the tests through the private slots and runs a slot once per row of the slot named
// like it with _data added. dateForDisplay() is checked one way, dateFromDisplay() the other way,
// and roundTrip() joins the two.
class TestDates : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. today() passes no locale and expects dots between the
    // fields, so the default is fixed here instead of coming from the machine.
    void initTestCase() { QLocale::setDefault(kRussian); }

    void displayFormat_data();
    void displayFormat();
    void shown_data();
    void shown();
    void read_data();
    void read();
    void twoDigitYear_data();
    void twoDigitYear();
    void roundTrip_data();
    void roundTrip();
    void today();
    void hint_data();
    void hint();
};

// In these patterns a single M or d means no leading zero, so 1 March 2024 is 2024/3/1 in Chinese
// but 01.03.2024 in German. The year has four digits in each row, whatever the locale's own short
// format says.
void TestDates::displayFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("format");
    QTest::newRow("Russian") << kRussian << u("dd.MM.yyyy");
    QTest::newRow("US: two-digit year widened") << kUs << u("M/d/yyyy");
    QTest::newRow("German: two-digit year widened") << kGerman << u("dd.MM.yyyy");
    QTest::newRow("Chinese") << kChina << u("yyyy/M/d");
}

void TestDates::displayFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, format);
    QCOMPARE(data::displayDateFormat(locale), format);
}

// The time is cut down as far as nothing is lost: 18:30:15 stays whole, 18:30:00 becomes 18:30,
// and 00:00:00 disappears.
void TestDates::shown_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("date") << kRussian << u("2024-12-31") << u("31.12.2024");
    QTest::newRow("leading zeros") << kRussian << u("2024-01-05") << u("05.01.2024");
    QTest::newRow("time without seconds") << kRussian << u("2024-12-31 18:30:00") << u("31.12.2024 18:30");
    QTest::newRow("time with seconds") << kRussian << u("2024-12-31 18:30:15") << u("31.12.2024 18:30:15");
    QTest::newRow("midnight is the date alone") << kRussian << u("2024-12-31 00:00:00") << u("31.12.2024");
    // Hour and minute are zero here, yet the time must stay. A midnight check that ignored the
    // seconds would drop these five.
    QTest::newRow("seconds after midnight")
        << kRussian << u("2024-12-31 00:00:05") << u("31.12.2024 00:00:05");
    QTest::newRow("early year") << kRussian << u("0999-01-01") << u("01.01.0999");
    QTest::newRow("empty") << kRussian << QString() << QString();
    // Text that is no valid date comes back unchanged, so the user still sees what is stored. An
    // impossible day is not rolled over either: 2023-02-29 does not turn into 1 March.
    QTest::newRow("not a date: as it is") << kRussian << u("вчера") << u("вчера");
    QTest::newRow("no such day: as it is") << kRussian << u("2023-02-29") << u("2023-02-29");
    QTest::newRow("no such hour: as it is")
        << kRussian << u("2024-12-31 25:00:00") << u("2024-12-31 25:00:00");
    // The date follows the locale but the time does not: US text also gets the 24-hour form with
    // leading zeros, 07:05 and no AM.
    QTest::newRow("US") << kUs << u("2024-12-31 07:05:00") << u("12/31/2024 07:05");
    QTest::newRow("German") << kGerman << u("2024-03-01") << u("01.03.2024");
    QTest::newRow("Chinese") << kChina << u("2024-03-01") << u("2024/3/1");
}

void TestDates::shown()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(data::dateForDisplay(stored, locale), shown);
}

void TestDates::read_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // null: refused

    QTest::newRow("display format") << kRussian << u("31.12.2024") << u("2024-12-31");
    // Reading is looser than the display format dd.MM.yyyy: leading zeros may be missing. The
    // order still holds, so 1.2.2024 is 1 February, not 2 January.
    QTest::newRow("one-digit day and month") << kRussian << u("1.2.2024") << u("2024-02-01");
    QTest::newRow("blanks around") << kRussian << u("  31.12.2024 ") << u("2024-12-31");
    QTest::newRow("leap day") << kRussian << u("29.02.2024") << u("2024-02-29");
    QTest::newRow("with time") << kRussian << u("31.12.2024 18:30") << u("2024-12-31 18:30:00");
    QTest::newRow("with seconds, one-digit hour")
        << kRussian << u("31.12.2024 8:05:15") << u("2024-12-31 08:05:15");
    QTest::newRow("several blanks before the time")
        << kRussian << u("31.12.2024   18:30") << u("2024-12-31 18:30:00");
    // Midnight is stored without a time, so this text and plain 31.12.2024 give the same stored
    // value. It mirrors the midnight row in shown_data().
    QTest::newRow("midnight is the date alone") << kRussian << u("31.12.2024 00:00") << u("2024-12-31");
    // ISO text is understood under a Russian locale too, with the same freedom about leading
    // zeros.
    QTest::newRow("ISO") << kRussian << u("2024-12-31") << u("2024-12-31");
    QTest::newRow("ISO with time") << kRussian << u("2024-12-31 18:30:00") << u("2024-12-31 18:30:00");
    QTest::newRow("ISO, one-digit month") << kRussian << u("2024-3-1") << u("2024-03-01");
    QTest::newRow("US") << kUs << u("12/31/2024 18:30") << u("2024-12-31 18:30:00");
    QTest::newRow("Chinese") << kChina << u("2024/3/1") << u("2024-03-01");

    QTest::newRow("empty") << kRussian << QString() << QString();
    QTest::newRow("blanks only") << kRussian << u("   ") << QString();
    QTest::newRow("letters") << kRussian << u("вчера") << QString();
    // A year has two or four digits. 024 is neither padded nor cut to 24, since either would be a
    // guess.
    QTest::newRow("three-digit year") << kRussian << u("31.12.024") << QString();
    QTest::newRow("one-digit year") << kRussian << u("31.12.4") << QString();
    QTest::newRow("no such day") << kRussian << u("32.12.2024") << QString();
    QTest::newRow("no leap day") << kRussian << u("29.02.2023") << QString();
    QTest::newRow("no such month") << kRussian << u("01.13.2024") << QString();
    // Hour 24 is refused rather than taken as midnight of the next day.
    QTest::newRow("hour 24") << kRussian << u("31.12.2024 24:00") << QString();
    QTest::newRow("minute 60") << kRussian << u("31.12.2024 18:60") << QString();
    QTest::newRow("time alone") << kRussian << u("18:30") << QString();
    QTest::newRow("trailing words") << kRussian << u("31.12.2024 вечером") << QString();
    // Day and month stand in the Russian order here, so the slashes alone are enough for a
    // refusal.
    QTest::newRow("other separators") << kRussian << u("31/12/2024") << QString();
    QTest::newRow("another locale's order") << kRussian << u("12/31/2024") << QString();
    QTest::newRow("ISO, no such month") << kRussian << u("2024-13-01") << QString();
}

void TestDates::read()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const std::optional<QString> got = data::dateFromDisplay(typed, locale);
    // The test is for null, not for empty: QString() in the table means that dateFromDisplay()
    // must return no value. If it returns one after all, the failure message prints it.
    if (stored.isNull()) {
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
    } else {
        // A failed QVERIFY leaves the function, so the next line dereferences got only when it
        // holds a value.
        QVERIFY(got);
        QCOMPARE(*got, stored);
    }
}

void TestDates::twoDigitYear_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // null: refused

    // A fixed day keeps the rows independent of the clock. With 2026 as the current year, two
    // digits fall into 1976 to 2075: 76 gives 1976 and 75 gives 2075. Calendar years count, not
    // days, because 1 January 1976 is almost 51 years before this day and is still accepted as
    // 1976.
    const QDate day(2026, 12, 22);
    QTest::newRow("this century") << kRussian << day << u("31.12.24") << u("2024-12-31");
    QTest::newRow("last century") << kRussian << day << u("01.05.80") << u("1980-05-01");
    QTest::newRow("fifty years back") << kRussian << day << u("01.01.76") << u("1976-01-01");
    QTest::newRow("forty-nine years on") << kRussian << day << u("01.01.75") << u("2075-01-01");
    QTest::newRow("this year") << kRussian << day << u("22.12.26") << u("2026-12-22");
    QTest::newRow("one-digit day and month") << kRussian << day << u("1.2.03") << u("2003-02-01");
    QTest::newRow("with time") << kRussian << day << u("31.12.24 18:30") << u("2024-12-31 18:30:00");
    // 1900 had no 29 February but 2000 did, so the century must be settled before the day is
    // checked.
    QTest::newRow("leap day of 2000") << kRussian << day << u("29.02.00") << u("2000-02-29");
    QTest::newRow("no leap day in 2023") << kRussian << day << u("29.02.23") << QString();
    QTest::newRow("no such month") << kRussian << day << u("01.13.24") << QString();
    // In 2090 the window is 2040 to 2139, so 80 means 2080. In 1960, the next row, it is 1910 to
    // 2009, so 24 means 1924.
    QTest::newRow("the window moves with today")
        << kRussian << QDate(2090, 6, 1) << u("01.05.80") << u("2080-05-01");
    QTest::newRow("and back") << kRussian << QDate(1960, 6, 1) << u("01.05.24") << u("1924-05-01");
    // 1980 lies outside the window of 2090 and must stay, as the window applies to two-digit years
    // alone.
    QTest::newRow("four digits are as typed")
        << kRussian << QDate(2090, 6, 1) << u("01.05.1980") << u("1980-05-01");
    QTest::newRow("US") << kUs << day << u("12/31/24") << u("2024-12-31");
    QTest::newRow("Chinese, year first") << kChina << day << u("99/3/1") << u("1999-03-01");
    QTest::newRow("other separators") << kRussian << day << u("31/12/24") << QString();
}

void TestDates::twoDigitYear()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, today);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const std::optional<QString> got = data::dateFromDisplay(typed, locale, today);
    if (stored.isNull()) {
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
    } else {
        QVERIFY(got);
        QCOMPARE(*got, stored);
    }
}

void TestDates::roundTrip_data()
{
    QTest::addColumn<QLocale>("locale");
    // The British locale appears in no other table; it is tested here for reversibility without
    // fixing its format.
    for (const QLocale& l :
         {kRussian, kUs, kGerman, kChina, QLocale(QLocale::English, QLocale::UnitedKingdom)})
        QTest::newRow(qPrintable(l.name())) << l;
}

void TestDates::roundTrip()
{
    QFETCH(QLocale, locale);
    // The values sit at the edges: a year below 1000, the last four-digit year, a leap day just
    // before midnight, a time whose seconds are dropped when shown, and one second after midnight.
    for (const QString& stored :
         {u("2024-12-31"), u("1999-01-02"), u("0800-06-15"), u("9999-12-31"), u("2024-02-29 23:59:59"),
          u("2024-07-04 12:00:00"), u("2024-07-04 00:00:01")}) {
        const QString shown = data::dateForDisplay(stored, locale);
        // dateForDisplay() returns text it can't read unchanged, and dateFromDisplay() accepts
        // ISO. Without this check a conversion that did nothing would pass the round trip.
        QVERIFY2(shown != stored, qPrintable(shown));
        // A refusal becomes a text that can't equal the stored one, so the comparison fails and
        // shows what was refused.
        QCOMPARE(data::dateFromDisplay(shown, locale).value_or(u("refused: ") + shown), stored);
    }
}

void TestDates::today()
{
    // The date is taken before and after the call because midnight may pass in between; either day
    // is then a correct answer.
    const QString before = QDate::currentDate().toString(Qt::ISODate);
    const QString shown = data::todayForDisplay();
    const QString after = QDate::currentDate().toString(Qt::ISODate);
    // Ten characters with a dot at index 2 fit dd.MM.yyyy. The length comes first, so at(2) stays
    // in range.
    QCOMPARE(shown.size(), 10);
    QCOMPARE(shown.at(2), QLatin1Char('.'));
    const QString stored = data::dateFromDisplay(shown).value_or(QString());
    QVERIFY2(stored == before || stored == after, qPrintable(shown));
}

void TestDates::hint_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("hint");
    // The wording is Russian for both locales; the pattern and the two examples follow the locale.
    // The US pattern is padded to MM/DD although the display format is M/d/yyyy.
    QTest::newRow("Russian")
        << kRussian
        << u("ДД.ММ.ГГГГ, например 31.12.2024, при необходимости со временем через пробел: "
             "31.12.2024 18:30");
    QTest::newRow("US") << kUs
                        << u("MM/DD/YYYY, например 12/31/2024, при необходимости со временем через пробел: "
                             "12/31/2024 18:30");
}

void TestDates::hint()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, hint);
    QCOMPARE(data::dateInputHint(locale), hint);
}

QTEST_GUILESS_MAIN(TestDates)
#include "test_dates.moc"
