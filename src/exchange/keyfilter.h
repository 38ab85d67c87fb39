#pragma once

// Which keys may have been seen before, by their hashes, in a fixed number of bits: a key never added is
// told apart at once, mostly; one that was is always "maybe", and the caller decides by looking. Memory
// is the bits alone, whatever the number of keys.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace exchange {

// A quick hash of `size` bytes, chained on from `seed`; good enough to spread keys over a KeyFilter's bits.
inline uint64_t hashBytes(const void* data, size_t size, uint64_t seed)
{
    constexpr uint64_t kOdd = 0x9e3779b97f4a7c15;
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t h = (seed ^ size) * kOdd;
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kOdd;
        h ^= h >> 29;
    }
    uint64_t rest = 0;
    if (size) // an empty text may have no bytes at all
        std::memcpy(&rest, p, size);
    h = (h ^ rest) * kOdd;
    return h ^ (h >> 32);
}

class KeyFilter {
public:
    // About `bits` bits: a power of two from 2^16 to 2^27 (16 MiB). With n keys added, a key never added
    // is "maybe" n times in `bits`.
    explicit KeyFilter(uint64_t bits)
        : m_words(std::bit_ceil(std::clamp(bits, uint64_t(1) << 16, uint64_t(1) << 27)) / 64)
    {
    }
    // Whether the key of `hash` may have been added before; adds it. The hash's low bits are used.
    bool testAndAdd(uint64_t hash)
    {
        const uint64_t bit = hash & (m_words.size() * 64 - 1);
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
