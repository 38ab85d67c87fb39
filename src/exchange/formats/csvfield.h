#pragma once

#include "filesink.h"

#include <charconv>
#include <string_view>

namespace exchange {

// A field of an RFC 4180 table: in double quotes (doubled inside) when it holds a comma, a quote or a
// line break, as it is otherwise.
template <typename Out> void writeCsvField(Out& out, std::string_view text)
{
    // A plain loop: find_first_of calls memchr once per character.
    bool quote = false;
    for (const char c : text)
        quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
    if (!quote) {
        out.write(text);
        return;
    }
    out.write('"');
    for (size_t from = 0;;) {
        const size_t quote = text.find('"', from);
        out.write(
            text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote - from + 1));
        if (quote == std::string_view::npos)
            break;
        out.write('"');
        from = quote + 1;
    }
    out.write('"');
}

// A frequency in hertz: the shortest text that reads back as the same number, never an exponent.
template <typename Out> void writeCsvNumber(Out& out, double value)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.write(std::string_view(buf, size_t(r.ptr - buf)));
}

} // namespace exchange
