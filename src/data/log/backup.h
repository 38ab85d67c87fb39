#pragma once

// A copy of a log that is whole and consistent, made through the engine's online backup while the
// program goes on using the log.

#include <QString>
#include <atomic>
#include <functional>

namespace data {

// Copies the log at `source` to the new file `target`, a few pages at a time, on a connection of its own
// (opened for reading only, as guarded as the window's). The source is locked for reading during a step
// only; a write by any other connection between two steps starts the copy over, so the file written is
// the log as it was at one moment; after a few fresh starts the rest goes in one step, writers waiting for
// it as for any reader. The copy is made under a hidden temporary name beside the target and
// renamed when complete: a failure or a cancel leaves nothing, and an existing file is never replaced.
//
// run() belongs on a worker thread for a big log; cancel() may be called from any thread.
class LogBackup {
public:
    static constexpr int kDefaultStepPages = 1024;

    LogBackup(const QString& source, const QString& target);
    LogBackup(const LogBackup&) = delete;
    LogBackup& operator=(const LogBackup&) = delete;

    // Pages per step; -1 copies all in one step (the source then stays locked for reading until done).
    void setStepPages(int pages) { m_stepPages = pages; }

    // The day's copy, written under the name that every other backup is refused (ownNameRefusal()).
    void setDailyCopy() { m_dailyCopy = true; }

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

    enum class Result { Done, Cancelled };
    // `progress(done, total)` after each step, in pages (done may fall back when the copy starts over).
    // Throws DbError with the engine's message, or this layer's (the target exists, the folder refuses).
    Result run(const std::function<void(qint64 done, qint64 total)>& progress = {});

private:
    QString m_source;
    QString m_target;
    int m_stepPages = kDefaultStepPages;
    bool m_dailyCopy = false;
    std::atomic<bool> m_cancelled{false};
};

} // namespace data
