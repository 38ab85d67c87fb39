#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace data {

// The keys of a list in its order. Keys that fit in 32 bits (every log ever kept) take 4 bytes each; the
// first one that does not widens the whole list to 8.
class KeyList {
public:
    size_t size() const { return m_wide ? m_keys64.size() : m_keys32.size(); }
    bool empty() const { return size() == 0; }
    int64_t operator[](size_t i) const { return m_wide ? m_keys64[i] : int64_t(m_keys32[i]); }

    void clear()
    {
        m_keys32 = {};
        m_keys64 = {};
        m_wide = false;
        m_max = std::numeric_limits<int64_t>::min();
    }
    void push_back(int64_t key)
    {
        m_max = std::max(m_max, key);
        if (!m_wide && !narrow(key))
            widen();
        if (m_wide)
            m_keys64.push_back(key);
        else
            m_keys32.push_back(uint32_t(key));
    }
    void insert(size_t at, int64_t key)
    {
        m_max = std::max(m_max, key);
        if (!m_wide && !narrow(key))
            widen();
        if (m_wide)
            m_keys64.insert(m_keys64.begin() + std::ptrdiff_t(at), key);
        else
            m_keys32.insert(m_keys32.begin() + std::ptrdiff_t(at), uint32_t(key));
    }
    void erase(size_t at)
    {
        if (m_wide)
            m_keys64.erase(m_keys64.begin() + std::ptrdiff_t(at));
        else
            m_keys32.erase(m_keys32.begin() + std::ptrdiff_t(at));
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
        if (m_wide) {
            const auto it = std::find(m_keys64.begin(), m_keys64.end(), key);
            return it == m_keys64.end() ? -1 : it - m_keys64.begin();
        }
        if (!narrow(key))
            return -1;
        const auto it = std::find(m_keys32.begin(), m_keys32.end(), uint32_t(key));
        return it == m_keys32.end() ? -1 : it - m_keys32.begin();
    }
    // Moves the key at `from` to `to`, shifting those between.
    void move(size_t from, size_t to)
    {
        if (m_wide)
            moveIn(m_keys64, from, to);
        else
            moveIn(m_keys32, from, to);
    }
    // Hands back what growing took beyond the keys and `spare` more: the rows a re-query may add then go
    // in without copying the whole list to a larger place.
    void shrink_to_fit(size_t spare)
    {
        shrinkIn(m_keys32, spare);
        shrinkIn(m_keys64, spare);
    }
    size_t memoryUsage() const
    {
        return m_keys32.capacity() * sizeof(uint32_t) + m_keys64.capacity() * sizeof(int64_t);
    }

private:
    template <typename V> static void moveIn(V& v, size_t from, size_t to)
    {
        if (from < to)
            std::rotate(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from) + 1,
                        v.begin() + std::ptrdiff_t(to) + 1);
        else if (to < from)
            std::rotate(v.begin() + std::ptrdiff_t(to), v.begin() + std::ptrdiff_t(from),
                        v.begin() + std::ptrdiff_t(from) + 1);
    }
    template <typename V> static void shrinkIn(V& v, size_t spare)
    {
        if (v.capacity() <= v.size() + spare)
            return;
        V fitted;
        if (!v.empty())
            fitted.reserve(v.size() + spare);
        fitted.insert(fitted.end(), v.begin(), v.end());
        v.swap(fitted);
    }
    static bool narrow(int64_t key)
    {
        return key >= 0 && key <= int64_t(std::numeric_limits<uint32_t>::max());
    }
    void widen()
    {
        m_keys64.assign(m_keys32.begin(), m_keys32.end());
        m_keys32 = {};
        m_wide = true;
    }

    std::vector<uint32_t> m_keys32;
    std::vector<int64_t> m_keys64;
    bool m_wide = false;
    int64_t m_max = std::numeric_limits<int64_t>::min(); // the largest key pushed or inserted since clear()
};

} // namespace data
