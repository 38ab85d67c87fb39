#pragma once

// Which texts may have been seen before, in a fixed number of bits: a text never added is told apart
// at once, mostly; one that was is always "maybe", and the caller decides by looking. Memory is the bits
// alone, whatever the number of texts.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace exchange {

class KeyFilter {
public:
    // About `bits` bits: a power of two from 2^16 to 2^27 (16 MiB). With n texts added, a text never added
    // is "maybe" n times in `bits`.
    explicit KeyFilter(uint64_t bits)
        : m_words(std::bit_ceil(std::clamp(bits, uint64_t(1) << 16, uint64_t(1) << 27)) / 64)
    {
    }
    // Whether `key` may have been added before; adds it.
    bool testAndAdd(std::string_view key)
    {
        const uint64_t h = std::hash<std::string_view>{}(key);
        const uint64_t bit = h & (m_words.size() * 64 - 1);
        uint64_t& word = m_words[bit / 64];
        const uint64_t mask = uint64_t(1) << (bit % 64);
        const bool seen = word & mask;
        word |= mask;
        return seen;
    }

private:
    std::vector<uint64_t> m_words;
};

} // namespace exchange
