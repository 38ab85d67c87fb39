/*
 * Converts numbers between the locale's written form and the plain form with "-" and "." that the
 * engine reads, in both directions, and picks the locale to do it with.
 */
#include "numbers.h"

#include "query.h"

#include <QRegularExpression>
#include <charconv>

namespace data {

TypedNumber numberFromDisplay(const QString& typed, const QLocale& locale)
{
    QString text = typed.trimmed();
    // The grid writes a negative number with the locale's own minus sign.
    const QString minus = locale.negativeSign();
    if (minus != QStringLiteral("-") && text.startsWith(minus))
        text.replace(0, minus.size(), QStringLiteral("-"));
    const QString point = locale.decimalPoint();
    // With a decimal comma, "1,5" becomes "1.5" and a typed "1.5" stays as it is; "1.234,5" and
    // "1,2,3" are left alone and then fail the pattern below.
    if (point != QStringLiteral(".") && text.count(point) == 1 && !text.contains(QLatin1Char('.')))
        text.replace(point, QStringLiteral("."));
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        return {};
    const QByteArray latin = text.toLatin1();
    // std::from_chars takes a leading minus but not a plus.
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, latin.constEnd(), value);
    // An underflow is left to the engine, which reads it as zero.
    if (ec == std::errc::result_out_of_range && !latin.contains("e-") && !latin.contains("E-"))
        return {TypedNumber::TooLarge, {}};
    // The parsed double served only as the range check; returning the text keeps every digit
    // typed.
    return {TypedNumber::Ok, text};
}

QString numberForDisplay(double value, const QLocale& locale)
{
    QString s = formatReal(value);
    s.replace(QLatin1Char('.'), locale.decimalPoint());
    if (s.startsWith(QLatin1Char('-')))
        s.replace(0, 1, locale.negativeSign());
    return s;
}

QLocale programLocale(const QLocale& system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return system;
}

} // namespace data
