/*
 * Checks UTF-8 text, walks it character by character, writes characters to it and measures it in
 * UTF-16 units. Text from outside goes through sane() first: the walking functions trust the
 * leading byte for a sequence's length and check neither bounds nor continuation bytes. trimmed()
 * is built on next() and previous(), which move a byte index by whole characters.
 */
#include "utf8text.h"

#include <QChar>
#include <QString>
#include <cstring>

namespace exchange::utf8 {

namespace {

// Whether the text is well-formed UTF-8: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF. A leading byte order mark counts as not, for Qt to decide.
bool wellFormed(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            // Copied, not cast, since the text may start at any alignment. The mask picks the top
            // bit of each of the eight bytes; all clear means all ASCII.
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        // Narrowed for four leading bytes: E0 and F0 with a smaller second byte would be overlong,
        // ED with A0 or more a surrogate (ED A0 80 is U+D800), and F4 above 8F past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off by the end of the text is refused
        // before its second byte is read.
        if (i + length > n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

// The view returned points into `text` when that is well-formed and into `storage` otherwise, so
// both must outlive it, and `storage` must not be changed while it is in use. The detour through
// QString puts U+FFFD in place of malformed bytes and drops a leading byte order mark.
std::string_view sane(std::string_view text, std::string& storage)
{
    if (wellFormed(text))
        return text;
    storage = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    return storage;
}

// Needs `i` at the first byte of a whole character and leaves it just past that character. D0 96
// has one more byte: D0 & 1F is 10, shifted by six bits 400, and with the 16 from the second byte
// it makes U+0416.
char32_t next(std::string_view text, size_t& i)
{
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80)
        return c;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return cp;
}

// Needs `i` above zero, just past a character. Steps back over continuation bytes to the first
// byte and leaves `i` there; the decoding moves a copy.
char32_t previous(std::string_view text, size_t& i)
{
    do
        --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
    size_t at = i;
    return next(text, at);
}

// The reverse of next(): U+0416 becomes D0 96. The value itself is not checked, so a surrogate
// would be written as three bytes that wellFormed() refuses.
void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string_view trimmed(std::string_view text)
{
    size_t from = 0;
    while (from < text.size()) {
        size_t after = from;
        if (!QChar::isSpace(next(text, after)))
            break;
        from = after;
    }
    // Going back stops at `from`, so text of spaces alone, or none, gives an empty view.
    size_t to = text.size();
    while (to > from) {
        size_t before = to;
        if (!QChar::isSpace(previous(text, before)))
            break;
        to = before;
    }
    return text.substr(from, to - from);
}

// Counts without decoding: U+0416 (D0 96) adds one unit, while U+1F600 (F0 9F 98 80) adds two,
// both at its first byte.
qsizetype utf16Length(std::string_view text)
{
    qsizetype units = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        units += (c & 0xC0) != 0x80; // a character's first byte
        units += c >= 0xF0;          // beyond 16 bits: two units
    }
    return units;
}

} // namespace exchange::utf8
