#include "readahead.h"

#include "readers.h"

#include <utility>

namespace exchange {

namespace {

// A batch is handed on at this many records or bytes of text, whichever comes first; the reader waits
// while the batches not yet taken hold more than kWaitingBytes.
constexpr size_t kBatchRecords = 256;
constexpr qint64 kBatchBytes = 256 * 1024;
constexpr qint64 kWaitingBytes = 1024 * 1024;

// Thrown through the reader when the caller has gone.
struct Stopped {};

qint64 bytesOf(const Record& r)
{
    qint64 n = sizeof(Record);
    for (int c = 2; c < kColumnCount; ++c)
        n += (r.*textColumn(c)).size() * qint64(sizeof(QChar));
    return n;
}

} // namespace

ReadAhead::ReadAhead(Format format, const QByteArray& bytes, const QString& fileName)
    : m_thread([this, format, &bytes, &fileName] { read(format, bytes, fileName); })
{
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_taken.notify_all();
    m_thread.join();
}

void ReadAhead::read(Format format, const QByteArray& bytes, const QString& fileName)
{
    try {
        forEachRecord(format, bytes, fileName, [this](const Record& r) { take(r); });
        finish(nullptr);
    } catch (const Stopped&) {
    } catch (...) {
        finish(std::current_exception());
    }
}

void ReadAhead::take(const Record& record)
{
    m_filling.push_back(record);
    m_fillingBytes += bytesOf(record);
    if (m_filling.size() >= kBatchRecords || m_fillingBytes >= kBatchBytes)
        hand();
}

void ReadAhead::hand()
{
    Batch spent;
    {
        std::unique_lock lock(m_mutex);
        m_taken.wait(lock, [this] {
            return m_stop || m_ready.empty() || m_readyBytes + m_fillingBytes <= kWaitingBytes;
        });
        if (m_stop)
            throw Stopped();
        m_ready.emplace_back(std::move(m_filling), m_fillingBytes);
        m_readyBytes += m_fillingBytes;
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
    m_filling.reserve(kBatchRecords);
    m_fillingBytes = 0;
}

void ReadAhead::finish(std::exception_ptr fault)
{
    {
        const std::lock_guard lock(m_mutex);
        // The records before a fault are the caller's to handle first (one of them may be at fault).
        if (!m_filling.empty())
            m_ready.emplace_back(std::move(m_filling), m_fillingBytes);
        m_fault = std::move(fault);
        m_done = true;
    }
    m_handed.notify_one();
}

const Record* ReadAhead::next()
{
    if (m_at < m_batch.size())
        return &m_batch[m_at++];
    std::unique_lock lock(m_mutex);
    m_handed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (m_ready.empty()) {
        if (m_fault)
            std::rethrow_exception(std::exchange(m_fault, nullptr));
        return nullptr;
    }
    if (!m_batch.empty())
        m_spent.push_back(std::move(m_batch));
    m_batch = std::move(m_ready.front().first);
    m_readyBytes -= m_ready.front().second;
    m_ready.pop_front();
    lock.unlock();
    m_taken.notify_one();
    m_at = 0;
    return &m_batch[m_at++];
}

} // namespace exchange
