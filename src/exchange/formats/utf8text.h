#pragma once

// Texts as the engine hands them, UTF-8 bytes, looked at as Qt looks at the same text in a QString:
// writers of many records make their text from the bytes without a QString for each.

#include <QtGlobal>
#include <string>
#include <string_view>

namespace exchange::utf8 {

// The text itself when it is well-formed UTF-8; else, in `storage`, the text as QString::fromUtf8 reads it
// (each bad sequence as U+FFFD), so what is made of it is what the same QString would give.
std::string_view sane(std::string_view text, std::string& storage);

// The code point that starts at `i` of a well-formed text; `i` moves past it.
char32_t next(std::string_view text, size_t& i);
// The code point that ends at `i`; `i` moves to its start.
char32_t previous(std::string_view text, size_t& i);
void append(std::string& out, char32_t c);

// The text without the blanks at its ends that QString::trimmed() takes off.
std::string_view trimmed(std::string_view text);
// Its length in UTF-16 units, as QString::size() counts.
qsizetype utf16Length(std::string_view text);

} // namespace exchange::utf8
