#pragma once

// The records of a file read on a thread of their own (a job of Qt's pool) while the caller handles the
// ones before: the reading and the adding then take the time of the longer, not of both; on one thread
// the add of a large CSV took longer than the stock shell's import of it. Each record comes with its texts
// in UTF-8 too, made on that thread as the engine takes them, one after another in one buffer a batch,
// so that the caller's thread reads them as a stream. Between the two wait a few small batches at most,
// so memory stays about a megabyte of records besides the file. A fault of the reader comes out of next()
// in its place, after every record before it; the caller's own fault (or its leaving early) stops the
// reader.

#include "readers.h"
#include "record.h"

#include <QFuture>
#include <QThreadPool>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace exchange {

class ReadAhead {
public:
    // The reading: hands each record of the file to the sink given, in order.
    using Reading = std::function<void(const RecordSink&)>;
    // A question asked of each record on the reader's thread, in order, with its texts in UTF-8.
    using Sift = std::function<bool(const Record&, const Utf8Texts&)>;
    // Starts `read`, which with what it reads (and `sift`, if given) must outlive the reader.
    explicit ReadAhead(Reading read, Sift sift = {});
    ~ReadAhead(); // stops the reader where it is and waits for it
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next record of the file, valid until the next call; nullptr after the last. Throws what the
    // reader threw where it stopped.
    const Record* next();
    // The texts of the record next() gave last, in UTF-8.
    const Utf8Texts& utf8() const { return m_texts; }
    // What `sift` said of it (false without one).
    bool sifted() const { return m_sifted; }

private:
    struct Batch {
        std::vector<Record> records;
        std::vector<std::array<qsizetype, kColumnCount>> sizes; // of each record's texts in `utf8`
        std::string utf8;                                       // every text of the batch, in order
        std::vector<char> sifted;                               // what `sift` said of each record
        qint64 bytes = 0;                                       // what the batch holds, roughly
        void clear();
    };
    void read(const Reading& reading);
    void take(const Record& record);
    void hand();
    void finish(std::exception_ptr fault) noexcept;

    // The reader's side.
    Sift m_sift;
    Batch m_filling;
    // Shared, under the mutex.
    std::mutex m_mutex;
    std::condition_variable m_handed; // a batch or the end came
    std::condition_variable m_taken;  // a batch was taken, or the reader is to stop
    std::deque<Batch> m_ready;
    qint64 m_readyBytes = 0;
    std::vector<Batch> m_spent; // batches the caller is done with, for the reader to empty and fill again
    bool m_done = false;
    bool m_stop = false;
    std::exception_ptr m_fault;
    // The caller's side.
    Batch m_batch;
    size_t m_at = 0;
    size_t m_textAt = 0; // where the next record's texts begin in m_batch.utf8
    Utf8Texts m_texts;
    bool m_sifted = false;
    // A pool of its own, so that the reading never waits for other jobs of the program.
    QThreadPool m_pool;
    QFuture<void> m_reading; // started when the rest is ready
};

} // namespace exchange
