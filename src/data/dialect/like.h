#pragma once

// LIKE as the old database engine understood it, for filter conditions written over the years:
// case-insensitive for Cyrillic as for Latin, with the wildcards  % or *  (any run of characters),
// _ or ?  (one character),  #  (one digit),  [a-z]  (one character of a set or range) and  [!a-z]  (one
// character not in it). An optional escape character (LIKE ... ESCAPE 'x') makes the next one literal.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class LikePattern {
public:
    explicit LikePattern(std::string_view utf8Pattern, std::optional<char32_t> escape = std::nullopt);

    bool matches(std::string_view utf8Text) const;
    // The same for a caller that must be able to stop a long match (a pattern and a text of thousands of
    // characters each take their product in steps): `stopped` is asked now and then, and once it says
    // yes the result is empty.
    std::optional<bool> matches(std::string_view utf8Text, const std::function<bool()>& stopped) const;
    std::optional<char32_t> escape() const { return m_escape; }

private:
    bool bytesWillDo(std::string_view utf8Text) const;
    std::optional<bool> matchBytes(std::string_view text, const std::function<bool()>& stopped) const;
    std::optional<bool> matchCodePoints(std::string_view utf8Text,
                                        const std::function<bool()>& stopped) const;
    template <class At, class Seek>
    std::optional<bool> walk(size_t n, At at, Seek seek, const std::function<bool()>& stopped) const;

    struct Range {
        char32_t from, to;
    };
    struct Token {
        enum Kind { Literal, AnyOne, Digit, Set, Star } kind = Literal;
        char32_t ch = 0;        // Literal, already case-folded
        bool negated = false;   // Set
        std::vector<Range> set; // Set, case-folded bounds
    };
    bool matchesOne(const Token& token, char32_t c) const;

    std::vector<Token> m_tokens;
    std::optional<char32_t> m_escape;
    bool m_asciiTokens = true;          // every literal and set bound, folded, is ASCII
    bool m_countsCharacters = false;    // a token (_, ?, a negated set) takes any one character
    bool m_takesFoldingToAscii = false; // a token takes the letter one of kFoldingToAscii folds to
};

bool likeMatch(std::string_view utf8Pattern, std::string_view utf8Text,
               std::optional<char32_t> escape = std::nullopt);

// Decodes UTF-8 (bad bytes read as U+FFFD) and folds case the way comparisons here ignore it.
std::u32string codePoints(std::string_view utf8);
char32_t foldCase(char32_t c);
// The characters beyond ASCII that fold to an ASCII letter (the Kelvin sign to k, the long s to s): the
// only ones a byte-wise match of an ASCII pattern must not pass over.
inline constexpr char32_t kFoldingToAscii[] = {0x17F, 0x212A};

} // namespace data
