#include "readahead.h"

#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace exchange {

namespace {

// A batch is handed on at this many records or bytes, whichever comes first; the reader waits while the
// batches not yet taken hold more than kWaitingBytes.
constexpr size_t kBatchRecords = 256;
constexpr qint64 kBatchBytes = 256 * 1024;
constexpr qint64 kWaitingBytes = 1024 * 1024;

// Thrown through the reader when the caller has gone.
struct Stopped {};

} // namespace

void ReadAhead::Batch::clear()
{
    records.clear();
    sizes.clear();
    sifted.clear();
    // The room of one long record is not kept for the short ones after it.
    if (utf8.capacity() > size_t(4 * kBatchBytes))
        std::string().swap(utf8);
    utf8.clear();
    bytes = 0;
}

ReadAhead::ReadAhead(Reading read, Sift sift) : m_sift(std::move(sift))
{
    m_pool.setMaxThreadCount(1);
    m_reading = QtConcurrent::run(&m_pool, [this, read = std::move(read)] { this->read(read); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_taken.notify_all();
    m_reading.waitForFinished();
}

void ReadAhead::read(const Reading& reading)
{
    try {
        reading([this](const Record& r) { take(r); });
        finish(nullptr);
    } catch (const Stopped&) {
    } catch (...) {
        finish(std::current_exception());
    }
}

void ReadAhead::take(const Record& record)
{
    Batch& b = m_filling;
    b.records.push_back(record);
    std::array<qsizetype, kColumnCount>& sizes = b.sizes.emplace_back();
    const size_t textsAt = b.utf8.size();
    qint64 n = sizeof(Record);
    for (int c = 0; c < kColumnCount; ++c) {
        sizes[c] = 0;
        if (const auto text = textColumn(c)) {
            // As the engine was always given them (a lone surrogate becomes «?»).
            const QByteArray utf8 = (record.*text).toUtf8();
            b.utf8.append(utf8.constData(), size_t(utf8.size()));
            sizes[c] = utf8.size();
            n += (record.*text).size() * qint64(sizeof(QChar)) + utf8.size();
        }
    }
    b.bytes += n;
    if (m_sift) {
        Utf8Texts texts;
        size_t at = textsAt;
        for (int c = 0; c < kColumnCount; ++c) {
            texts[c] = std::string_view(b.utf8).substr(at, size_t(sizes[c]));
            at += size_t(sizes[c]);
        }
        b.sifted.push_back(m_sift(record, texts));
    } else {
        b.sifted.push_back(false);
    }
    if (b.records.size() >= kBatchRecords || b.bytes >= kBatchBytes)
        hand();
}

void ReadAhead::hand()
{
    Batch spent;
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [this] {
            return m_stop || m_ready.empty() || m_readyBytes + m_filling.bytes <= kWaitingBytes;
        });
        if (m_stop)
            throw Stopped();
        m_readyBytes += m_filling.bytes;
        m_ready.push_back(std::move(m_filling));
        if (!m_spent.empty()) {
            spent = std::move(m_spent.back());
            m_spent.pop_back();
        }
    }
    m_handed.notify_one();
    // The records the caller is done with are let go here, off the caller's thread, and their room is
    // used again.
    spent.clear();
    m_filling = std::move(spent);
}

void ReadAhead::finish(std::exception_ptr fault) noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        // The records before a fault are the caller's to handle first (one of them may be at fault).
        try {
            if (!m_filling.records.empty())
                m_ready.push_back(std::move(m_filling));
        } catch (...) {
            fault = std::current_exception(); // no memory for them: the add fails with that
        }
        m_fault = std::move(fault);
        m_done = true;
    }
    m_handed.notify_one();
}

const Record* ReadAhead::next()
{
    if (m_at == m_batch.records.size()) {
        std::unique_lock lock(m_mutex);
        m_handed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty()) {
            if (m_fault)
                std::rethrow_exception(std::exchange(m_fault, nullptr));
            return nullptr;
        }
        if (!m_batch.records.empty())
            m_spent.push_back(std::move(m_batch));
        m_batch = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyBytes -= m_batch.bytes;
        lock.unlock();
        m_taken.notify_one();
        m_at = 0;
        m_textAt = 0;
    }
    const std::array<qsizetype, kColumnCount>& sizes = m_batch.sizes[m_at];
    for (int c = 0; c < kColumnCount; ++c) {
        m_texts[c] = std::string_view(m_batch.utf8).substr(m_textAt, size_t(sizes[c]));
        m_textAt += size_t(sizes[c]);
    }
    m_sifted = m_batch.sifted[m_at];
    return &m_batch.records[m_at++];
}

} // namespace exchange
