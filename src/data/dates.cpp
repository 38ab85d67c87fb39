/*
 * Converts observation dates between the stored ISO text and the form a person reads and types in
 * a locale. displayDateFormat supplies the one pattern that output, parsing and the typing hint
 * share, so a shown date can be typed back. Typed text goes from dateFromDisplay through parseDate
 * and parseTime to isoText; stored text goes through dateForDisplay. Unreadable typed text gives
 * an empty optional, while stored text that is no date comes back unchanged.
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
            // A quote with no partner runs to the end of the format: the rest counts as literal
            // text and the loop still ends.
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += keepQuotes ? format.mid(i, stop - i) : format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = stop;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < n && format[j] == c)
                ++j;
            // j has moved at least one place past i, so a run is never empty and the callbacks may
            // call run.front().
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
    // Only runs of exactly two letters shrink: dd.MM.yyyy becomes d.M.yyyy, while MMM, a month
    // name, stays as it is.
    return rewriteRuns(display, [](const QString& run) {
        if (run == QStringLiteral("dd") || run == QStringLiteral("MM"))
            return run.left(1);
        return run;
    });
}

std::optional<QDate> parseDate(const QString& text, const QLocale& locale)
{
    const QString display = displayDateFormat(locale);
    for (const QString& format : {lenientFormat(display), display}) {
        const QDate d = locale.toDate(text, format);
        if (d.isValid())
            return d;
    }
    // ISO input is the fallback under any locale. The expression checks the shape, including the
    // four-digit year, and fromString then refuses days that do not exist, such as 2024-02-30.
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
    // An invalid time means that none was given. Midnight is dropped too, so a date typed with
    // 0:00 and one typed alone are stored as the same text.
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
    if (m.hasCaptured(2))
        time = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    // The expression checks digits only: 2024-02-30 passes it, fails here and is shown as stored.
    if (!date.isValid() || !time.isValid())
        return stored;
    QString shown = locale.toString(date, displayDateFormat(locale));
    if (time != QTime(0, 0))
        shown += QLatin1Char(' ') +
                 time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return shown;
}

QString todayForDisplay(const QLocale& locale)
{
    return locale.toString(QDate::currentDate(), displayDateFormat(locale));
}

std::optional<QString> dateFromDisplay(const QString& typed, const QLocale& locale)
{
    const QString text = typed.trimmed();
    // The time, when there is one, is the last word; the date format itself may hold blanks.
    static const QRegularExpression withTime(QStringLiteral("^(.*\\S)\\s+(\\d{1,2}:\\d{2}(?::\\d{2})?)$"));
    // When either half cannot be read, the whole text still gets a try as a plain date below;
    // "31.12.2024 25:00" fails there as well and gives an empty result.
    if (const auto m = withTime.match(text); m.hasMatch()) {
        const auto date = parseDate(m.captured(1), locale);
        const auto time = parseTime(m.captured(2));
        if (date && time)
            return isoText(*date, *time);
    }
    if (const auto date = parseDate(text, locale))
        return isoText(*date, QTime());
    return std::nullopt;
}

QString dateInputHint(const QLocale& locale)
{
    const bool russian = locale.language() == QLocale::Russian;
    // The hint is plain text, so quotes around literal parts of the format are removed. Month
    // names, in runs longer than two letters, keep their pattern letters.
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
    // The example uses the same format that parseDate accepts, and 31 can only be the day, which
    // shows the order of the fields.
    const QString example = locale.toString(QDate(2024, 12, 31), displayDateFormat(locale));
    return QStringLiteral("%1, например %2, при необходимости со временем через пробел: %2 18:30")
        .arg(pattern, example);
}

} // namespace data
