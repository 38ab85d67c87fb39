#pragma once

// A copy of the log beside it, made before the first write of each day, so that yesterday's log can be
// brought back: log.mdb.2026-12-25.bak for the copy made on 25 December 2026 before that day's first write.
// Which copies are the newest is kept in a record beside them (.log.mdb.copies, their names in the order
// they were made), never taken from the day in a name: a clock that ran ahead for a week and was then set
// right would otherwise make today's copy the oldest, and the first to go.

#include <QDate>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace data {

class LogBackup;
class TemporaryFile;

struct DailyCopySettings {
    static constexpr qint64 kDefaultSizeLimit = qint64(200) << 20;
    bool enabled = true;
    // A larger log is copied only on request (the backup command): a daily copy would take that much
    // room, and time before the write, every day.
    qint64 sizeLimit = kDefaultSizeLimit;
    int kept = 7; // the newest copies kept, older ones removed
};

class DailyCopies {
public:
    // Room left on the disk after the copy for the write it comes before (its journal, the log's growth).
    static constexpr qint64 kRoomForTheWrite = qint64(4) << 20;

    // The day's copy of `log`: the log's own name, the day, ".bak", in the log's folder.
    static QString copyPath(const QString& log, const QDate& day);
    // The copies of `log` there are (only names copyPath() gives), the last made first: in the order of
    // the record, and those it does not name (made before it was kept) after them, by the day in the name.
    static QStringList copies(const QString& log);
    // Where the record of the copies of `log` is kept.
    static QString recordPath(const QString& log);
    // Whether `path` has a name the daily copies take beside some log of its folder (a copy, the record, a
    // temporary of a copy being made): nothing else may be written under such a name.
    static bool isOwnName(const QString& path);

    struct Outcome {
        enum Kind {
            Nothing,  // done already today (by this object or another program), or switched off
            Made,     // `path` written, older copies beyond the number kept removed
            TooLarge, // the log is over the size limit: `message` says so and what to do
            NoRoom,   // the copy and the write after it would not both fit on the disk: `message` says so
            Failed    // `message` says why; the write may go on
        } kind = Nothing;
        QString path;
        QString message;
    };

    // Called before every write to `log`. The first call of a day for a log looks for the day's copy and
    // makes it; every later one that day costs a comparison and touches no file. Never throws: a copy that
    // cannot be made is no reason to refuse the user's write, it is reported once.
    // Whether today's call for `log` was made already, so that its settings need not even be read.
    bool doneFor(const QString& log, const QDate& today) const { return log == m_log && today == m_day; }
    Outcome beforeFirstWrite(const QString& log, const QDate& today, const DailyCopySettings& settings = {});

private:
    QString m_log;
    QDate m_day;
};

// One day's copy of one log in two halves: made ahead, on a worker thread, under a hidden temporary name,
// while the window goes on; then, right before the day's first write, given the day's name and the oldest
// copies removed, which takes no longer than a rename. A day without a write leaves no copy.
class DayCopy {
public:
    DayCopy(const QString& log, const QDate& day, const DailyCopySettings& settings = {});
    ~DayCopy();
    DayCopy(const DayCopy&) = delete;
    DayCopy& operator=(const DayCopy&) = delete;

    const QString& log() const { return m_log; }
    const QDate& day() const { return m_day; }

    // Makes the copy, unless the day has one already or the settings or the room on the disk say not.
    // Never throws.
    void make();
    // While make() runs, from any thread. A write waits: the rest in one step, another program's lock
    // waited for until `deadline` at the most (before it, as long as it takes).
    void hurry(QDeadlineTimer deadline);
    void cancel();
    // Pages per step, and what runs on make()'s thread after each step, told whether a write waits: the
    // copy is held for as long as it returns true and the copy is not cancelled (a test's way of catching
    // the copy under way).
    void setStepPages(int pages) { m_stepPages = pages; }
    void setAfterStep(std::function<bool(bool writeWaits)> afterStep) { m_afterStep = std::move(afterStep); }

    // After make(), before the write: the copy under the day's name, or why there is none.
    DailyCopies::Outcome putInPlace();

private:
    using Outcome = DailyCopies::Outcome;
    Outcome makeCopy();

    QString m_log;
    QDate m_day;
    DailyCopySettings m_settings;
    int m_stepPages;
    std::function<bool(bool)> m_afterStep;
    Outcome m_outcome;
    std::unique_ptr<TemporaryFile> m_file;
    bool m_replaces = false; // the day's name is held by a copy made before later ones (a clock ahead)

    std::mutex m_mutex; // the backup under way, and what was asked of it before it began
    LogBackup* m_backup = nullptr;
    bool m_cancelled = false;
    bool m_hurried = false;
    QDeadlineTimer m_deadline;
};

} // namespace data
