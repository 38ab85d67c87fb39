/*
 * Walks, builds and measures UTF-8 text by code point without converting it to a QString, except
 * where sane() has to repair it. The stepping functions next() and previous() check neither bounds
 * nor form, so text of unknown origin must go through sane() first. trimmed() is built on both of
 * them, while utf16Length() needs just the lead bytes.
 */
#include "utf8text.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace exchange::utf8 {

namespace {

// Whether Qt reads the text as it stands: well-formed UTF-8, without the byte order mark at its start that
// QString::fromUtf8 drops.
bool readAsItStands(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        return false;
    return QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8();
}

} // namespace

std::string_view sane(std::string_view text, std::string& storage)
{
    if (readAsItStands(text))
        return text;
    // The result now points into `storage`, which must stay alive and unchanged as long as the
    // view is used.
    storage = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    return storage;
}

char32_t next(std::string_view text, size_t& i)
{
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80)
        return c;
    const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For
    // "я" (D1 8F), D1 gives 0x11, and 0x11 << 6 | 0x0F is 0x44F.
    char32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return cp;
}

char32_t previous(std::string_view text, size_t& i)
{
    // Needs `i` above 0, as it steps back before looking. Bytes of the form 10xxxxxx continue a
    // character, so the loop stops at its lead byte.
    do
        --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
    // Decoding advances a copy, so `i` stays at the character's start.
    size_t at = i;
    return next(text, at);
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then two groups of 6.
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
    size_t to = text.size();
    // Stops at `from`, so a text of nothing but blanks gives an empty view.
    while (to > from) {
        size_t before = to;
        if (!QChar::isSpace(previous(text, before)))
            break;
        to = before;
    }
    return text.substr(from, to - from);
}

qsizetype utf16Length(std::string_view text)
{
    qsizetype units = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        units += (c & 0xC0) != 0x80; // a character's first byte
        // Four-byte characters start with F0 or above and need a surrogate pair, so this adds the
        // second unit.
        units += c >= 0xF0;          // beyond 16 bits: two units
    }
    return units;
}

} // namespace exchange::utf8
