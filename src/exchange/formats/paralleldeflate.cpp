#include "paralleldeflate.h"

#include <algorithm>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace exchange {

ParallelDeflate::ParallelDeflate(int threads, Sink sink)
    : m_held(size_t(std::max(threads, 1)) + 2), m_sink(std::move(sink))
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

void ParallelDeflate::deflateBlock(Block& block)
{
    const std::string input = std::move(block.bytes);
    block.size = input.size();
    // Intel's CRC-32 of the deflate standard, the same as zlib's, several times faster.
    block.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    // Intel's deflate at its fastest level, about five times zlib's fastest and a little smaller. A whole
    // block at once: the output may be up to the input and a stored block's headers.
    thread_local std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    thread_local std::vector<uint8_t> out;
    out.resize(input.size() + (input.size() / 65535 + 2) * 5 + 1024);
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = 1;
    z.level_buf = levelBuffer.data();
    z.level_buf_size = uint32_t(levelBuffer.size());
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
    z.avail_in = uint32_t(input.size());
    z.next_out = out.data();
    z.avail_out = uint32_t(out.size());
    z.flush = FULL_FLUSH; // ends on a byte boundary: the next block follows at once
    z.end_of_stream = 0;
    z.gzip_flag = IGZIP_DEFLATE;
    if (isal_deflate_stateless(&z) != COMP_OK)
        throw std::runtime_error("deflate failed");
    block.bytes.assign(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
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
        std::exception_ptr error;
        try {
            deflateBlock(*block);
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
    while (m_order.size() > m_held)
        writeOldest();
}

void ParallelDeflate::finish()
{
    while (!m_order.empty())
        writeOldest();
    // The stream's last block: final, of the fixed codes, empty (as zlib ends an empty stream).
    m_sink(std::string_view("\x03\x00", 2));
}

} // namespace exchange
