#pragma once

#include <QLocale>
#include <QString>
#include <cmath>

namespace data {

// Integral reals below 2^53 are exact as integers: stored so, a frequency in hertz packs into 4 bytes.
inline bool isSmallIntegral(double d)
{
    return std::isfinite(d) && std::fabs(d) < 9007199254740992.0 && d == std::trunc(d);
}

// A real number written the way a user expects it: 145000000, 500.5, 2.07, never an exponent.
QString formatReal(double value);

// The highest frequency a list may bring: the radio range ends at 3000 GHz. Zero is allowed, as old logs
// write it for "no transmit frequency".
inline constexpr double kMaxFrequencyHz = 3e12;

// A number typed into a box, as the engine is to be given it.
struct TypedNumber {
    enum Status { Ok, NotANumber, TooLarge };
    Status status = NotANumber;
    QString text; // with a point for the decimal separator; set when Ok
};

// Reads digits with an optional fraction and exponent, blanks around ignored. The fraction may follow
// the locale's decimal separator as well as a point (the Russian keypad types a comma); group
// separators are not taken, so that "1,500" cannot mean two different numbers. A leading minus may be
// the locale's own sign. TooLarge: beyond the range of reals, which the engine would store as infinity.
TypedNumber numberFromDisplay(const QString& typed, const QLocale& locale = QLocale());

// A stored number as the windows show it: the shortest digits that read back as the same value, with the
// locale's decimal separator and minus sign, no group separators.
QString numberForDisplay(double value, const QLocale& locale = QLocale());

// The locale the program shows numbers and dates in: the user's, but Russian under the C or POSIX locale,
// which is no one's choice.
QLocale programLocale(const QLocale& system = QLocale::system());

// A frequency typed into a box: a number as numberFromDisplay() reads it, in hertz, optionally followed
// by a unit in either case, with or without a blank before it: Гц, кГц, МГц, ГГц (or Hz, kHz, MHz, GHz)
// and k, M, G alone. The text is in hertz, the unit applied by moving the decimal point, so that
// "7,1 МГц" gives 7100000 exactly and never 7099999.999999999.
TypedNumber frequencyFromDisplay(const QString& typed, const QLocale& locale = QLocale());

} // namespace data
