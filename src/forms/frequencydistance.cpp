/*
 * Turns frequencies and distances in hertz into short Russian labels: the value is rounded to a
 * whole hertz, its size picks a unit from Гц to ГГц, and number() prints it in the default locale.
 */
#include "frequencydistance.h"

#include <QLocale>
#include <cmath>

namespace forms {

namespace {

// A number with at most `decimals` digits after the point, trailing zeros dropped.
QString number(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point: 1.20 becomes "1,2" and 2.00 becomes "2", while a
    // plain "350" keeps its zero.
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(point))
            s.chop(point.size());
    }
    return s;
}

} // namespace

QString distanceText(double distanceHz)
{
    // Rounding comes before the sign is chosen, so −0.4 reads "0 Гц" without a sign; −1234 reads
    // "−1,23 кГц".
    const double hz = std::round(distanceHz);
    const double size = std::abs(hz);
    QString sign;
    if (hz < 0)
        sign = QString(QChar(0x2212));
    else if (hz > 0)
        sign = QStringLiteral("+");
    if (size < 1000)
        return sign + number(size, 0) + QStringLiteral(" Гц");
    if (size < 1000000)
        return sign + number(size / 1000, 2) + QStringLiteral(" кГц");
    if (size < 1000000000)
        return sign + number(size / 1000000, 3) + QStringLiteral(" МГц");
    return sign + number(size / 1000000000, 3) + QStringLiteral(" ГГц");
}

QString tunedText(double frequencyHz, const QString& mode)
{
    const double hz = std::round(frequencyHz);
    QString frequency;
    // The decimals grow with the unit so that a single hertz stays visible: 7150001 reads
    // "7,150001 МГц".
    if (hz < 1000)
        frequency = number(hz, 0) + QStringLiteral(" Гц");
    else if (hz < 1000000)
        frequency = number(hz / 1000, 3) + QStringLiteral(" кГц");
    else if (hz < 1000000000)
        frequency = number(hz / 1000000, 6) + QStringLiteral(" МГц");
    else
        frequency = number(hz / 1000000000, 9) + QStringLiteral(" ГГц");
    QString text = QStringLiteral("приёмник настроен: ") + frequency;
    if (!mode.trimmed().isEmpty())
        text += QStringLiteral(", ") + mode.trimmed();
    return text;
}

QString nearestDistanceText(std::optional<double> distanceHz)
{
    // This tests presence, not value: a distance of 0 still reads "ближайшая: 0 Гц".
    if (!distanceHz)
        return QStringLiteral("ближайшей нет");
    return QStringLiteral("ближайшая: ") + distanceText(*distanceHz);
}

} // namespace forms
