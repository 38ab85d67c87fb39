// Runs the writer (the program's write paths) against one log and checks afterwards that nothing the
// writer reported as done was lost and nothing was left half done.
//
//   crash_driver kill [--kills N] [--records R] [--max-delay MS]
//       kills the writer with SIGKILL at random moments, N times (default 1000), on a log of R records
//       (default 100000), and checks the file after each kill.
//   crash_driver two [--seconds S] [--records R] [--pause MS]
//       two writers on one file at the same time for S seconds (default 60), each resting up to MS
//       milliseconds (default 2) between writes; with 0 they write back to back.
//   crash_driver lock [--seconds S] [--records R]
//       one writer with a short busy wait while this process keeps taking the write lock for longer.
//
// Prints its figures; the exit code is 0 only when every goal was met.

#include "connection.h"
#include "dberror.h"
#include "generatelog.h"
#include "sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct Row {
    QString tag;
    QString freq;
    bool operator==(const Row&) const = default;
};

// What the file must hold: every acknowledged write and the filters' order numbers.
struct Model {
    QHash<qint64, std::optional<Row>> log; // key -> row written by a writer, or nullopt when deleted
    QHash<qint64, qint64> usl;             // filter key -> order number
};

struct Figures {
    qint64 kills = 0;
    qint64 acknowledged = 0;
    qint64 lost = 0;
    qint64 integrityFailures = 0;
    qint64 halfDone = 0;
    qint64 inFlightCommitted = 0;
    qint64 inFlightNotCommitted = 0;
    qint64 journalsKept = 0; // journals the next open found and rolled back, copies of both files kept first
    qint64 conflicts = 0;
    qint64 unclearConflicts = 0;
    QString firstProblem;
};

void problem(Figures& f, const QString& text)
{
    if (f.firstProblem.isEmpty())
        f.firstProblem = text;
    fprintf(stderr, "problem: %s\n", text.toUtf8().constData());
}

// The file as the program's next start sees it (a crashed write is rolled back on this open).
class Reader {
public:
    Reader()
    {
        m_c.open();
        m_db = m_c.handle();
    }
    const QString& notice() const { return m_c.openNotice(); }
    QString integrity()
    {
        data::Statement s(m_db, u("PRAGMA integrity_check"));
        QStringList lines;
        while (s.step())
            lines << s.columnText(0);
        return lines.join(u("; "));
    }
    QHash<qint64, Row> tagged()
    {
        QHash<qint64, Row> rows;
        data::Statement s(m_db, u("select k, comment, freq_rx from log where comment glob 'crash:*'"));
        while (s.step())
            rows.insert(s.columnInt64(0), {s.columnText(1), QString::number(s.columnInt64(2))});
        return rows;
    }
    bool exists(qint64 k)
    {
        data::Statement s(m_db, u("select count(*) from log where k=?1"));
        s.bind(1, k);
        return s.step() && s.columnInt64(0) > 0;
    }
    QHash<qint64, qint64> usl()
    {
        QHash<qint64, qint64> rows;
        data::Statement s(m_db, u("select k, npp from usl"));
        while (s.step())
            rows.insert(s.columnInt64(0), s.columnInt64(1));
        return rows;
    }

private:
    data::Connection m_c;
    sqlite3* m_db = nullptr;
};

QHash<qint64, qint64> swapped(QHash<qint64, qint64> usl, qint64 ka, qint64 kb)
{
    std::swap(usl[ka], usl[kb]);
    return usl;
}

// Applies one writer's lines to the model. `pending` gets the write announced last and not acknowledged.
void apply(const QList<QByteArray>& lines, Model& m, Figures& f, QByteArray& pending, bool strictUsl)
{
    pending.clear();
    for (const QByteArray& line : lines) {
        const QList<QByteArray> w = line.split(' ');
        if (w[0] == "I") {
            pending = line.mid(2);
        } else if (w[0] == "A") {
            pending.clear();
            ++f.acknowledged;
            if (w[1] == "ins" || w[1] == "upd")
                m.log[w[2].toLongLong()] = Row{QString::fromUtf8(w[3]), QString::fromUtf8(w[4])};
            else if (w[1] == "del")
                m.log[w[2].toLongLong()] = std::nullopt;
            else if (w[1] == "mov" && strictUsl)
                m.usl = swapped(m.usl, w[2].toLongLong(), w[3].toLongLong());
        } else if (w[0] == "C") {
            pending.clear(); // a refused write: checked below like any other, it must have left nothing
            ++f.conflicts;
            fprintf(stderr, "refused: %s\n", line.constData());
            if (!line.contains(QByteArrayLiteral("занята")))
                ++f.unclearConflicts,
                    problem(f, u("a refusal without a clear message: ") + QString::fromUtf8(line));
        }
    }
}

// Compares the file with the model; the write in flight may be there whole or not at all.
void verify(Model& m, Figures& f, const QByteArray& pending, bool strictUsl)
{
    Reader r;
    // A journal left by the kill is rolled back by this open, and the file and the journal are kept beside
    // it first; they are checked and removed, so a long run does not fill the disk.
    const QStringList kept = QDir::current().entryList({u("*.before-rollback-*")}, QDir::Files);
    if (!r.notice().isEmpty()) {
        ++f.journalsKept;
        if (kept.size() != 2)
            problem(f, u("a journal was rolled back with %1 copies kept, not 2").arg(kept.size()));
    } else if (!kept.isEmpty()) {
        problem(f, u("copies kept without a word: ") + kept.join(u(", ")));
    }
    for (const QString& name : kept)
        QFile::remove(name);
    const QString integrity = r.integrity();
    if (integrity != u("ok")) {
        ++f.integrityFailures;
        problem(f, u("integrity_check: ") + integrity);
    }
    const QHash<qint64, Row> tagged = r.tagged();
    const QList<QByteArray> p = pending.split(' ');
    if (!pending.isEmpty()) {
        bool committed = false;
        if (p[0] == "ins") {
            for (auto it = tagged.begin(); it != tagged.end(); ++it)
                if (it->tag == QString::fromUtf8(p[1]) && !m.log.contains(it.key()))
                    committed = true, m.log[it.key()] = *it;
        } else if (p[0] == "upd") {
            const qint64 k = p[1].toLongLong();
            if (tagged.contains(k) && tagged[k].tag == QString::fromUtf8(p[2]))
                committed = true, m.log[k] = tagged[k];
        } else if (p[0] == "del") {
            const qint64 k = p[1].toLongLong();
            if (!r.exists(k))
                committed = true, m.log[k] = std::nullopt;
        } else if (p[0] == "mov" && strictUsl) {
            const auto after = swapped(m.usl, p[1].toLongLong(), p[2].toLongLong());
            if (r.usl() == after)
                committed = true, m.usl = after;
        }
        ++(committed ? f.inFlightCommitted : f.inFlightNotCommitted);
    }
    for (auto it = m.log.begin(); it != m.log.end(); ++it) {
        const bool ok = it->has_value() ? tagged.value(it.key()) == **it : !r.exists(it.key());
        if (!ok) {
            ++f.lost;
            problem(f, u("write lost or wrong at k=%1").arg(it.key()));
            if (tagged.contains(it.key()))
                *it = tagged[it.key()];
            else
                *it = std::nullopt;
        }
    }
    const QHash<qint64, qint64> usl = r.usl();
    QList<qint64> numbers = usl.values(), expected = m.usl.values();
    std::sort(numbers.begin(), numbers.end());
    std::sort(expected.begin(), expected.end());
    const bool parked = !numbers.isEmpty() && numbers.last() >= 100000;
    if ((strictUsl && usl != m.usl) || numbers != expected || parked) {
        ++f.halfDone;
        problem(f, u("filter order numbers half moved or parked"));
        m.usl = usl;
    }
}

QString writerPath()
{
    return QCoreApplication::applicationDirPath() + u("/crash_writer");
}

// A log of `records` generated observations and six filters numbered 1 to 6.
void makeLog(const QString& folder, qint64 records)
{
    const QString path = folder + u("/log.mdb");
    QElapsedTimer t;
    t.start();
    exchange::generateLog(path, records, 11);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    data::DbHandle db(raw);
    data::exec(db.get(),
               u("delete from usl; insert into usl(npp, name, usl) values (1,'a',null),(2,'b','k>5'),"
                 "(3,'c',null),(4,'d','mode=''FM'''),(5,'e',null),(6,'f',null)"));
    printf("log: %lld records, made in %.1f s\n", records, t.elapsed() / 1000.0);
}

QStringList arguments(quint32 seed, const QStringList& extra)
{
    return QStringList{QString::number(seed)} + extra;
}

// A writer that runs on its own reports to a file: a pipe nobody reads while the driver waits for the
// other side would fill and stop it.
QList<QByteArray> linesOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> linesOf(QProcess& p)
{
    QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int runKill(qint64 kills, qint64 records, int maxDelay)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    makeLog(dir.path(), records);
    Model m;
    m.usl = Reader().usl();
    Figures f;
    QRandomGenerator rand(2024);
    QElapsedTimer clock;
    clock.start();
    for (qint64 i = 0; i < kills; ++i) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(writerPath(), arguments(quint32(i + 1), {}));
        if (!p.waitForStarted() || !p.waitForReadyRead(30000)) {
            problem(f, u("the writer did not start"));
            return 2;
        }
        QThread::usleep(rand.bounded(maxDelay * 1000 + 1));
        // Only a writer still running is killed (a pid of 0 would be this whole process group), and
        // the kill must be what ended it: a writer that stopped by itself proves nothing.
        if (p.state() != QProcess::Running || p.processId() <= 0) {
            problem(f, u("the writer ended before the kill: ") +
                           QString::fromLocal8Bit(p.readAllStandardError()));
            return 2;
        }
        p.kill();
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::CrashExit || p.exitCode() != SIGKILL) {
            problem(f, u("the writer was not ended by the kill: ") +
                           QString::fromLocal8Bit(p.readAllStandardError()));
            return 2;
        }
        ++f.kills;
        QByteArray pending;
        QList<QByteArray> lines = linesOf(p);
        if (lines.isEmpty() || lines.first() != "R") {
            problem(f, u("the writer said no ready line"));
            continue;
        }
        apply(lines, m, f, pending, true);
        verify(m, f, pending, true);
    }
    printf("kills: %lld\nwrites acknowledged: %lld\nwrites lost: %lld (goal 0)\nintegrity failures: %lld "
           "(goal 0)\n"
           "half-done writes: %lld (goal 0)\nwrite in flight at the kill: %lld committed whole, %lld not at "
           "all\n"
           "journals rolled back at the next open, both files kept first: %lld\n"
           "time: %.1f s\n",
           f.kills, f.acknowledged, f.lost, f.integrityFailures, f.halfDone, f.inFlightCommitted,
           f.inFlightNotCommitted, f.journalsKept, clock.elapsed() / 1000.0);
    return f.lost || f.integrityFailures || f.halfDone || f.acknowledged == 0 ? 1 : 0;
}

int runTwo(double seconds, qint64 records, int pause)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    makeLog(dir.path(), records);
    Model m;
    m.usl = Reader().usl();
    QProcess sides[2];
    for (int s = 0; s < 2; ++s) {
        sides[s].setWorkingDirectory(dir.path());
        sides[s].setStandardOutputFile(dir.filePath(u("side%1.txt").arg(s)));
        sides[s].start(
            writerPath(),
            arguments(quint32(100 + s), {u("--side"), QString::number(s), u("--sides"), u("2"),
                                         u("--seconds"), QString::number(seconds), u("--shared"),
                                         QString::number(records), u("--pause"), QString::number(pause)}));
    }
    Figures total;
    int failed = 0;
    for (int s = 0; s < 2; ++s) {
        sides[s].waitForFinished(int(seconds * 1000) + 120000);
        Figures f;
        QByteArray pending;
        const QList<QByteArray> lines = linesOf(dir.filePath(u("side%1.txt").arg(s)));
        if (lines.isEmpty() || lines.last() != "E")
            ++failed;
        apply(lines, m, f, pending, false);
        printf("side %d: %lld writes, %lld conflicts (%lld without a clear message)\n", s + 1, f.acknowledged,
               f.conflicts, f.unclearConflicts);
        total.acknowledged += f.acknowledged;
        total.conflicts += f.conflicts;
        total.unclearConflicts += f.unclearConflicts;
    }
    verify(m, total, {}, false);
    printf("writes lost: %lld (goal 0)\nintegrity failures: %lld (goal 0)\nhalf-done writes: %lld (goal 0)\n"
           "\"database is locked\" while the other side held the lock: %lld (goal 0)\n",
           total.lost, total.integrityFailures, total.halfDone, total.conflicts);
    return failed || total.lost || total.integrityFailures || total.halfDone || total.conflicts ||
                   total.acknowledged == 0
               ? 1
               : 0;
}

// The other side keeps the write lock 1.5 s at a time; the writer waits only 0.3 s, so some of its writes
// must be refused, each with a clear message and none of them half done.
int runLock(double seconds, qint64 records)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    makeLog(dir.path(), records);
    Model m;
    m.usl = Reader().usl();
    QProcess w;
    w.setWorkingDirectory(dir.path());
    w.setStandardOutputFile(dir.filePath(u("writer.txt")));
    w.start(writerPath(), arguments(7, {u("--busy"), u("300"), u("--seconds"), QString::number(seconds)}));
    w.waitForStarted();
    int holds = 0;
    {
        data::Connection holder;
        holder.open();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            try {
                data::Transaction t(holder);
                data::exec(holder.handle(), u("update vars set str_val=str_val where var_name='freq_in'"));
                QThread::msleep(1500);
                t.commit();
                ++holds;
            } catch (const data::DbError&) {
            }
            QThread::msleep(200);
        }
    }
    w.waitForFinished(120000);
    Figures f;
    QByteArray pending;
    apply(linesOf(dir.filePath(u("writer.txt"))), m, f, pending, true);
    verify(m, f, {}, true);
    printf(
        "lock held %d times for 1.5 s against a 0.3 s wait\nwrites: %lld\nrefused with a clear message: "
        "%lld\n"
        "refused without one: %lld (goal 0)\nwrites lost: %lld (goal 0)\nhalf-done writes: %lld (goal 0)\n",
        holds, f.acknowledged, f.conflicts - f.unclearConflicts, f.unclearConflicts, f.lost, f.halfDone);
    return f.conflicts == 0 || f.unclearConflicts || f.lost || f.halfDone || f.integrityFailures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, double fallback) {
        const qsizetype i = args.indexOf(u(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1].toDouble() : fallback;
    };
    const QString mode = args.value(1);
    const qint64 records = qint64(option("--records", 100000));
    try {
        if (mode == u("kill"))
            return runKill(qint64(option("--kills", 1000)), records, int(option("--max-delay", 60)));
        if (mode == u("two"))
            return runTwo(option("--seconds", 60), records, int(option("--pause", 2)));
        if (mode == u("lock"))
            return runLock(option("--seconds", 8), records);
    } catch (const data::DbError& e) {
        fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 2;
    }
    fprintf(stderr, "usage: crash_driver kill|two|lock [--kills N] [--seconds S] [--records R]\n");
    return 2;
}
