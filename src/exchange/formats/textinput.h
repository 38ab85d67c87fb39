#pragma once

// What every reader does first with a file's bytes.

#include "numbers.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

namespace exchange {

// The bytes after a UTF-8 byte order mark, if there is one.
std::string_view withoutBom(const QByteArray& bytes);

// Whether the bytes are valid UTF-8 throughout.
bool isUtf8(std::string_view text);

// Throws unless the text is UTF-8, naming the first line that is not; and unless it holds something
// besides blanks.
void requireUtf8Text(std::string_view text, const QString& fileName);

// Each line (numbered from 1) without its CR LF or LF.
void forEachLine(std::string_view text, const std::function<void(qint64 line, std::string_view)>& visit);

QString fromUtf8(std::string_view text);
std::string_view trimmed(std::string_view text);

// A frequency as the formats write it: a decimal number with a point, blanks around it allowed.
// Empty for an empty field; throws on anything else that is not a finite number.
std::optional<double> parseNumber(std::string_view text, const QString& fileName, qint64 line,
                                  const char* what);

using data::kMaxFrequencyHz;

// A frequency `value` in units of `hertzPerUnit` (1e6 for MHz), as hertz. Throws, naming the line, unless
// it is a finite number from 0 to 3000 GHz; so bounded, it rounds to whole hertz without overflow.
double frequencyInHertz(double value, double hertzPerUnit, const QString& fileName, qint64 line,
                        const char* what);
// parseNumber() of the field, then frequencyInHertz().
std::optional<double> parseFrequency(std::string_view text, double hertzPerUnit, const QString& fileName,
                                     qint64 line, const char* what);

// Whether a field of `bytes` (its UTF-8 length) is more than the log takes in one value; readers ask
// before they copy the field, and refuse it with refuseLongValue().
bool tooLongForValue(qint64 bytes);
[[noreturn]] void refuseLongValue(qint64 bytes, const QString& fileName, qint64 line, const QString& what);
// The UTF-8 length of a text, counted without making it.
qint64 utf8Length(QStringView text);

} // namespace exchange
