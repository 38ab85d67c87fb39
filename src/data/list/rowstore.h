#pragma once

#include "numbers.h"

#include <QVariant>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace data {

// The rows of a result set, packed one after another into chunks, with the place where each row starts.
//
// A value is a tag byte and, for numbers and text, a varint or the eight bytes of a double, so that a
// list of a million rows stays within tens of megabytes. Rows are written only through a Writer; a
// row written again (after an edit) is packed at the end and its place in the index changes.
class RowStore {
public:
    class Writer;

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    void clear();

    // null, qint64, double or QString.
    QVariant value(int row, int column) const;
    std::vector<QVariant> values(int row, int columns) const;
    // The first row whose integer in `column` equals `value`, or -1.
    int find(int column, qint64 value) const;

    void replace(int row, const std::vector<QVariant>& values);
    void erase(int row);

    // Bytes held for the rows.
    size_t memoryUsage() const;

private:
    friend class Writer;
    enum Tag : uint8_t { TagNull, TagInt, TagReal, TagRealIntegral, TagText };

    const uint8_t* rowData(int row) const;
    static void skipValue(const uint8_t*& p);
    static QVariant readValue(const uint8_t* p);

    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    std::vector<size_t> m_chunkSizes;
    size_t m_chunkUsed = 0;
    std::vector<uint64_t> m_rows; // chunk << 32 | offset
};

// Packs rows at the end of a store, each value as it comes (no worst-case pass over the row first). A
// row that outgrows its chunk moves, packed part and all, to a new one. The rows are the store's once
// finish() has run; a writer dropped before that leaves the store as it was (Append) or empty (Refill).
class RowStore::Writer {
public:
    enum Mode {
        Append,
        // The store's rows are dropped and the new ones packed into their chunks: memory the system has to
        // hand out afresh costs about as much as reading the rows.
        Refill,
    };
    Writer(RowStore& store, Mode mode);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginRow() { m_rowStart = m_end; }
    void putNull()
    {
        room(1);
        m_base[m_end++] = TagNull;
    }
    void putInteger(int64_t v)
    {
        room(11);
        uint8_t* p = m_base + m_end;
        *p++ = TagInt;
        putVarint(p, zigzag(v));
        m_end = size_t(p - m_base);
    }
    void putReal(double d)
    {
        room(1 + sizeof(double)); // an integral one takes at most 8 bytes as a varint
        uint8_t* p = m_base + m_end;
        if (isSmallIntegral(d)) {
            *p++ = TagRealIntegral;
            putVarint(p, zigzag(int64_t(d)));
        } else {
            *p++ = TagReal;
            std::memcpy(p, &d, sizeof d);
            p += sizeof d;
        }
        m_end = size_t(p - m_base);
    }
    void putText(const void* utf8, size_t n)
    {
        room(11 + n);
        uint8_t* p = m_base + m_end;
        *p++ = TagText;
        putVarint(p, n);
        if (n)
            std::memcpy(p, utf8, n);
        m_end = size_t(p - m_base) + n;
    }
    void put(const QVariant& value);
    void endRow() { index(where()); }

    void finish();

private:
    friend class RowStore;
    static void putVarint(uint8_t*& p, uint64_t v)
    {
        while (v >= 0x80) {
            *p++ = uint8_t(v | 0x80);
            v >>= 7;
        }
        *p++ = uint8_t(v);
    }
    static uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }

    void room(size_t bytes)
    {
        if (m_end + bytes > m_capacity) [[unlikely]]
            newChunk(bytes);
    }
    void newChunk(size_t bytes);
    uint64_t where() const { return (uint64_t(m_store.m_chunks.size() - 1) << 32) | m_rowStart; }
    // Row offsets go straight into the index while it has room (a refill keeps its capacity), beyond that
    // into blocks joined once at the end: growing the index by doubling would copy, and touch, twice as
    // much.
    void index(uint64_t at)
    {
        if (m_store.m_rows.size() < m_store.m_rows.capacity())
            m_store.m_rows.push_back(at);
        else
            indexInBlock(at);
    }
    void indexInBlock(uint64_t at);

    struct Block {
        std::unique_ptr<uint64_t[]> offsets;
        size_t size;
    };

    RowStore& m_store;
    Mode m_mode;
    bool m_finished = false;
    std::vector<std::unique_ptr<uint8_t[]>> m_spare;
    std::vector<size_t> m_spareSizes;
    size_t m_nextSpare = 0;
    uint8_t* m_base = nullptr;
    size_t m_capacity = 0;
    size_t m_rowStart = 0;
    size_t m_end = 0;
    std::vector<Block> m_blocks;
    size_t m_inBlock = 0;
    size_t m_inBlocks = 0;
};

} // namespace data
