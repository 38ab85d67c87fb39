#pragma once

// The records of a file read on a thread of their own while the caller handles the ones before: the
// reading and the adding then take the time of the longer, not of both. Each record comes with its texts
// in UTF-8 too, made on that thread as the engine takes them, one after another in one buffer a batch,
// so that the caller's thread reads them as a stream. Between the two wait a few small batches at most,
// so memory stays about a megabyte of records besides the file. A fault of the reader comes out of next()
// in its place, after every record before it; the caller's own fault (or its leaving early) stops the
// reader.

#include "format.h"
#include "record.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace exchange {

class ReadAhead {
public:
    // Starts reading; `bytes` and `fileName` must outlive the reader. Throws ExchangeError when no thread
    // can be had.
    ReadAhead(Format format, const QByteArray& bytes, const QString& fileName);
    ~ReadAhead(); // stops the reader where it is and waits for it
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next record of the file, valid until the next call; nullptr after the last. Throws what the
    // reader threw where it stopped.
    const Record* next();
    // The texts of the record next() gave last, in UTF-8.
    const Utf8Texts& utf8() const { return m_texts; }

private:
    struct Batch {
        std::vector<Record> records;
        std::vector<std::array<qsizetype, kColumnCount>> sizes; // of each record's texts in `utf8`
        std::string utf8;                                       // every text of the batch, in order
        qint64 bytes = 0;                                       // what the batch holds, roughly
        void clear();
    };
    void read(Format format, const QByteArray& bytes, const QString& fileName);
    void take(const Record& record);
    void hand();
    void finish(std::exception_ptr fault) noexcept;

    // The reader's side.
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
    std::thread m_thread; // started when the rest is ready
};

} // namespace exchange
