#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace exchange {

// A stream deflated in blocks on several threads at once and written in order as one raw deflate
// stream: each block is deflated on its own, without the block before as its dictionary, and ends on a
// byte boundary (a sync flush), so the blocks simply follow each other; an empty final block closes the
// stream. What that costs in size is well under one per cent. A block or two per thread is held,
// deflated or not. Each block's CRC-32 is combined with the ones before by zlib's crc32_combine.
class ParallelDeflate {
public:
    using Sink = std::function<void(std::string_view)>;

    ParallelDeflate(int threads, Sink sink);
    // Stops the threads; writes nothing more.
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Takes the block to deflate; writes the oldest ones when enough are under way. A failure of the
    // sink or of the deflating comes out of here or of finish().
    void add(std::string block);
    // Writes every block left and the end of the stream.
    void finish();

    // Of what was added: its CRC-32 and its length, as a zip entry records them.
    uint32_t crc() const { return m_crc; }
    uint64_t size() const { return m_size; }

private:
    struct Block {
        std::string bytes; // the input, then the deflated bytes
        uint32_t crc = 0;
        uint64_t size = 0;
        bool done = false;
        std::exception_ptr error;
    };
    static void deflateBlock(Block& block);
    void work();
    void writeOldest();

    size_t m_held;
    Sink m_sink;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
    std::deque<std::shared_ptr<Block>> m_order; // every block not written yet, in the stream's order
    std::mutex m_mutex;
    std::condition_variable m_toDo;
    std::condition_variable m_deflated;
    std::deque<std::shared_ptr<Block>> m_waiting; // not yet taken by a thread
    bool m_stopping = false;
    std::vector<std::jthread> m_threads;
};

} // namespace exchange
