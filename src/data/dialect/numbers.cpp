/*
 * Converts numbers between the text shown in a locale and plain text with a dot and an ASCII
 * minus. Typed input is normalised, checked against a pattern and tested for range, and the result
 * carries the text, not the parsed double. Frequencies pass the same check first, then have their
 * unit applied to the decimal digits as a string, which avoids binary rounding. The way back
 * formats the double plainly and then puts in the locale's point and minus.
 */
#include "numbers.h"

#include <QRegularExpression>
#include <charconv>

namespace data {

// Digit grouping is not stripped, so "1 234" fails the pattern and gives a default-constructed
// result, as empty input does.
TypedNumber numberFromDisplay(const QString& typed, const QLocale& locale)
{
    QString text = typed.trimmed();
    // The grid writes a negative number with the locale's own minus sign.
    const QString minus = locale.negativeSign();
    if (minus != QStringLiteral("-") && text.startsWith(minus))
        text.replace(0, minus.size(), QStringLiteral("-"));
    const QString point = locale.decimalPoint();
    // With a comma locale "7,1" becomes "7.1", but "1,234.5" already holds a dot, stays as typed
    // and is refused by the pattern.
    if (point != QStringLiteral(".") && text.count(point) == 1 && !text.contains(QLatin1Char('.')))
        text.replace(point, QStringLiteral("."));
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        return {};
    const QByteArray latin = text.toLatin1();
    // std::from_chars takes no leading plus, which the pattern allows, so parsing starts after it;
    // the returned text keeps it.
    const char* begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, latin.constEnd(), value);
    // An underflow is left to the engine, which reads it as zero.
    if (ec == std::errc::result_out_of_range && !latin.contains("e-") && !latin.contains("E-"))
        return {TypedNumber::TooLarge, {}};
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
    // The C locale carries no regional conventions; Russian brings the decimal comma.
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Russian, QLocale::Russia);
    return system;
}

namespace {

// The power of ten of a unit typed after a frequency; -1 for no unit known.
int unitPower(const QString& unit)
{
    // Folding makes "M" and "m" one unit, 10^6.
    const QString u = unit.toCaseFolded();
    if (u == QStringLiteral("гц") || u == QStringLiteral("hz"))
        return 0;
    if (u == QStringLiteral("кгц") || u == QStringLiteral("khz") || u == QStringLiteral("k"))
        return 3;
    if (u == QStringLiteral("мгц") || u == QStringLiteral("mhz") || u == QStringLiteral("m"))
        return 6;
    if (u == QStringLiteral("ггц") || u == QStringLiteral("ghz") || u == QStringLiteral("g"))
        return 9;
    return -1;
}

// `number` (as numberFromDisplay() gives it) times 10^power, written out in decimal.
QString scaled(const QString& number, int power)
{
    QString mantissa = number;
    qint64 exponent = power;
    const qsizetype e = mantissa.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        const qint64 written = mantissa.mid(e + 1).toLongLong(&ok);
        // Beyond that a number is infinite, which the caller has refused, or zero, which stays zero.
        if (!ok)
            return number;
        exponent += written;
        mantissa.truncate(e);
    }
    QString sign;
    if (mantissa.startsWith(QLatin1Char('-')) || mantissa.startsWith(QLatin1Char('+'))) {
        if (mantissa[0] == QLatin1Char('-'))
            sign = QStringLiteral("-");
        mantissa.remove(0, 1);
    }
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    QString digits = mantissa;
    // Dropping the point is paid for in the exponent: "14.074" with power 6 gives digits 14074 and
    // exponent 6 - 3 = 3, hence 14074000.
    if (point >= 0) {
        digits.remove(point, 1);
        exponent -= mantissa.size() - point - 1;
    }
    // The value is digits x 10^exponent.
    while (digits.size() > 1 && digits[0] == QLatin1Char('0'))
        digits.remove(0, 1);
    if (digits == QStringLiteral("0"))
        return digits;
    // Trailing zeros cancel against a negative exponent, so "1.2340000" with power 3 ends as
    // "1234", not "1234.0000".
    while (exponent < 0 && digits.endsWith(QLatin1Char('0')) && digits.size() > 1) {
        digits.chop(1);
        ++exponent;
    }
    // Keeps exponent notation for extreme values, which bounds the zeros written out below.
    if (exponent > 40 || exponent < -40 - digits.size())
        return sign + digits + QStringLiteral("e") + QString::number(exponent);
    if (exponent >= 0)
        return sign + digits + QString(qsizetype(exponent), QLatin1Char('0'));
    // Counts the digits left of the point: 12345 with exponent -1 gives 4, so "1234.5"; 1 with
    // exponent -2 gives -1, so one zero follows the point: "0.01".
    const qsizetype whole = digits.size() + exponent;
    if (whole > 0)
        return sign + digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
    return sign + QStringLiteral("0.") + QString(-whole, QLatin1Char('0')) + digits;
}

} // namespace

TypedNumber frequencyFromDisplay(const QString& typed, const QLocale& locale)
{
    static const QRegularExpression withUnit(QStringLiteral("^(.*?)\\s*(\\p{L}+)$"));
    const QString text = typed.trimmed();
    const QRegularExpressionMatch m = withUnit.match(text);
    if (!m.hasMatch())
        return numberFromDisplay(text, locale);
    const int power = unitPower(m.captured(2));
    // "1e5" ends in a digit; a letter at the end is a unit or a mistake.
    if (power < 0)
        return {};
    TypedNumber number = numberFromDisplay(m.captured(1), locale);
    if (number.status != TypedNumber::Ok || power == 0)
        return number;
    number.text = scaled(number.text, power);
    double value = 0;
    const QByteArray latin = number.text.toLatin1();
    // A number in range before scaling can leave it afterwards: "1e305 MHz" becomes "1e311".
    if (std::from_chars(latin.constData(), latin.constEnd(), value).ec == std::errc::result_out_of_range &&
        !latin.contains("e-"))
        return {TypedNumber::TooLarge, {}};
    return number;
}

QString formatReal(double value)
{
    if (isSmallIntegral(value))
        return QString::number(qint64(value));
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buf[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // and the fixed format keeps exponents out.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, r.ptr - buf);
}

} // namespace data
