#pragma once

// What every reader does first with a file's bytes.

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

} // namespace exchange
