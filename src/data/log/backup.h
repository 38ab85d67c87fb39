#pragma once

// A copy of a log that is whole and consistent, made through the engine's online backup while the
// program goes on using the log.

#include <QDeadlineTimer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace data {

class TemporaryFile;

// Copies the log at `source` to the new file `target`, a few pages at a time, on a connection of its own
// (opened for reading only, as guarded as the window's, and reading a log in WAL mode through its -wal, so
// that every commit is in the copy). The pages come through the engine's small page cache, never a map of
// the whole file. The source is locked for reading during a step only; a write by any other connection
// between two steps starts the copy over, so the file written is the log as it was at one moment; after a
// few fresh starts the rest goes in one step, writers waiting for it as for any reader. The copy is made
// under a hidden temporary name beside the target and renamed when complete: a failure or a cancel leaves
// nothing, and an existing file is never replaced.
//
// run() belongs on a worker thread for a big log; cancel() and hurry() may be called from any thread.
class LogBackup {
public:
    static constexpr int kDefaultStepPages = 1024;
    // How long a step waits for another program's lock on the source before the copy gives up.
    static constexpr int kDefaultLockWait = 30000;

    LogBackup(const QString& source, const QString& target);
    ~LogBackup();
    LogBackup(const LogBackup&) = delete;
    LogBackup& operator=(const LogBackup&) = delete;

    // Pages per step; -1 copies all in one step (the source then stays locked for reading until done).
    void setStepPages(int pages) { m_stepPages = pages; }
    // Milliseconds a step waits for a lock; -1 waits until cancelled or hurried.
    void setLockWait(int milliseconds) { m_lockWait = milliseconds; }

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // Someone waits for the copy (a write that must not come before it): the rest goes in one step, and a
    // lock is waited for until `deadline` at the most.
    void hurry(QDeadlineTimer deadline);
    bool isHurried() const { return m_hurried; }

    enum class Result { Done, Cancelled };
    // `progress(done, total)` after each step, in pages (done may fall back when the copy starts over).
    // Throws DbError with the engine's message, or this layer's (the target exists, the folder refuses,
    // the disk is full, the log is held by another program).
    Result run(const std::function<void(qint64 done, qint64 total)>& progress = {});
    // The same copy, written to disk under its hidden temporary name and left there for the caller to
    // move into place (whether the target exists is the caller's to judge); null when cancelled.
    std::unique_ptr<TemporaryFile> copy(const std::function<void(qint64 done, qint64 total)>& progress = {});

private:
    bool lockWaitOver(int waited) const;

    QString m_source;
    QString m_target;
    int m_stepPages = kDefaultStepPages;
    int m_lockWait = kDefaultLockWait;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_hurried{false};
    std::atomic<qint64> m_deadline{0}; // QDeadlineTimer::deadline() of the hurry
};

} // namespace data
