// How fast the main window is on a big log, through its real controls: from show() to the first rows
// painted, a filter switch, a save in the editor and a delete answered «Да» until the grid is repainted,
// the day's first save (its copy of the log made ahead on a worker) beside the next, scrolling, and the
// whole program's memory. Each figure stands beside the engine's floor for the list
// statement in the same run (a bare prepare/step loop reading the same columns) and the goal.
//
//   bench_window ROWS [FOLDER]
//   BENCH_FIND_ONLY=1 bench_window ROWS      only the find line: the longest event while typing «QZXQJ»,
//                                             and the find to the last record beside the engine's LIKE
//
// The log of ROWS observations is made once, as `logdb generate` makes it, in FOLDER (by default
// benchlogs beside the build's bench folder) and reused; the runs leave it as they found it.

#include "benchfind.h"
#include "benchlog.h"
#include "benchutil.h"
#include "combobox.h"
#include "connection.h"
#include "dailycopies.h"
#include "dailycopy.h"
#include "datagrid.h"
#include "findbar.h"
#include "generatelog.h"
#include "liststatement.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "programwindows.h"
#include "query.h"
#include "recordeditor.h"
#include "settingsfile.h"
#include "usersettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using bench::median;

namespace {

// The windows under test, made once in main().
MainWindow* mainWindow = nullptr;
RecordEditor* editor = nullptr;

// The bare loop, on a connection of its own as the window opens one on every show.
double floorMs(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double ms = bench::floorMilliseconds(db, sql.toUtf8().constData());
    sqlite3_close(db);
    return ms;
}

// The floor of a list's first screenful: its first `count` rows on a bare connection of its own, from the
// prepare on.
double firstRowsFloorMs(const QString& path, const QString& sql, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray text = sql.toUtf8();
    const double ms = bench::milliseconds([&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr);
        int64_t acc = 0;
        for (int n = 0; n < count && sqlite3_step(stmt) == SQLITE_ROW; ++n) {
            acc += sqlite3_column_int64(stmt, 0) + int64_t(sqlite3_column_double(stmt, 1));
            acc += sqlite3_column_bytes(stmt, 2) + sqlite3_column_bytes(stmt, 3);
        }
        sqlite3_finalize(stmt);
        bench::g_sink = acc;
    });
    sqlite3_close(db);
    return ms;
}

// Waits until the grid has painted its rows; the time is taken at the paint itself, as the event loop may
// go on to other work before it returns.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* w, const QElapsedTimer& clock) : m_widget(w), m_clock(clock)
    {
        w->installEventFilter(this);
    }
    bool painted = false;
    double at = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_widget && e->type() == QEvent::Paint && !painted) {
            painted = true;
            at = m_clock.nsecsElapsed() / 1e6;
        }
        return false;
    }

private:
    QWidget* m_widget;
    const QElapsedTimer& m_clock;
};

double untilPainted(const std::function<void()>& action)
{
    platform::DataGrid* grid = mainWindow->grid;
    QElapsedTimer t;
    PaintWatch watch(grid->viewport(), t);
    t.start();
    action();
    grid->viewport()->update();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return watch.at;
}

// Runs the event loop until the list is read whole; the longest wait between two turns of the loop is
// how long input would wait at most.
double untilComplete(double* longestStall)
{
    QElapsedTimer t, turn;
    t.start();
    turn.start();
    double longest = 0;
    while (!mainWindow->listQuery->isComplete()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        turn.restart();
    }
    if (longestStall)
        *longestStall = longest;
    return t.nsecsElapsed() / 1e6;
}

// A re-query outside the measured part, read whole before going on.
void requeryWhole()
{
    mainWindow->listQuery->requery();
    untilComplete(nullptr);
}

// A figure of /proc/self/status in bytes: VmRSS (resident now) or VmHWM (the resident high-water mark).
double statusBytes(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024;
    }
    return 0;
}

double residentBytes()
{
    return statusBytes("VmRSS");
}

// Another program's write while the window's list is read in parts: an UPDATE on a connection of its own,
// started `delayMs` after the read began; how long it took (mostly the wait for the list's lock).
double writeWhileRead(const QString& path, const std::function<void()>& startRead, int delayMs)
{
    double took = -1;
    QThread* writer = QThread::create([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 20000);
        QThread::msleep(ulong(delayMs));
        took = bench::milliseconds(
            [&] { sqlite3_exec(db, "UPDATE log SET qth=qth WHERE k=1", nullptr, nullptr, nullptr); });
        sqlite3_close(db);
    });
    writer->start();
    startRead();
    while (!writer->isFinished() || !mainWindow->listQuery->isComplete())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    writer->wait();
    delete writer;
    return took;
}

void exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(mainWindow->connection->handle(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::printf("cannot run %s: %s\n", sql, error);
        std::exit(1);
    }
}

// Puts the cursor on a record number, as a click in the grid would.
void goTo(int recordNumber)
{
    mainWindow->listQuery->moveTo(recordNumber);
    QCoreApplication::processEvents();
}

void line(const char* what, double ms, double floor, const char* goal)
{
    std::printf("%-52s %9.1f ms   floor %8.1f ms   goal %s\n", what, ms, floor, goal);
}

// The find line. «QZXQJ» is written into the list's last record only (committed, since the find reads on a
// connection of its own; put back after), and typed into the line from the first record: a letter each
// 150 ms as a quick typist types, and all at once. The window's thread is held by each key's handling and by
// each turn of the event loop (the searches' ends among them); the longest of them is what input waits at
// most. Beside the time from the last letter to the cursor on the record, the engine's own LIKE on the
// statement the find runs, on a bare connection.
void findWhileTyping(const QString& path)
{
    const int runs = 3;
    const QString text = QStringLiteral("QZXQJ");
    requeryWhole();
    data::Query* list = mainWindow->listQuery;
    list->moveTo(list->recordCount());
    const qint64 last = list->field(QStringLiteral("k")).asInteger();
    list->moveTo(1);
    const qint64 first = list->field(QStringLiteral("k")).asInteger();
    sqlite3* db = mainWindow->connection->handle();
    data::Statement owner(db, QStringLiteral("SELECT pr FROM log WHERE k=%1").arg(last));
    owner.step();
    const QVariant kept = owner.value(0);
    exec(QStringLiteral("UPDATE log SET pr='Маяк QZXQJ' WHERE k=%1").arg(last).toUtf8().constData());
    QCoreApplication::processEvents();

    forms::FindBar* bar = mainWindow->findBar;
    QLineEdit* edit = bar->edit();
    const auto held = [](const std::function<void()>& work) {
        QElapsedTimer t;
        t.start();
        work();
        return t.nsecsElapsed() / 1e6;
    };
    // Turns the event loop for `ms` or, with 0, until the searches have ended; the longest turn.
    const auto loop = [bar](double ms) {
        QElapsedTimer all, turn;
        all.start();
        double longest = 0;
        while (ms > 0 ? all.nsecsElapsed() / 1e6 < ms : bar->isSearching()) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        return longest;
    };
    const auto fromTheStart = [&] {
        list->moveTo(1);
        QCoreApplication::processEvents();
        QTest::keyClick(mainWindow->grid, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        loop(0);
    };
    std::vector<double> paced, atOnce, reached, engine;
    for (int run = 0; run < runs; ++run) {
        fromTheStart();
        double longest = 0;
        for (const QChar c : text) {
            longest = std::max(longest, held([&] { QTest::keyClick(edit, c.toLatin1()); }));
            longest = std::max(longest, loop(150));
        }
        longest = std::max(longest, loop(0));
        paced.push_back(longest);

        fromTheStart();
        QElapsedTimer sinceLast;
        longest = held([&] { QTest::keyClicks(edit, text); });
        sinceLast.start();
        longest = std::max(longest, loop(0));
        reached.push_back(sinceLast.nsecsElapsed() / 1e6);
        atOnce.push_back(longest);
        if (list->field(QStringLiteral("k")).asInteger() != last || edit->text() != text) {
            std::printf("unexpected: the cursor on %lld, not %lld; the line says %s\n",
                        list->field(QStringLiteral("k")).asInteger(), last, qPrintable(edit->text()));
            std::exit(1);
        }
        const data::RecordFinder finder(*mainWindow->connection,
                                        data::displayUnit(QStringLiteral("МГц")).expression, {});
        const bench::EngineFind e = bench::engineFind(path, finder, text, first);
        if (e.key != last) {
            std::printf("unexpected: the engine found %lld, not %lld\n", e.key, last);
            std::exit(1);
        }
        engine.push_back(e.ms);
    }
    QTest::keyClick(edit, Qt::Key_Escape);
    data::Statement restore(db, QStringLiteral("UPDATE log SET pr=?1 WHERE k=%1").arg(last));
    restore.bind(1, kept);
    restore.step();
    QCoreApplication::processEvents();
    line("find: longest event, «QZXQJ» a letter each 150 ms", median(paced), 0, "50 ms");
    line("find: longest event, «QZXQJ» typed at once", median(atOnce), 0, "50 ms");
    const double floor = median(engine);
    std::printf("%-52s %9.1f ms   floor %8.1f ms   goal 1.2 x (%.2f x)\n",
                "find: last letter -> cursor on the last record", median(reached), floor,
                median(reached) / floor);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::BenchLog made = bench::benchLog(argc, argv, 1000000);
    bench::resetHighWater();
    const qint64 rows = made.rows;
    const QString dir = made.folder;
    const QString path = made.path;
    // The window opens log.mdb in the working folder.
    const QString work = QDir(dir).absoluteFilePath(QStringLiteral("window-%1").arg(rows));
    QDir().mkpath(work);
    QFile::remove(work + QStringLiteral("/log.mdb"));
    QFile::link(path, work + QStringLiteral("/log.mdb"));
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db,
                     "DELETE FROM usl;"
                     "INSERT INTO usl(npp, name, usl) VALUES (1, 'Все', NULL), (2, 'FM', 'mode=''FM'''), "
                     "(3, 'Тула FM', 'mode=''FM'' and qth=''Тула''');"
                     "UPDATE vars SET str_val='МГц' WHERE var_name='freq_in'",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QDir::setCurrent(work);
    // Settings of the run's own: no day's copy while the show and the filters are measured, then one at
    // any size for the day's first save.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + QStringLiteral("/config")));
    const auto dailyCopies = [](bool on) {
        const auto settings = data::openUserSettings();
        settings->setValue(QStringLiteral("backup/daily"), on);
        settings->setValue(QStringLiteral("backup/dailyLimitMB"), 1 << 30);
        settings->sync();
    };
    const auto removeDailyCopies = [&work] {
        for (const QString& name : QDir(work).entryList(QDir::Files | QDir::Hidden)) {
            if (name != QStringLiteral("log.mdb") && data::DailyCopies::isOwnName(name))
                QFile::remove(work + QLatin1Char('/') + name);
        }
    };
    dailyCopies(false);
    platform::MessageBox::setHandler([](const platform::MessageBox::Shown& box) {
        if (box.kind == platform::MessageBox::Kind::Confirmation)
            return QMessageBox::Yes;
        std::printf("box: %s\n", qPrintable(box.text));
        return QMessageBox::Ok;
    });

    const QString all = data::listQueryText(QStringLiteral("freq_rx/1000000"), {});
    const QString fm = data::listQueryText(QStringLiteral("freq_rx/1000000"), QStringLiteral("mode='FM'"));
    const QString rare =
        data::listQueryText(QStringLiteral("freq_rx/1000000"), QStringLiteral("mode='FM' and qth='Тула'"));
    const int runs = 3;

    forms::ProgramWindows windows;
    mainWindow = &windows.mainWindow();
    editor = &windows.recordEditor();
    std::vector<double> show, floorAll, complete, stall, toFm, floorFm, back, toRare, firstAll, firstFm,
        firstRare, rareStall;
    double startHighWater = 0, startResident = 0;
    // BENCH_FIND_ONLY=1: the find line's figures alone.
    if (qEnvironmentVariableIsSet("BENCH_FIND_ONLY")) {
        std::printf("rows: %lld\n", rows);
        mainWindow->show();
        untilComplete(nullptr);
        findWhileTyping(path);
        return 0;
    }
    // BENCH_SAVES_ONLY=1 skips to the saves (for profiling them).
    const bool savesOnly = qEnvironmentVariableIsSet("BENCH_SAVES_ONLY");
    for (int run = 0; run < (savesOnly ? 0 : runs); ++run) {
        floorAll.push_back(floorMs(path, all));
        show.push_back(untilPainted([] { mainWindow->show(); }));
        double longest = 0;
        complete.push_back(show.back() + untilComplete(&longest));
        stall.push_back(longest);
        if (mainWindow->listQuery->recordCount() != rows) {
            std::printf("unexpected row count %d\n", mainWindow->listQuery->recordCount());
            return 1;
        }
        floorFm.push_back(floorMs(path, fm));
        mainWindow->filterChooser->setFocus();
        if (run == 0) {
            startHighWater = statusBytes("VmHWM");
            startResident = residentBytes();
        }
        firstAll.push_back(firstRowsFloorMs(path, all, 40));
        firstFm.push_back(firstRowsFloorMs(path, fm, 40));
        firstRare.push_back(firstRowsFloorMs(path, rare, 40));
        toFm.push_back(untilPainted([] { QTest::keyClick(mainWindow->filterChooser, Qt::Key_Down); }));
        untilComplete(nullptr);
        toRare.push_back(untilPainted([] { QTest::keyClick(mainWindow->filterChooser, Qt::Key_Down); }));
        double rareLongest = 0;
        untilComplete(&rareLongest);
        rareStall.push_back(rareLongest);
        QTest::keyClick(mainWindow->filterChooser, Qt::Key_Up);
        untilComplete(nullptr);
        back.push_back(untilPainted([] { QTest::keyClick(mainWindow->filterChooser, Qt::Key_Up); }));
        untilComplete(nullptr);
        mainWindow->hide();
    }
    if (savesOnly)
        floorAll = show = complete = stall = toFm = floorFm = back = toRare = firstAll = firstFm = firstRare =
            rareStall = {0};
    std::printf("rows: %lld\n", rows);
    line("show -> first rows painted", median(show), median(floorAll), "300 ms");
    line("show -> the whole list read (count on the label)", median(complete), median(floorAll), "-");
    line("longest wait for input while the list is read", median(stall), 0, "-");
    line("switch to 'FM' -> first rows painted", median(toFm), median(floorFm), "300 ms");
    line("back to 'Все' -> first rows painted", median(back), median(floorAll), "300 ms");
    std::printf("(floors below: the list's first 40 rows on a bare connection)\n");
    line("show -> first rows painted", median(show), median(firstAll), "-");
    line("switch to 'FM' -> first rows painted", median(toFm), median(firstFm), "5 ms");
    line("switch to 'Тула FM' (rare) -> first rows painted", median(toRare), median(firstRare), "10 ms");
    line("longest wait for input while 'Тула FM' is read", median(rareStall), 0, "-");

    // Another program's write while the list is read in parts waits for one part at most.
    if (!savesOnly) {
        mainWindow->show();
        untilComplete(nullptr);
        mainWindow->filterChooser->setFocus();
        std::vector<double> idle, whileAll, whileFm, whileRare;
        for (int run = 0; run < runs; ++run) {
            idle.push_back(writeWhileRead(
                path, [] {}, 0));
            whileAll.push_back(writeWhileRead(
                path, [] { mainWindow->listQuery->requery(); }, 2));
            whileFm.push_back(writeWhileRead(
                path, [] { QTest::keyClick(mainWindow->filterChooser, Qt::Key_Down); }, 2));
            whileRare.push_back(writeWhileRead(
                path, [] { QTest::keyClick(mainWindow->filterChooser, Qt::Key_Down); }, 2));
            QTest::keyClick(mainWindow->filterChooser, Qt::Key_Up);
            untilComplete(nullptr);
            QTest::keyClick(mainWindow->filterChooser, Qt::Key_Up);
            untilComplete(nullptr);
        }
        std::printf("(floor of another program's write: the same UPDATE with no list being read)\n");
        line("another program's write while 'Все' is read", median(whileAll), median(idle), "50 ms");
        line("another program's write while 'FM' is read", median(whileFm), median(idle), "50 ms");
        line("another program's write while 'Тула FM' is read", median(whileRare), median(idle), "50 ms");
        std::printf("  (worst of them: %.1f ms)\n",
                    std::max({*std::max_element(whileAll.begin(), whileAll.end()),
                              *std::max_element(whileFm.begin(), whileFm.end()),
                              *std::max_element(whileRare.begin(), whileRare.end())}));
        mainWindow->hide();
    }

    // The high-water mark so far: start, filter switches and reads, before any save (the first save of
    // the day makes the day's copy, whose reading shows in it too).
    const double beforeSaves = statusBytes("VmHWM");
    const double residentBeforeSaves = residentBytes();

    // The first save of a session, the day's copy off, beside the day's first save, its copy made on a worker
    // from the show on while the window takes input, the save giving it its name: each in a session of its
    // own, on a name of its own for the log (the day's first write is once a day for each), so that both
    // saves prepare their statements anew.
    auto* dailyCopy = mainWindow->findChild<forms::DailyCopy*>();
    struct FirstSave {
        double ms = 0;    // the save until painted
        double copy = 0;  // of which the day's copy before the write
        double made = 0;  // the copy on its worker, from the show
        double stall = 0; // the longest wait for input meanwhile
    };
    const auto firstSave = [&](const QString& name, bool copies) {
        FirstSave f;
        QFile::remove(work + QLatin1Char('/') + name);
        QFile::link(path, work + QLatin1Char('/') + name);
        mainWindow->connection->setConnectionString(data::connectionStringFor(name));
        removeDailyCopies();
        dailyCopies(copies);
        // The first write's call only: the save after it puts the place back.
        mainWindow->connection->setBeforeWriteHandler([&] {
            const double ms = bench::milliseconds([&] { dailyCopy->beforeWrite(); });
            f.copy = f.copy > 0 ? f.copy : ms;
        });
        QElapsedTimer copying;
        copying.start();
        mainWindow->show();
        QElapsedTimer turn;
        turn.start();
        while (dailyCopy->isCopying()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            f.stall = std::max(f.stall, turn.nsecsElapsed() / 1e6);
            turn.restart();
        }
        f.made = copying.nsecsElapsed() / 1e6;
        untilComplete(nullptr);
        QTest::qWait(50);
        goTo(mainWindow->listQuery->recordCount() / 2);
        QTest::keyClick(mainWindow->grid, Qt::Key_F3);
        const QString place = editor->originEdit->text();
        editor->originEdit->setText(place + QStringLiteral("·"));
        f.ms = untilPainted([] { QTest::mouseClick(editor->saveButton, Qt::LeftButton); });
        if (copies && dailyCopy->lastOutcome().kind != data::DailyCopies::Outcome::Made)
            std::printf("the day's copy was not made: %s\n", qPrintable(dailyCopy->lastOutcome().message));
        QTest::keyClick(mainWindow->grid, Qt::Key_F3);
        editor->originEdit->setText(place);
        QTest::mouseClick(editor->saveButton, Qt::LeftButton);
        mainWindow->hide();
        mainWindow->connection->setBeforeWriteHandler([&] { dailyCopy->beforeWrite(); });
        removeDailyCopies();
        dailyCopies(false);
        QFile::remove(work + QLatin1Char('/') + name);
        mainWindow->connection->setConnectionString(data::connectionStringFor(QStringLiteral("log.mdb")));
        return f;
    };
    std::vector<double> plainSaves, daySaves, dayCopyShares, dayCopies, dayStalls;
    for (int run = 0; run < runs; ++run) {
        plainSaves.push_back(firstSave(QStringLiteral("session-%1.mdb").arg(run), false).ms);
        const FirstSave f = firstSave(QStringLiteral("day-%1.mdb").arg(run), true);
        daySaves.push_back(f.ms);
        dayCopyShares.push_back(f.copy);
        dayCopies.push_back(f.made);
        dayStalls.push_back(f.stall);
    }

    mainWindow->show();
    untilComplete(nullptr);
    QTest::qWait(50);
    const int count = mainWindow->listQuery->recordCount();

    // Saves and deletes on the list of every observation, at its start, middle and end.
    std::vector<double> saveInPlace, saveMoved, added, deleted;
    for (int run = 0; run < runs; ++run) {
        for (const int at : {1, count / 2, count}) {
            goTo(at);
            // A new place name: the row stays where it is.
            QTest::keyClick(mainWindow->grid, Qt::Key_F3);
            const QString place = editor->originEdit->text();
            editor->originEdit->setText(place + QStringLiteral("·"));
            saveInPlace.push_back(
                untilPainted([] { QTest::mouseClick(editor->saveButton, Qt::LeftButton); }));
            QTest::keyClick(mainWindow->grid, Qt::Key_F3);
            editor->originEdit->setText(place);
            QTest::mouseClick(editor->saveButton, Qt::LeftButton);
            // A new frequency: the row moves to the other end of the list and back.
            goTo(at);
            QTest::keyClick(mainWindow->grid, Qt::Key_F3);
            const QString frequency = editor->rxFrequencyEdit->text();
            editor->rxFrequencyEdit->setText(at > count / 4 ? QStringLiteral("1")
                                                            : QStringLiteral("99000000000"));
            saveMoved.push_back(untilPainted([] { QTest::mouseClick(editor->saveButton, Qt::LeftButton); }));
            QTest::keyClick(mainWindow->grid, Qt::Key_F3);
            editor->rxFrequencyEdit->setText(frequency);
            QTest::mouseClick(editor->saveButton, Qt::LeftButton);
            // Delete answered «Да», then the record put back as it was.
            goTo(at);
            const qint64 key = mainWindow->listQuery->field(QStringLiteral("k")).asInteger();
            exec("CREATE TEMP TABLE IF NOT EXISTS kept AS SELECT * FROM log WHERE 0; DELETE FROM kept");
            exec(QStringLiteral("INSERT INTO kept SELECT * FROM log WHERE k=%1")
                     .arg(key)
                     .toUtf8()
                     .constData());
            // Emptying the table above is a write the engine tells nobody of: the list is read anew.
            requeryWhole();
            goTo(at);
            deleted.push_back(untilPainted([] { QTest::keyClick(mainWindow->grid, Qt::Key_Delete); }));
            exec("INSERT INTO log SELECT * FROM kept");
            requeryWhole();
        }
        // A new record, removed again.
        QTest::keyClick(mainWindow->grid, Qt::Key_Insert);
        editor->rxFrequencyEdit->setText(QStringLiteral("145500000"));
        editor->originEdit->setText(QStringLiteral("Проба"));
        added.push_back(untilPainted([] { QTest::mouseClick(editor->saveButton, Qt::LeftButton); }));
        exec("DELETE FROM log WHERE k=(SELECT max(k) FROM log)");
        requeryWhole();
    }
    // What a save cannot go below: the same UPDATE, committed on a bare connection to the same file; and
    // the list's part alone: a write through the window's connection, then the re-query and locate the
    // editor runs, until painted.
    std::vector<double> writeFloor, listPart, requeries, locates;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        for (int i = 0; i < 9; ++i) {
            const QByteArray sql = QStringLiteral("UPDATE log SET qth=qth WHERE k=%1").arg(1 + i).toUtf8();
            writeFloor.push_back(
                bench::milliseconds([&] { sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr); }));
        }
        sqlite3_close(db);
        requeryWhole();
        for (int i = 0; i < 9; ++i) {
            goTo(1 + (count - 1) * (i % 3) / 2);
            const qint64 key = mainWindow->listQuery->field(QStringLiteral("k")).asInteger();
            exec(QStringLiteral("UPDATE log SET freq_rx=freq_rx+1 WHERE k=%1").arg(key).toUtf8().constData());
            double requery = 0, locate = 0;
            listPart.push_back(untilPainted([key, &requery, &locate] {
                requery = bench::milliseconds([] { mainWindow->listQuery->requery(); });
                locate =
                    bench::milliseconds([key] { mainWindow->listQuery->locate(QStringLiteral("k"), key); });
            }));
            requeries.push_back(requery);
            locates.push_back(locate);
            exec(QStringLiteral("UPDATE log SET freq_rx=freq_rx-1 WHERE k=%1").arg(key).toUtf8().constData());
            requeryWhole();
        }
    }
    if (mainWindow->listQuery->recordCount() != rows || !mainWindow->listQuery->changesInPlace()) {
        std::printf("unexpected: %d rows, changes in place: %d\n", mainWindow->listQuery->recordCount(),
                    int(mainWindow->listQuery->changesInPlace()));
        return 1;
    }
    const double saveFloor = median(writeFloor);
    std::printf(
        "(floor of a save: the UPDATE alone, committed on a bare connection; a full re-query's floor is "
        "%.1f ms)\n",
        median(floorAll));
    line("save, the row stays -> grid repainted", median(saveInPlace), saveFloor, "20 ms");
    line("save, the row moves -> grid repainted", median(saveMoved), saveFloor, "20 ms");
    line("save of a new record -> grid repainted", median(added), saveFloor, "20 ms");
    line("delete answered «Да» -> grid repainted", median(deleted), saveFloor, "20 ms");
    line("a session's first save, no day's copy", median(plainSaves), saveFloor, "-");
    std::printf("%-52s %9.1f ms   next save %6.1f ms (%.2f x; %.2f x the session's first)   goal 1.5 x\n",
                "the day's first save, its copy made ahead", median(daySaves), median(saveInPlace),
                median(daySaves) / median(saveInPlace), median(daySaves) / median(plainSaves));
    std::printf(
        "  (of which the day's copy %.2f ms; the copy %.0f ms on a worker from the show, the longest wait "
        "for input meanwhile %.1f ms)\n",
        median(dayCopyShares), median(dayCopies), median(dayStalls));
    line("  the list's part: re-query, locate, paint", median(listPart), 0, "-");
    std::printf("    of which the re-query %.2f ms, locate %.2f ms\n", median(requeries), median(locates));
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        for (const auto* v : {&saveInPlace, &saveMoved, &added, &deleted}) {
            for (double x : *v)
                std::printf(" %.1f", x);
            std::printf("\n");
        }
    }
    std::printf("  (worst of %zu saves and deletes: %.1f ms)\n", saveInPlace.size() * 3 + added.size(),
                std::max({*std::max_element(saveInPlace.begin(), saveInPlace.end()),
                          *std::max_element(saveMoved.begin(), saveMoved.end()),
                          *std::max_element(deleted.begin(), deleted.end()),
                          *std::max_element(added.begin(), added.end())}));

    // Memory of the whole program with the list shown, and after ten filter round trips.
    const double shown = residentBytes();
    mainWindow->filterChooser->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(mainWindow->filterChooser, Qt::Key_Down);
        untilComplete(nullptr);
        QTest::keyClick(mainWindow->filterChooser, Qt::Key_Up);
        untilComplete(nullptr);
    }
    QTest::qWait(50);
    const double after = residentBytes();
    std::printf("%-52s %9.1f B a record (%.0f MB)   goal 16\n", "whole program, list shown", shown / rows,
                shown / 1048576);
    std::printf("%-52s %9.1f B a record (%.0f MB)   goal 16\n", "the same after ten filter round trips",
                after / rows, after / 1048576);
    const double highWater = statusBytes("VmHWM");
    std::printf("%-52s %9.1f MiB   steady %8.1f MiB   %.2f x   goal 1.25 x\n", "RSS high-water after start",
                startHighWater / 1048576, startResident / 1048576, startHighWater / startResident);
    std::printf("%-52s %9.1f MiB   steady %8.1f MiB   %.2f x   goal 1.25 x\n",
                "RSS high-water after filter switches, before saves", beforeSaves / 1048576,
                residentBeforeSaves / 1048576, beforeSaves / residentBeforeSaves);
    std::printf("%-52s %9.1f MiB   steady %8.1f MiB   %.2f x   goal 1.25 x\n",
                "RSS high-water after all of the above", highWater / 1048576, after / 1048576,
                highWater / after);

    // Scrolling: jumps through the whole list, painting each time.
    platform::DataGrid* grid = mainWindow->grid;
    QScrollBar* bar = grid->verticalScrollBar();
    const int pages = 2000;
    std::vector<double> frames;
    frames.reserve(pages);
    for (int i = 0; i <= pages; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(int(qint64(bar->maximum()) * i / pages));
        // grab() renders the rows in view now, as a paint on screen would.
        const QPixmap frame = grid->viewport()->grab();
        Q_UNUSED(frame);
        frames.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("scroll: %d jumps, paint per jump median %.2f ms, max %.2f ms\n", pages, median(frames),
                *std::max_element(frames.begin(), frames.end()));

    findWhileTyping(path);
    return 0;
}
