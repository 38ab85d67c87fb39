#pragma once

// A copy of the log beside it, made before the first write of each day, so that yesterday's log can be
// brought back: log.mdb.2026-12-25.bak for the copy made on 25 December 2026 before that day's first write.

#include <QDate>
#include <QString>
#include <QStringList>

namespace data {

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
    // The day's copy of `log`: the log's own name, the day, ".bak", in the log's folder.
    static QString copyPath(const QString& log, const QDate& day);
    // The copies of `log` there are, newest first (only names copyPath() gives).
    static QStringList copies(const QString& log);

    struct Outcome {
        enum Kind {
            Nothing,  // done already today (by this object or another program), or switched off
            Made,     // `path` written, older copies beyond the number kept removed
            TooLarge, // the log is over the size limit: `message` says so and what to do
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

} // namespace data
