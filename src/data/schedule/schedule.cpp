/*
 * Reads the text fields of a broadcast schedule into a Schedule and tells whether such a slot is
 * on air at a moment. parseSchedule() takes the hours, then the days, then the season's dates;
 * wrong hours give nothing, while day codes it cannot read mark the slot irregular. onAir() finds
 * the UTC minute and the date the slot started on, which startsOn() tests against dates, weekday
 * and week of the month. Parsing and testing both count dates by dayOfYear(), so they agree on a
 * year of 365 days.
 */
#include "schedule.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace data {

namespace {

// A schedule gives a lone start or stop date for the season it is published for, which lasts at most
// seven months (EiBi's A season, late March to late October); the other end is taken that far away.
constexpr int kSeasonDays = 214;

const std::array<const char*, 7> kDayNames = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
const std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<const char*, 12> kRomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                  "VII", "VIII", "IX",  "X",  "XI", "XII"};
constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int dayIndex(QStringView name)
{
    for (int i = 0; i < 7; ++i)
        if (name.compare(QLatin1String(kDayNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

template <size_t N> int indexIn(const std::array<const char*, N>& names, QStringView name)
{
    for (size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Days from `from` to `to` through the week: «We-Mo» is Wednesday to Monday.
int dayRange(int from, int to)
{
    int mask = 0;
    // `to` must be 0 … 6, or the loop never ends. We-Mo is 2 to 0 and sets bits 2 to 6 and 0,
    // which is 125; equal ends give the one day.
    for (int d = from;; d = (d + 1) % 7) {
        mask |= 1 << d;
        if (d == to)
            return mask;
    }
}

// «Mo», «SaSu», «Mo-Fr»: one item of a comma-separated list of days; 0 when it is none.
int namedDays(QStringView item)
{
    if (item.size() == 5 && item[2] == QLatin1Char('-')) {
        const int from = dayIndex(item.first(2)), to = dayIndex(item.last(2));
        return from < 0 || to < 0 ? 0 : dayRange(from, to);
    }
    if (item.isEmpty() || item.size() % 2)
        return 0;
    int mask = 0;
    for (qsizetype i = 0; i < item.size(); i += 2) {
        const int d = dayIndex(item.mid(i, 2));
        if (d < 0)
            return 0;
        mask |= 1 << d;
    }
    return mask;
}

// «DDMM» as a day of the year; 0 when it is none.
int dateDay(QString text)
{
    text = text.trimmed();
    // The suffix is cut before the match, as the pattern takes four digits and nothing after them:
    // «2610[1024]» reads as 26 October, day 299.
    if (const qsizetype bracket = text.indexOf(QLatin1Char('[')); bracket >= 0)
        text.truncate(bracket);
    static const QRegularExpression ddmm(QStringLiteral("^(\\d\\d)(\\d\\d)$"));
    const auto m = ddmm.match(text);
    if (!m.hasMatch())
        return 0;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    return dayOfYear(month, day);
}

int minutes(QStringView hhmm)
{
    if (hhmm.size() != 4)
        return -1;
    bool ok = false;
    const int hours = hhmm.first(2).toInt(&ok);
    if (!ok)
        return -1;
    const int mins = hhmm.last(2).toInt(&ok);
    if (!ok || hours > 24 || mins > 59 || (hours == 24 && mins))
        return -1;
    return hours * 60 + mins;
}

// Sets the days of `s` from EiBi's codes.
void readDays(Schedule& s, const QString& text)
{
    s.daysText = text.trimmed();
    const QString days = s.daysText;
    if (days.isEmpty())
        return;
    // Digits may stand apart, «123 5 7», as a column of the week's days.
    static const QRegularExpression digits(QStringLiteral("^[1-7][1-7 ]*$"));
    if (digits.match(days).hasMatch()) {
        // The default is every day, so it is cleared first: «123 5 7» sets bits 0, 1, 2, 4 and 6,
        // which is 87.
        s.days = 0;
        for (QChar c : days) {
            if (c != QLatin1Char(' '))
                s.days |= 1 << (c.digitValue() - 1);
        }
        return;
    }
    int mask = 0;
    for (const QString& item : days.split(QLatin1Char(','))) {
        const int m = namedDays(item.trimmed());
        // One unknown item drops the whole list, and the text goes on to the forms below.
        if (!m) {
            mask = 0;
            break;
        }
        mask |= m;
    }
    if (mask) {
        s.days = mask;
        return;
    }
    static const QRegularExpression nth(QStringLiteral("^([1-5])\\.([A-Za-z]{2})$"));
    if (const auto m = nth.match(days); m.hasMatch() && dayIndex(m.captured(2)) >= 0) {
        s.weekOfMonth = m.captured(1).toInt();
        s.days = 1 << dayIndex(m.captured(2));
        return;
    }
    static const QRegularExpression date(QStringLiteral("^(\\d{1,2})([A-Za-z]{3})$"));
    if (const auto m = date.match(days); m.hasMatch() && indexIn(kMonthNames, m.captured(2)) >= 0) {
        const int month = indexIn(kMonthNames, m.captured(2)) + 1, day = m.captured(1).toInt();
        // «9Apr» is 31 + 28 + 31 + 9 = 99 at both ends, the weekdays left open; a day such as 32
        // falls through and ends as irregular.
        if (day >= 1 && day <= 31) {
            s.fromDay = s.toDay = dayOfYear(month, day);
            return;
        }
    }
    static const QRegularExpression months(QStringLiteral("^([IVX]+)-([IVX]+)$"));
    if (const auto m = months.match(days); m.hasMatch()) {
        const int from = indexIn(kRomanMonths, m.captured(1)), to = indexIn(kRomanMonths, m.captured(2));
        if (from >= 0 && to >= 0) {
            // «VI-XI» is 152 to 334; «XI-II» puts toDay before fromDay, which inDates() reads as
            // over the new year.
            s.fromDay = dayOfYear(from + 1, 1);
            s.toDay = dayOfYear(to + 1, kMonthDays[size_t(to)]);
            return;
        }
    }
    s.irregular = true;
}

bool inDates(const Schedule& s, const QDate& date)
{
    if (!s.fromDay)
        return true;
    const int d = dayOfYear(date.month(), date.day());
    // With 302 to 88 either test is enough: day 10 passes, day 200 does not.
    return s.fromDay <= s.toDay ? d >= s.fromDay && d <= s.toDay : d >= s.fromDay || d <= s.toDay;
}

// Whether a slot that starts on `date` may start then at all.
bool startsOn(const Schedule& s, const QDate& date)
{
    if (!inDates(s, date))
        return false;
    // Irregular days lift the weekday and week tests, not the dates tested above.
    if (s.irregular)
        return true;
    if (!(s.days & (1 << (date.dayOfWeek() - 1))))
        return false;
    // Weeks count from the 1st, not from a Monday: day 7 is in week 1, day 8 is 7 / 7 + 1 = 2.
    return !s.weekOfMonth || (date.day() - 1) / 7 + 1 == s.weekOfMonth;
}

QString hhmm(int minute)
{
    return QStringLiteral("%1%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int dayOfYear(int month, int day)
{
    // `month` must be 1 … 12, as it indexes the table. A day past the month's end counts as its
    // last, so 29 February is 59 like the 28th.
    int d = std::min(day, kMonthDays[size_t(month - 1)]);
    for (int m = 1; m < month; ++m)
        d += kMonthDays[size_t(m - 1)];
    return d;
}

std::optional<Schedule> parseSchedule(const QString& time, const QString& days, const QString& start,
                                      const QString& stop)
{
    const QString t = time.trimmed();
    if (t.size() != 9 || t[4] != QLatin1Char('-'))
        return std::nullopt;
    Schedule s;
    s.startMinute = minutes(QStringView(t).first(4));
    s.endMinute = minutes(QStringView(t).last(4));
    if (s.startMinute < 0 || s.startMinute >= 1440 || s.endMinute < 0)
        return std::nullopt;
    // An end of 0000 and one of 2400 become the same value, which text() writes as 2400;
    // «0000-0000» is thus the whole day.
    if (s.endMinute == 0)
        s.endMinute = 1440;
    // Read before the season's dates, since a date or months found here keep those out.
    readDays(s, days);
    const int from = dateDay(start), to = dateDay(stop);
    if ((from || to) && !s.fromDay) {
        // A date the days gave («9Apr») stands; the season's dates would not narrow it.
        s.fromDay = from ? from : (to - kSeasonDays + 364) % 365 + 1;
        // A lone start of 300 ends at (300 + 214 - 1) % 365 + 1 = 149, over the new year; a lone
        // stop of 100 likewise starts at 251. Taking one off and adding it back keeps the result
        // in 1 … 365, as 0 would mean no date.
        s.toDay = to ? to : (from + kSeasonDays - 1) % 365 + 1;
    }
    return s;
}

std::optional<Schedule> parseScheduleLine(const QString& line)
{
    const QString text = line.simplified();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? parseSchedule(text) : parseSchedule(text.left(space), text.mid(space + 1));
}

bool Schedule::onAir(const QDateTime& moment) const
{
    const QDateTime utc = moment.toUTC();
    // Seconds are dropped and the end minute is off air: «0600-0700» lasts until 06:59:59.
    const int minute = utc.time().hour() * 60 + utc.time().minute();
    const QDate today = utc.date();
    if (startMinute < endMinute)
        return minute >= startMinute && minute < endMinute && startsOn(*this, today);
    // Past midnight: the evening part started today, the morning part yesterday.
    if (minute >= startMinute)
        return startsOn(*this, today);
    // Equal ends come here too: «0600-0600» runs a full day, and before 06:00 it is yesterday's
    // slot.
    return minute < endMinute && startsOn(*this, today.addDays(-1));
}

QString Schedule::text() const
{
    const QString time = hhmm(startMinute) + QLatin1Char('-') + hhmm(endMinute);
    // Dates from the start and stop fields are not written, so a slot read back from this text has
    // lost them.
    return daysText.isEmpty() ? time : time + QLatin1Char(' ') + daysText;
}

} // namespace data
