#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace data {

// The keys of a list in its order. Keys that fit in 32 bits (every log ever kept) take 4 bytes each; the
// first one that does not widens the whole list to 8.
//
// The keys are kept in blocks, each given the room for kBlock keys when it is made: a list of any length
// then takes its keys and at most one block's room beyond them, and growing never copies what was read
// (a vector grown by doubling takes up to twice its keys, and as much again while it moves).
class KeyList {
public:
    static constexpr size_t kBlock = 16384;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    int64_t operator[](size_t i) const { return m_wide ? m_keys64.at(i) : int64_t(m_keys32.at(i)); }

    void clear()
    {
        m_keys32.clear();
        m_keys64.clear();
        m_size = 0;
        m_wide = false;
        m_max = std::numeric_limits<int64_t>::min();
    }
    void push_back(int64_t key) { insert(m_size, key); }
    void insert(size_t at, int64_t key)
    {
        m_max = std::max(m_max, key);
        if (!m_wide && !narrow(key))
            widen();
        if (m_wide)
            m_keys64.insert(at, key);
        else
            m_keys32.insert(at, uint32_t(key));
        ++m_size;
    }
    void erase(size_t at)
    {
        if (m_wide)
            m_keys64.erase(at);
        else
            m_keys32.erase(at);
        --m_size;
    }
    // Position of `key`, or -1; looked for first at `hint` (where it usually is). A key above every key
    // the list ever held (a new record's) is not looked for.
    ptrdiff_t find(int64_t key, ptrdiff_t hint = -1) const
    {
        if (key > m_max)
            return -1;
        for (ptrdiff_t near = hint - 1; hint >= 0 && near <= hint + 1; ++near) {
            if (near >= 0 && size_t(near) < size() && (*this)[size_t(near)] == key)
                return near;
        }
        if (m_wide)
            return m_keys64.find(key);
        return narrow(key) ? m_keys32.find(uint32_t(key)) : -1;
    }
    // Moves the key at `from` to `to`, shifting those between.
    void move(size_t from, size_t to)
    {
        if (from == to)
            return;
        const int64_t key = (*this)[from];
        erase(from);
        insert(to, key);
    }
    size_t memoryUsage() const { return m_keys32.memoryUsage() + m_keys64.memoryUsage(); }

private:
    template <typename T> class Blocks {
    public:
        T at(size_t i) const
        {
            const size_t b = blockOf(i);
            return m_blocks[b][i - m_starts[b]];
        }
        void clear()
        {
            m_blocks = {};
            m_starts = {};
        }
        void insert(size_t at, T key)
        {
            if (m_blocks.empty() || (at == total() && m_blocks.back().size() == kBlock)) {
                m_starts.push_back(total());
                m_blocks.emplace_back().reserve(kBlock);
            }
            size_t b = at == total() ? m_blocks.size() - 1 : blockOf(at);
            if (m_blocks[b].size() == kBlock) {
                // A full block in the middle is split in two, each with its own room.
                std::vector<T> tail;
                tail.reserve(kBlock);
                tail.assign(m_blocks[b].begin() + kBlock / 2, m_blocks[b].end());
                m_blocks[b].resize(kBlock / 2);
                m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b) + 1, std::move(tail));
                m_starts.insert(m_starts.begin() + std::ptrdiff_t(b) + 1, m_starts[b] + kBlock / 2);
                if (at >= m_starts[b + 1])
                    ++b;
            }
            std::vector<T>& block = m_blocks[b];
            block.insert(block.begin() + std::ptrdiff_t(at - m_starts[b]), key);
            for (size_t i = b + 1; i < m_starts.size(); ++i)
                ++m_starts[i];
        }
        void erase(size_t at)
        {
            const size_t b = blockOf(at);
            std::vector<T>& block = m_blocks[b];
            block.erase(block.begin() + std::ptrdiff_t(at - m_starts[b]));
            for (size_t i = b + 1; i < m_starts.size(); ++i)
                --m_starts[i];
            if (block.empty()) {
                m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
                m_starts.erase(m_starts.begin() + std::ptrdiff_t(b));
            }
        }
        ptrdiff_t find(T key) const
        {
            for (size_t b = 0; b < m_blocks.size(); ++b) {
                const auto it = std::find(m_blocks[b].begin(), m_blocks[b].end(), key);
                if (it != m_blocks[b].end())
                    return ptrdiff_t(m_starts[b]) + (it - m_blocks[b].begin());
            }
            return -1;
        }
        size_t memoryUsage() const
        {
            size_t bytes =
                m_blocks.capacity() * sizeof(std::vector<T>) + m_starts.capacity() * sizeof(size_t);
            for (const auto& block : m_blocks)
                bytes += block.capacity() * sizeof(T);
            return bytes;
        }

    private:
        size_t total() const
        {
            return m_blocks.empty() ? 0 : m_starts[m_blocks.size() - 1] + m_blocks.back().size();
        }
        size_t blockOf(size_t i) const
        {
            return size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
        }

        std::vector<std::vector<T>> m_blocks;
        std::vector<size_t> m_starts; // the position of each block's first key
    };

    static bool narrow(int64_t key)
    {
        return key >= 0 && key <= int64_t(std::numeric_limits<uint32_t>::max());
    }
    void widen()
    {
        for (size_t i = 0; i < m_size; ++i)
            m_keys64.insert(i, int64_t(m_keys32.at(i)));
        m_keys32.clear();
        m_wide = true;
    }

    Blocks<uint32_t> m_keys32;
    Blocks<int64_t> m_keys64;
    size_t m_size = 0;
    bool m_wide = false;
    int64_t m_max = std::numeric_limits<int64_t>::min(); // the largest key pushed or inserted since clear()
};

} // namespace data
