/*
 * Turns the values of an old file's rows into ISO dates, numbers and display text. isoFromJetDate
 * works out the calendar date by integer arithmetic, while isoFromText leaves the parsing to Qt;
 * jetDateToIso and textDateToIso wrap the two for callers that want a QString. numberFromText goes
 * through textToNumber in the same way. No state is kept, so the functions can be called in any
 * order.
 */
#include "jetvalues.h"

#include "numbers.h"
#include "utf8.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTime>
#include <cmath>

namespace exchange {

using data::utf8;

namespace {

constexpr double kJetFirstDay = -657434; // 0100-01-01, the first day the old engine knows
constexpr double kJetLastDay = 2958465;  // 9999-12-31

} // namespace

std::optional<std::string> isoFromJetDate(double v)
{
    // The upper bound is the start of the day after the last, so every time on 9999-12-31 gets in.
    // NaN compares false with both bounds, hence the separate finite check.
    if (!std::isfinite(v) || v < kJetFirstDay || v >= kJetLastDay + 1)
        return std::nullopt;
    const double whole = std::trunc(v);
    qint64 seconds = std::llround(std::fabs(v - whole) * 86400.0);
    qint64 days = qint64(whole);
    // A time less than half a second before midnight rounds up to a full day: 1.999999 gives day 1
    // with 86400 seconds, which becomes day 2 at 0 seconds.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    // Civil date from a day count (days since 1970-01-01; 1899-12-30 is day -25569), in 400-year eras.
    const qint64 z = days - 25569 + 719468;
    // Years start on 1 March here, so a leap day comes last and needs no special case. Day 0 gives
    // z 693899, era 4, doe 109511, yoe 299, doy 304 and mp 9: day 30, month 12, year 299 + 1600 =
    // 1899.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The rounding above can carry the end of 9999-12-31 into year 10000, which has no room in
    // four digits.
    if (year < 1 || year > 9999)
        return std::nullopt;
    char buf[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                    ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    auto put = [&buf](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            buf[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    if (seconds == 0)
        return std::string(buf, 10);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    return std::string(buf, 19);
}

std::optional<std::string> isoFromText(const QString& text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() > 2 || parts[0].isEmpty())
        return std::nullopt;
    QDate date = QDate::fromString(parts[0], utf8("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(parts[0], utf8("d.M.yyyy"));
    QTime time(0, 0);
    if (parts.size() == 2) {
        time = QTime::fromString(parts[1], utf8("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(parts[1], utf8("H:mm"));
    }
    // A time that cannot be read refuses the whole value, even beside a good date.
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    const QString iso = time == QTime(0, 0)
                            ? date.toString(utf8("yyyy-MM-dd"))
                            : date.toString(utf8("yyyy-MM-dd ")) + time.toString(utf8("HH:mm:ss"));
    return iso.toStdString();
}

std::optional<double> numberFromText(std::string_view text)
{
    return textToNumber(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

QString valueText(const Value& v)
{
    switch (v.tag) {
    case IntegerValue:
        return QString::number(v.i);
    case RealValue:
        return data::formatReal(v.d);
    case DateValue:
        // A date shows as its day number, not in ISO form.
        return data::formatReal(v.d);
    case TextValue:
        return QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
    default:
        return {};
    }
}

QString jetDateToIso(double days)
{
    const std::optional<std::string> iso = isoFromJetDate(days);
    return iso ? QString::fromLatin1(iso->data(), qsizetype(iso->size())) : QString();
}

QString textDateToIso(const QString& text)
{
    const std::optional<std::string> iso = isoFromText(text);
    return iso ? QString::fromLatin1(iso->data(), qsizetype(iso->size())) : QString();
}

std::optional<double> textToNumber(const QString& text)
{
    QString s = text.trimmed();
    // "7,5" reads as 7.5 and "1,234" as 1.234, while "1,234.5" ends up with two points and gives
    // nullopt.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace exchange
