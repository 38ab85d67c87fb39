#include "like.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace data {

namespace {

// Appends the code points of `utf8` to `out`; malformed sequences give U+FFFD, one per bad byte.
void decodeUtf8(std::string_view utf8, std::u32string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (int j = 1; ok && j < len; ++j) {
            if ((s[i + j] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
}

constexpr std::array<unsigned char, 256> asciiFolds()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : (unsigned char)c;
    return t;
}
constexpr std::array<unsigned char, 256> kFold = asciiFolds();

bool allAscii(std::string_view s)
{
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; n; ++p, --n) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

std::string utf8Of(char32_t c)
{
    std::string s;
    if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
    }
    s += char(0x80 | (c & 0x3F));
    return s;
}

// Whether the text holds a character that folds to an ASCII one: one pass, looking closer only at the
// bytes such a character starts with.
bool holdsFoldingToAscii(std::string_view text)
{
    struct Forms {
        std::array<std::string, std::size(kFoldingToAscii)> utf8;
        std::array<bool, 256> starts{};
    };
    static const Forms forms = [] {
        Forms f;
        for (size_t i = 0; i < f.utf8.size(); ++i) {
            f.utf8[i] = utf8Of(kFoldingToAscii[i]);
            f.starts[static_cast<unsigned char>(f.utf8[i][0])] = true;
        }
        return f;
    }();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!forms.starts[s[i]])
            continue;
        for (const std::string& f : forms.utf8) {
            if (text.substr(i, f.size()) == f)
                return true;
        }
    }
    return false;
}

} // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // The Russian alphabet, which most texts of a log are written in, without a call per letter.
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x430 && c <= 0x45F)
        return c;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return QChar::toCaseFolded(c);
}

std::u32string codePoints(std::string_view utf8)
{
    std::u32string cps;
    cps.reserve(utf8.size());
    decodeUtf8(utf8, cps);
    return cps;
}

LikePattern::LikePattern(std::string_view utf8Pattern, std::optional<char32_t> escape) : m_escape(escape)
{
    std::u32string p;
    decodeUtf8(utf8Pattern, p);
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = p[i];
        Token t;
        if (escape && c == *escape && i + 1 < n) {
            t.ch = foldCase(p[++i]);
        } else if (c == '%' || c == '*') {
            if (!m_tokens.empty() && m_tokens.back().kind == Token::Star)
                continue; // a run of stars is one star
            t.kind = Token::Star;
        } else if (c == '_' || c == '?') {
            t.kind = Token::AnyOne;
        } else if (c == '#') {
            t.kind = Token::Digit;
        } else if (c == '[') {
            // A set runs to the next ']'; a ']' right after '[' or '[!' belongs to the set. Without a
            // closing bracket the '[' is an ordinary character.
            size_t j = i + 1;
            bool negated = false;
            if (j < n && p[j] == '!') {
                negated = true;
                ++j;
            }
            const size_t first = j;
            if (j < n && p[j] == ']')
                ++j;
            while (j < n && p[j] != ']')
                ++j;
            if (j >= n) {
                t.ch = '[';
            } else {
                t.kind = Token::Set;
                t.negated = negated;
                for (size_t k = first; k < j; ++k) {
                    char32_t from = p[k];
                    char32_t to = from;
                    if (k + 2 < j && p[k + 1] == '-') {
                        to = p[k + 2];
                        k += 2;
                    }
                    from = foldCase(from);
                    to = foldCase(to);
                    if (from > to)
                        std::swap(from, to);
                    t.set.push_back({from, to});
                }
                i = j;
            }
        } else {
            t.ch = foldCase(c);
        }
        m_tokens.push_back(std::move(t));
    }
    for (const Token& t : m_tokens) {
        if (t.kind == Token::Literal && t.ch >= 0x80)
            m_asciiTokens = false;
        if (t.kind == Token::AnyOne || (t.kind == Token::Set && t.negated))
            m_countsCharacters = true;
        for (const Range& r : t.set) {
            if (r.to >= 0x80)
                m_asciiTokens = false;
        }
        for (const char32_t c : kFoldingToAscii) {
            if (t.kind != Token::Star && t.kind != Token::AnyOne && matchesOne(t, foldCase(c)))
                m_takesFoldingToAscii = true;
        }
    }
}

bool LikePattern::matchesOne(const Token& token, char32_t c) const
{
    switch (token.kind) {
    case Token::Literal:
        return token.ch == c;
    case Token::AnyOne:
        return true;
    case Token::Digit:
        return c >= '0' && c <= '9';
    case Token::Set: {
        bool in = false;
        for (const Range& r : token.set) {
            if (c >= r.from && c <= r.to) {
                in = true;
                break;
            }
        }
        return in != token.negated;
    }
    case Token::Star:
        break;
    }
    return false;
}

bool LikePattern::matches(std::string_view utf8Text) const
{
    return *matches(utf8Text, {});
}

// An ASCII pattern can be matched on the bytes themselves when every token but the star stands for one
// ASCII character: the bytes of other characters then only ever go into a star, whole, and no other
// character folds to one of the pattern's (only a pattern that would take such a letter looks for them). A
// token that takes any one character must see characters, not bytes, unless the text is ASCII.
bool LikePattern::bytesWillDo(std::string_view utf8Text) const
{
    if (!m_asciiTokens)
        return false;
    if (m_countsCharacters)
        return allAscii(utf8Text);
    return !m_takesFoldingToAscii || !holdsFoldingToAscii(utf8Text);
}

std::optional<bool> LikePattern::matches(std::string_view utf8Text,
                                         const std::function<bool()>& stopped) const
{
    return bytesWillDo(utf8Text) ? matchBytes(utf8Text, stopped) : matchCodePoints(utf8Text, stopped);
}

// Every token but the star matches exactly one character, so on a mismatch it is enough to go back to the
// last star and let it swallow one more character: no recursion, and at most pattern length x text length
// steps. `at(i)` is the text's i-th character, folded; `seek(i, c)` the first place from i on of the folded
// character c (n when none).
template <class At, class Seek>
std::optional<bool> LikePattern::walk(size_t n, At at, Seek seek, const std::function<bool()>& stopped) const
{
    const size_t m = m_tokens.size();
    size_t p = 0, t = 0;
    size_t starP = std::u32string::npos, starT = 0;
    unsigned steps = 0;
    while (t < n) {
        if (stopped && ++steps == 0x10000) {
            steps = 0;
            if (stopped())
                return std::nullopt;
        }
        if (p < m && m_tokens[p].kind == Token::Star) {
            starP = ++p;
            starT = t;
            // Straight to the next character that can start the rest, as a search for a letter would.
            if (p < m && m_tokens[p].kind == Token::Literal) {
                starT = seek(starT, m_tokens[p].ch);
                if (starT == n)
                    return false;
                t = starT;
            }
        } else if (p < m && matchesOne(m_tokens[p], at(t))) {
            ++p;
            ++t;
        } else if (starP != std::u32string::npos) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < m && m_tokens[p].kind == Token::Star)
        ++p;
    return p == m;
}

std::optional<bool> LikePattern::matchBytes(std::string_view text, const std::function<bool()>& stopped) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const auto seek = [s, n](size_t from, char32_t c) {
        // The letter in either case, by the C library's scan.
        const auto find = [s, n, from](int byte) {
            const void* at = std::memchr(s + from, byte, n - from);
            return at ? size_t(static_cast<const unsigned char*>(at) - s) : n;
        };
        const size_t lower = find(int(c));
        return c >= 'a' && c <= 'z' ? std::min(lower, find(int(c) - 32)) : lower;
    };
    return walk(
        n, [s](size_t i) { return char32_t(kFold[s[i]]); }, seek, stopped);
}

std::optional<bool> LikePattern::matchCodePoints(std::string_view utf8Text,
                                                 const std::function<bool()>& stopped) const
{
    thread_local std::u32string text;
    text.clear();
    decodeUtf8(utf8Text, text);
    for (char32_t& c : text)
        c = foldCase(c);
    const char32_t* t = text.data();
    const size_t n = text.size();
    const auto seek = [t, n](size_t from, char32_t c) {
        while (from < n && t[from] != c)
            ++from;
        return from;
    };
    return walk(
        n, [t](size_t i) { return t[i]; }, seek, stopped);
}

bool likeMatch(std::string_view utf8Pattern, std::string_view utf8Text, std::optional<char32_t> escape)
{
    return LikePattern(utf8Pattern, escape).matches(utf8Text);
}

} // namespace data
