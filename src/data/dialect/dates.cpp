/*
 * Converts observation dates between stored ISO text and the locale's short format with a
 * four-digit year. dateFromDisplay splits off a time, lets parseDate try the locale's format, then
 * a two-digit year, then ISO, and has isoText write the result. dateForDisplay goes the other way
 * and hands back unchanged what it cannot read. The caller's `today` matters only for two-digit
 * years, where it decides the century.
 */
#include "dates.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <functional>

namespace data {

namespace {

// Rewrites the runs of pattern letters of a date format, leaving quoted text and separators alone.
// `letter` gets each run (e.g. "dd", "yy") and returns what stands in its place.
QString rewriteRuns(const QString& format, const std::function<QString(const QString&)>& letter,
                    bool keepQuotes = true)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Without a closing quote the literal text reaches to the end of the format.
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += keepQuotes ? format.mid(i, stop - i) : format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = stop;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < n && format[j] == c)
                ++j;
            out += letter(format.mid(i, j - i));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The display format with one- or two-digit day and month accepted on input.
QString lenientFormat(const QString& display)
{
    // Turns dd.MM.yyyy into d.M.yyyy; longer runs are names, not numbers, and must stay whole for
    // Qt to read them.
    return rewriteRuns(display, [](const QString& run) {
        if (run == QStringLiteral("dd") || run == QStringLiteral("MM"))
            return run.left(1);
        return run;
    });
}

// The year of a two-digit `yy` within fifty years either side of `today`, as the old platform read it.
int nearestYear(int yy, const QDate& today)
{
    // The window is the hundred years from today.year() - 50 to today.year() + 49, so each pair of
    // digits fits exactly one year. With today in 2024 it is 1974 to 2073: 74 gives 1974 and 73
    // gives 2073.
    const int base = today.year() - 50;
    // The remainder of a negative number is negative in C++, so 100 is added before the second
    // remainder. For 24 and base 1974: -1950 % 100 is -50, which becomes 50, and 1974 + 50 is
    // 2024.
    return base + ((yy - base) % 100 + 100) % 100;
}

// The display format read with a two-digit year. Qt would put such a year in the 1900s and check the
// day against that year (29.02.00), so the digits are taken apart here. Formats with month or day names
// are left to Qt, with four-digit years only.
std::optional<QDate> parseTwoDigitYear(const QString& text, const QString& display, const QDate& today)
{
    // The display format is translated piece by piece into an expression: dd.MM.yyyy becomes
    // ^(\d{1,2})\.(\d{1,2})\.(\d{2})$ and `order` becomes "dMy". Each captured run must add
    // exactly one letter to `order`, because the captures are later matched to it by position.
    QString regex = QStringLiteral("^");
    QString order; // the runs' letters, in the order of the captures
    for (qsizetype i = 0; i < display.size();) {
        const QChar c = display[i];
        qsizetype j = i + 1;
        if (c == QLatin1Char('\'')) {
            const qsizetype end = display.indexOf(QLatin1Char('\''), j);
            j = end < 0 ? display.size() : end + 1;
            // Quoted text is matched without its quotes and escaped, so that a dot or bracket in
            // it stands for itself.
            regex += QRegularExpression::escape(display.mid(i + 1, (end < 0 ? j : end) - i - 1));
        } else if (c.isLetter()) {
            while (j < display.size() && display[j] == c)
                ++j;
            const bool number =
                c == QLatin1Char('y') || ((c == QLatin1Char('d') || c == QLatin1Char('M')) && j - i <= 2);
            if (!number)
                return std::nullopt;
            // The year takes exactly two digits, so text with a four-digit year cannot match here
            // and be cut short.
            regex += c == QLatin1Char('y') ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
            order += c;
        } else {
            regex += QRegularExpression::escape(QString(c));
        }
        i = j;
    }
    // The loop below reads three captures. Should a letter occur twice, the field left out stays 0
    // and QDate refuses it, since there is no day, month or year 0.
    if (order.size() != 3)
        return std::nullopt;
    const auto m = QRegularExpression(regex + QLatin1Char('$')).match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int day = 0, month = 0, year = 0;
    for (int n = 0; n < 3; ++n) {
        const int value = m.captured(n + 1).toInt();
        if (order[n] == QLatin1Char('d'))
            day = value;
        else if (order[n] == QLatin1Char('M'))
            month = value;
        else
            year = nearestYear(value, today);
    }
    // This constructor takes the year literally and checks the day against it: 29.02.00 resolved
    // to 2000 is valid, while 31.02 is refused in any year.
    const QDate d(year, month, day);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QDate> parseDate(const QString& text, const QLocale& locale, const QDate& today)
{
    const QString display = displayDateFormat(locale);
    // Formats with the full year come first; the two-digit reading runs only when they fail, and
    // ISO input is last. The order lets the locale's own reading win.
    for (const QString& format : {lenientFormat(display), display}) {
        const QDate d = locale.toDate(text, format);
        if (d.isValid())
            return d;
    }
    if (const auto d = parseTwoDigitYear(text, display, today))
        return d;
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    if (iso.match(text).hasMatch()) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<QTime> parseTime(const QString& text)
{
    for (const QString& format : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime t = QTime::fromString(text, format);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

QString isoText(const QDate& date, const QTime& time)
{
    QString s = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Takes an invalid QTime as "no time given" and writes midnight the same way, so one day has
    // one stored form.
    if (time.isValid() && time != QTime(0, 0))
        s += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return s;
}

} // namespace

QString displayDateFormat(const QLocale& locale)
{
    return rewriteRuns(locale.dateFormat(QLocale::ShortFormat), [](const QString& run) {
        return run.front() == QLatin1Char('y') ? QStringLiteral("yyyy") : run;
    });
}

QString dateForDisplay(const QString& stored, const QLocale& locale)
{
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?: (\\d{2}:\\d{2}:\\d{2}))?$"));
    const auto m = iso.match(stored);
    if (!m.hasMatch())
        return stored;
    const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    QTime time(0, 0);
    // The time group is optional; when it is absent, time stays at midnight and is left out of the
    // shown text.
    if (m.hasCaptured(2))
        time = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return stored;
    QString shown = locale.toString(date, displayDateFormat(locale));
    // Seconds appear only when they are not zero: 18:30:00 is shown as 18:30, which parseTime
    // reads back as the same time.
    if (time != QTime(0, 0))
        shown += QLatin1Char(' ') +
                 time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return shown;
}

QString todayForDisplay(const QLocale& locale)
{
    return locale.toString(QDate::currentDate(), displayDateFormat(locale));
}

std::optional<QString> dateFromDisplay(const QString& typed, const QLocale& locale, const QDate& today)
{
    const QString text = typed.trimmed();
    // The time, when there is one, is the last word; the date format itself may hold blanks.
    static const QRegularExpression withTime(QStringLiteral("^(.*\\S)\\s+(\\d{1,2}:\\d{2}(?::\\d{2})?)$"));
    // Under dd.MM.yyyy with today in 2024, "31.12.24 18:30" splits into "31.12.24" and "18:30" and
    // is stored as "2024-12-31 18:30:00". If a part fails, the whole text is tried as a date.
    if (const auto m = withTime.match(text); m.hasMatch()) {
        const auto date = parseDate(m.captured(1), locale, today);
        const auto time = parseTime(m.captured(2));
        if (date && time)
            return isoText(*date, *time);
    }
    if (const auto date = parseDate(text, locale, today))
        return isoText(*date, QTime());
    return std::nullopt;
}

QString dateInputHint(const QLocale& locale)
{
    const bool russian = locale.language() == QLocale::Russian;
    const QString pattern = rewriteRuns(
        displayDateFormat(locale),
        [russian](const QString& run) {
            switch (run.front().unicode()) {
            case 'd':
                return run.size() <= 2 ? (russian ? QStringLiteral("ДД") : QStringLiteral("DD")) : run;
            case 'M':
                return run.size() <= 2 ? (russian ? QStringLiteral("ММ") : QStringLiteral("MM")) : run;
            case 'y':
                return russian ? QStringLiteral("ГГГГ") : QStringLiteral("YYYY");
            default:
                return run;
            }
        },
        false);
    const QString example = locale.toString(QDate(2024, 12, 31), displayDateFormat(locale));
    // The two-argument arg() fills both places of %2 in one pass, so a percent sign in the pattern
    // would not be taken for a placeholder.
    return QStringLiteral("%1, например %2, при необходимости со временем через пробел: %2 18:30")
        .arg(pattern, example);
}

} // namespace data
