/*
 * Deflates blocks on several threads and passes them to the sink in the order they were added, as
 * one raw deflate stream. add() puts each block both in m_order, which only the caller's side
 * touches, and in m_waiting, from which the workers take it under the mutex. writeOldest() waits
 * for the front block, writes it and brings the running CRC and size up to date. finish() drains
 * the rest and ends the stream, so add() and finish() belong on one thread.
 */
#include "paralleldeflate.h"

#include <stdexcept>
#include <zlib.h>

namespace exchange {

// Four threads hold up to six blocks, so workers find more to do while the oldest is written; zero
// or fewer threads count as one.
ParallelDeflate::ParallelDeflate(int level, int threads, Sink sink)
    : m_level(level), m_held(size_t(std::max(threads, 1)) + 2), m_sink(std::move(sink))
{
    for (int t = 0; t < std::max(threads, 1); ++t)
        m_threads.emplace_back([this] { work(); });
}

ParallelDeflate::~ParallelDeflate()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_toDo.notify_all();
    m_threads.clear(); // each joins as it goes
}

// Replaces the block's bytes with their deflated form, keeping the size and CRC of the original. A
// sync flush ends on a byte boundary without closing the stream, so blocks deflated apart can
// simply be joined.
void ParallelDeflate::deflateBlock(int level, Block& block, bool last)
{
    const std::string input = std::move(block.bytes);
    block.size = input.size();
    block.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(input.data()), uInt(input.size())));
    z_stream z = {};
    // Raw deflate (negative window bits): the zip entry carries the stream without zlib's wrapper.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // A sheet's text deflates to a fifth or so; the buffer grows in the rare block that does not.
    std::string& out = block.bytes;
    out.resize(input.size() / 4 + 4096);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    size_t written = 0;
    int result = Z_OK;
    for (;;) {
        // Set afresh each round, because growing the buffer may move it.
        z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        z.avail_out = uInt(out.size() - written);
        result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        written = out.size() - z.avail_out;
        // The flush is complete when it had room left over.
        if (result == Z_STREAM_END || result == Z_STREAM_ERROR || (z.avail_out > 0 && z.avail_in == 0))
            break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    deflateEnd(&z);
    // Z_BUF_ERROR only means that no more progress was possible, so it is accepted in mid-stream;
    // the last block must reach the stream's end.
    if (last ? result != Z_STREAM_END : result != Z_OK && result != Z_BUF_ERROR)
        throw std::runtime_error("deflate failed");
}

void ParallelDeflate::work()
{
    for (;;) {
        std::shared_ptr<Block> block;
        {
            std::unique_lock lock(m_mutex);
            m_toDo.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                return;
            block = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // An exception leaving a thread would end the program, so it travels in the block and is
        // rethrown by writeOldest().
        std::exception_ptr error;
        try {
            deflateBlock(m_level, *block, false);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            block->error = error;
            block->done = true;
        }
        m_deflated.notify_all();
    }
}

void ParallelDeflate::writeOldest()
{
    const std::shared_ptr<Block> block = m_order.front();
    {
        std::unique_lock lock(m_mutex);
        m_deflated.wait(lock, [&] { return block->done; });
    }
    m_order.pop_front();
    if (block->error)
        std::rethrow_exception(block->error);
    m_sink(block->bytes);
    // Combining needs the undeflated length and the original order, but not the bytes again.
    m_crc = uint32_t(crc32_combine(m_crc, block->crc, z_off_t(block->size)));
    m_size += block->size;
}

void ParallelDeflate::add(std::string bytes)
{
    if (bytes.empty())
        return;
    auto block = std::make_shared<Block>();
    block->bytes = std::move(bytes);
    m_order.push_back(block);
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(block));
    }
    m_toDo.notify_one();
    // This bounds memory: add() may wait here, call the sink, or throw the error of an earlier
    // block.
    while (m_order.size() > m_held)
        writeOldest();
}

void ParallelDeflate::finish()
{
    while (!m_order.empty())
        writeOldest();
    Block end;
    // Workers never know which block is last, so an empty one closes the stream; it leaves the CRC
    // and size as they are.
    deflateBlock(m_level, end, true);
    m_sink(end.bytes);
}

} // namespace exchange
