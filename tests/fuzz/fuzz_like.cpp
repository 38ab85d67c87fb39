// LIKE against a plain reference matcher written straight from the rules of the pattern language:
// the same pattern, text and escape must give the same answer, through the class and through SQL.
//
// Input: byte 0 chooses the escape (bit 0: an escape at all; bits 1-3: which character) and whether to
// ask SQLite too (bit 4); byte 1 is the pattern's length in bytes; the rest is pattern, then text.

#include "like.h"
#include "sqlfunctions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct RefToken {
    enum Kind { Char, One, Digit, Set, Any } kind;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

RefToken token(RefToken::Kind kind, char32_t ch = 0)
{
    RefToken t{kind, ch, false, {}};
    return t;
}

// Tokens of the pattern, one rule at a time. Everything is compared case-folded.
std::vector<RefToken> refTokens(const std::u32string& p, std::optional<char32_t> escape)
{
    std::vector<RefToken> out;
    size_t i = 0;
    while (i < p.size()) {
        const char32_t c = p[i];
        // The escape makes the next character literal; a trailing escape is an ordinary character.
        if (escape && c == *escape && i + 1 < p.size()) {
            out.push_back(token(RefToken::Char, data::foldCase(p[i + 1])));
            i += 2;
            continue;
        }
        if (c == '%' || c == '*') {
            out.push_back(token(RefToken::Any));
            ++i;
            continue;
        }
        if (c == '_' || c == '?') {
            out.push_back(token(RefToken::One));
            ++i;
            continue;
        }
        if (c == '#') {
            out.push_back(token(RefToken::Digit));
            ++i;
            continue;
        }
        if (c == '[') {
            size_t body = i + 1;
            bool negated = false;
            if (body < p.size() && p[body] == '!') {
                negated = true;
                ++body;
            }
            // A ']' first in the set is a member; the set closes at the next ']' after that.
            const size_t searchFrom = (body < p.size() && p[body] == ']') ? body + 1 : body;
            const size_t close = p.find(U']', searchFrom);
            if (close == std::u32string::npos) {
                out.push_back(token(RefToken::Char, '['));
                ++i;
                continue;
            }
            RefToken t = token(RefToken::Set);
            t.negated = negated;
            for (size_t k = body; k < close;) {
                char32_t lo = p[k], hi = p[k];
                if (k + 2 < close && p[k + 1] == '-') {
                    hi = p[k + 2];
                    k += 3;
                } else {
                    k += 1;
                }
                lo = data::foldCase(lo);
                hi = data::foldCase(hi);
                if (lo > hi)
                    std::swap(lo, hi);
                t.ranges.push_back({lo, hi});
            }
            out.push_back(t);
            i = close + 1;
            continue;
        }
        out.push_back(token(RefToken::Char, data::foldCase(c)));
        ++i;
    }
    return out;
}

bool refOne(const RefToken& t, char32_t c)
{
    switch (t.kind) {
    case RefToken::Char:
        return t.ch == c;
    case RefToken::One:
        return true;
    case RefToken::Digit:
        return c >= U'0' && c <= U'9';
    case RefToken::Set: {
        bool in = false;
        for (const auto& r : t.ranges)
            in = in || (c >= r.first && c <= r.second);
        return in != t.negated;
    }
    case RefToken::Any:
        return false;
    }
    return false;
}

// at[i][j]: tokens from i on match text from j on.
bool refMatch(std::string_view pattern, std::string_view text, std::optional<char32_t> escape)
{
    const std::vector<RefToken> tokens = refTokens(data::codePoints(pattern), escape);
    std::u32string s = data::codePoints(text);
    for (char32_t& c : s)
        c = data::foldCase(c);
    const size_t m = tokens.size(), n = s.size();
    std::vector<std::vector<char>> at(m + 1, std::vector<char>(n + 1, 0));
    at[m][n] = 1;
    for (size_t i = m; i-- > 0;) {
        for (size_t j = n + 1; j-- > 0;) {
            if (tokens[i].kind == RefToken::Any)
                at[i][j] = at[i + 1][j] || (j < n && at[i][j + 1]);
            else
                at[i][j] = j < n && refOne(tokens[i], s[j]) && at[i + 1][j + 1];
        }
    }
    return at[0][0];
}

// text LIKE pattern [ESCAPE e] through the connection's own function, as a filter condition runs it.
int sqlMatch(std::string_view pattern, std::string_view text, std::optional<char32_t> escape)
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK)
            abort();
        data::registerSqlFunctions(d);
        return d;
    }();
    sqlite3_stmt* stmt = nullptr;
    const char* sql = escape ? "select ?2 like ?1 escape ?3" : "select ?2 like ?1";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        abort();
    sqlite3_bind_text(stmt, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
    std::string esc;
    if (escape) {
        char32_t c = *escape;
        if (c < 0x80) {
            esc += char(c);
        } else if (c < 0x800) {
            esc += char(0xC0 | (c >> 6));
            esc += char(0x80 | (c & 0x3F));
        } else {
            esc += char(0xE0 | (c >> 12));
            esc += char(0x80 | ((c >> 6) & 0x3F));
            esc += char(0x80 | (c & 0x3F));
        }
        sqlite3_bind_text(stmt, 3, esc.data(), int(esc.size()), SQLITE_TRANSIENT);
    }
    int result = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        result = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? -2 : sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return result;
}

constexpr char32_t kEscapes[8] = {U'\\', U'!', U'%', U'[', U'_', U'#', U'ж', U'Ж'};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = std::min<size_t>(data[1], rest.size());
    const std::string_view pattern = rest.substr(0, split);
    const std::string_view text = rest.substr(split);
    if (pattern.size() > 64 || text.size() > 256)
        return 0; // the reference is quadratic in memory; length adds nothing here
    std::optional<char32_t> escape;
    if (mode & 1)
        escape = kEscapes[(mode >> 1) & 7];

    const bool expected = refMatch(pattern, text, escape);
    const bool got = data::LikePattern(pattern, escape).matches(text);
    if (got != expected) {
        fprintf(stderr, "LIKE disagrees: pattern [%.*s] text [%.*s] escape %d: class %d, reference %d\n",
                int(pattern.size()), pattern.data(), int(text.size()), text.data(),
                escape ? int(*escape) : -1, got, expected);
        abort();
    }
    // SQLite cuts texts at a NUL byte; the class does not, so only NUL-free inputs go that way.
    if ((mode & 0x10) && pattern.find('\0') == std::string_view::npos &&
        text.find('\0') == std::string_view::npos) {
        const int viaSql = sqlMatch(pattern, text, escape);
        if (viaSql != int(expected)) {
            fprintf(stderr, "LIKE through SQL disagrees: pattern [%.*s] text [%.*s]: sql %d, reference %d\n",
                    int(pattern.size()), pattern.data(), int(text.size()), text.data(), viaSql, expected);
            abort();
        }
    }
    return 0;
}
