#pragma once

#include <QString>

namespace exchange {

// The text in printable ASCII, for radios that show no Cyrillic: Russian letters by the transliteration
// of ICAO Doc 9303 (the one in Russian passports: Щукино → Shchukino, Подъезд → Podieezd, Тверь → Tver),
// other letters without their accents (ü → u), typographic quotes and dashes as their ASCII forms, and
// anything else as '?'. `changed` is set when the text was not ASCII already.
QString asciiLatin(const QString& text, bool* changed);

} // namespace exchange
