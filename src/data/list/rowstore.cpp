/*
 * Turns values into tagged bytes and back, and finds a row by one 64-bit entry with the chunk
 * number in its upper half and the offset in its lower. Reading walks the values from that offset,
 * since a row stores neither its length nor the places of its columns. A Writer continues in the
 * last chunk past m_chunkUsed or refills old chunks, and finish() makes its end the store's and
 * joins the index blocks.
 */
#include "rowstore.h"

#include <QString>
#include <algorithm>

namespace data {

namespace {

// Chunks start small, so that a short list holds little, and double up to kChunkSize.
constexpr size_t kFirstChunkSize = size_t(1) << 16;
constexpr size_t kChunkSize = size_t(1) << 22;
constexpr size_t kFirstIndexBlock = 1024;       // row offsets
constexpr size_t kIndexBlock = size_t(1) << 16; // the largest block of row offsets

// Seven bits a byte, the low group first, the top bit set on all but the last: 0xAC 0x02 gives 44
// + (2 << 7) = 300.
inline uint64_t getVarint(const uint8_t*& p)
{
    uint64_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= uint64_t(*p++ & 0x7f) << shift;
        shift += 7;
    }
    v |= uint64_t(*p++) << shift;
    return v;
}

// Undoes zigzag(), which keeps small negatives short: 0, 1, 2, 3 become 0, -1, 1, -2.
inline int64_t unzigzag(uint64_t v)
{
    return int64_t(v >> 1) ^ -int64_t(v & 1);
}

} // namespace

// ---- reading

void RowStore::clear()
{
    m_chunks.clear();
    m_chunkSizes.clear();
    m_chunkUsed = 0;
    // The vector keeps its capacity here, which lets a refill write offsets straight into the
    // index.
    m_rows.clear();
}

const uint8_t* RowStore::rowData(int row) const
{
    const uint64_t at = m_rows[size_t(row)];
    return m_chunks[size_t(at >> 32)].get() + (at & 0xffffffffu);
}

void RowStore::skipValue(const uint8_t*& p)
{
    switch (*p++) {
    case TagNull:
        break;
    case TagInt:
    case TagRealIntegral:
        getVarint(p);
        break;
    case TagReal:
        p += sizeof(double);
        break;
    case TagText:
        // The right side runs first (C++17), so p is already past the length when the length is
        // added to it.
        p += getVarint(p);
        break;
    }
}

QVariant RowStore::readValue(const uint8_t* p)
{
    switch (*p++) {
    case TagInt:
        return QVariant(qint64(unzigzag(getVarint(p))));
    case TagRealIntegral:
        return QVariant(double(unzigzag(getVarint(p))));
    case TagReal: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return QVariant(d);
    }
    case TagText: {
        const uint64_t n = getVarint(p);
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(n)));
    }
    default:
        return QVariant();
    }
}

// The cost grows with the column, which must be below the number of values packed: nothing marks
// the row's end.
QVariant RowStore::value(int row, int column) const
{
    const uint8_t* p = rowData(row);
    for (int i = 0; i < column; ++i)
        skipValue(p);
    return readValue(p);
}

std::vector<QVariant> RowStore::values(int row, int columns) const
{
    std::vector<QVariant> v(static_cast<size_t>(columns));
    const uint8_t* p = rowData(row);
    for (QVariant& value : v) {
        value = readValue(p);
        skipValue(p);
    }
    return v;
}

int RowStore::find(int column, qint64 value) const
{
    const int count = size();
    for (int row = 0; row < count; ++row) {
        const uint8_t* p = rowData(row);
        for (int i = 0; i < column; ++i)
            skipValue(p);
        const uint8_t tag = *p++;
        // A double packed as TagRealIntegral matches an equal integer too; one packed as TagReal
        // does not.
        if ((tag == TagInt || tag == TagRealIntegral) && unzigzag(getVarint(p)) == value)
            return row;
    }
    return -1;
}

// No endRow(), so no index entry is added: the existing one is repointed once all values are
// packed, and a put() that throws leaves the old row in place.
void RowStore::replace(int row, const std::vector<QVariant>& values)
{
    Writer writer(*this, Writer::Append);
    writer.beginRow();
    for (const QVariant& v : values)
        writer.put(v);
    m_rows[size_t(row)] = writer.where();
    writer.finish();
}

void RowStore::erase(int row)
{
    m_rows.erase(m_rows.begin() + row);
}

size_t RowStore::memoryUsage() const
{
    size_t bytes = m_rows.capacity() * sizeof(uint64_t);
    for (size_t s : m_chunkSizes)
        bytes += s;
    return bytes;
}

// ---- writing

RowStore::Writer::Writer(RowStore& store, Mode mode) : m_store(store), m_mode(mode)
{
    // The old chunks become spares before clear() could free them; with no current chunk, the
    // first put goes through newChunk().
    if (m_mode == Refill) {
        m_spare = std::move(m_store.m_chunks);
        m_spareSizes = std::move(m_store.m_chunkSizes);
        m_store.clear();
    }
    if (!m_store.m_chunks.empty()) {
        m_base = m_store.m_chunks.back().get();
        m_capacity = m_store.m_chunkSizes.back();
    }
    m_rowStart = m_end = m_store.m_chunkUsed;
}

RowStore::Writer::~Writer()
{
    if (m_finished)
        return;
    if (m_mode == Refill)
        m_store.clear();
    else
        m_store.m_chunkUsed = m_rowStart; // the row under way is dropped; the chunk it moved to stays
}

void RowStore::Writer::put(const QVariant& value)
{
    if (value.isNull()) {
        putNull();
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        putInteger(value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
        putReal(value.toDouble());
    } else {
        // Any other type is kept as its text, so a bool true comes back as the string "true".
        const QByteArray utf8 = value.toString().toUtf8();
        putText(utf8.constData(), size_t(utf8.size()));
    }
}

void RowStore::Writer::newChunk(size_t bytes)
{
    const size_t packed = m_end - m_rowStart;
    std::unique_ptr<uint8_t[]> chunk;
    if (m_nextSpare < m_spare.size() && m_spareSizes[m_nextSpare] >= packed + bytes) {
        m_capacity = m_spareSizes[m_nextSpare];
        chunk = std::move(m_spare[m_nextSpare++]);
    } else {
        const std::vector<size_t>& sizes = m_store.m_chunkSizes;
        // 64 KB, 128 KB and so on up to 4 MB; a row that needs more gets a chunk of the size it
        // needs so far.
        const size_t grown = sizes.empty() ? kFirstChunkSize : std::min(sizes.back() * 2, kChunkSize);
        m_capacity = std::max(grown, packed + bytes);
        chunk = std::make_unique_for_overwrite<uint8_t[]>(m_capacity);
    }
    if (packed)
        std::memcpy(chunk.get(), m_base + m_rowStart, packed);
    m_base = chunk.get();
    m_store.m_chunks.push_back(std::move(chunk));
    m_store.m_chunkSizes.push_back(m_capacity);
    m_rowStart = 0;
    m_end = packed;
}

void RowStore::Writer::indexInBlock(uint64_t at)
{
    if (m_blocks.empty() || m_inBlock == m_blocks.back().size) {
        const size_t size =
            m_blocks.empty() ? kFirstIndexBlock : std::min(m_blocks.back().size * 2, kIndexBlock);
        m_blocks.push_back({std::make_unique_for_overwrite<uint64_t[]>(size), size});
        m_inBlock = 0;
    }
    m_blocks.back().offsets[m_inBlock++] = at;
    ++m_inBlocks;
}

void RowStore::Writer::finish()
{
    m_store.m_chunkUsed = m_end;
    m_spare.clear();
    m_spareSizes.clear();
    std::vector<uint64_t>& rows = m_store.m_rows;
    if (!m_blocks.empty()) {
        rows.reserve(rows.size() + m_inBlocks);
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            const uint64_t* first = m_blocks[b].offsets.get();
            // All blocks but the last are full: 3500 offsets fill 1024 and 2048 and leave 428 in
            // the third.
            rows.insert(rows.end(), first, first + (b + 1 < m_blocks.size() ? m_blocks[b].size : m_inBlock));
        }
        m_blocks.clear();
    }
    if (m_mode == Refill)
        rows.shrink_to_fit();
    // Set last, so that the destructor still rolls back if joining the index throws.
    m_finished = true;
}

} // namespace data
