#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace exchange {

// The text in printable ASCII, for radios that show no Cyrillic: Russian letters by the transliteration
// of ICAO Doc 9303 (the one in Russian passports: Щукино → Shchukino, Подъезд → Podieezd, Тверь → Tver),
// other letters without their accents (ü → u), typographic quotes and dashes as their ASCII forms, and
// anything else as '?'. `changed` is set when the text was not ASCII already.
QString asciiLatin(const QString& text, bool* changed);
// The same of well-formed UTF-8, appended to `out`.
void appendAsciiLatin(std::string_view utf8, bool* changed, std::string& out);

} // namespace exchange
