// Files that are no sound log, opened the two ways a user meets them: by the program's connection
// (followed by the statements the windows run first) and by `logdb check`. Each gets a clear message,
// neither way crashes or hangs, and the file is left byte for byte as it was.

#include "backup.h"
#include "connection.h"
#include "dberror.h"
#include "demolog.h"
#include "exporter.h"
#include "files.h"
#include "generatelog.h"
#include "jetimport.h"
#include "liststatement.h"
#include "newlog.h"
#include "query.h"
#include "sqlite.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testutil::u;

using MakeFile = std::function<void(const QString& path)>;

using testutil::writeFile;

// A log of a few thousand records, so that it spans many pages.
void makeLog(const QString& path)
{
    exchange::generateLog(path, 3000, 7);
}

void runSql(const QString& path, const char* statements)
{
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle db(raw);
    data::exec(db.get(), u(statements));
}

MakeFile logWith(const char* statements)
{
    return [statements](const QString& path) {
        makeLog(path);
        runSql(path, statements);
    };
}

// What a folder holds, file by file: the bad file itself, and nothing left beside it.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info(p);
        QFile f(p);
        // Only regular files are read: a FIFO would hold the read for good.
        QByteArray digest = info.isDir()    ? QByteArray("<dir>")
                            : info.isFile() ? QByteArray("<unreadable>")
                                            : QByteArray("<special>");
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        files.insert(QDir(folder).relativeFilePath(p) + QStringLiteral(" ") +
                         QString::number(info.permissions(), 16),
                     digest);
    }
    return files;
}

// The statements the windows run when the program starts and the editor opens, the list with each saved
// filter chosen in turn, then the editor's INSERT of a record: the first failure's message, or an empty
// string when all of them ran.
QString openAsTheProgramDoes(const QString& folder)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    QString message;
    try {
        data::Connection connection;
        connection.open();
        data::Query q(&connection);
        for (const char* sql :
             {"select * from usl order by npp", "select str_val from vars where var_name='freq_in'",
              "select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx ",
              "select * from modes order by npp", "select * from types order by npp"}) {
            q.setSql(u(sql));
            q.open();
            while (!q.eof())
                q.next();
        }
        QStringList conditions;
        for (q.setSql(u("select usl from usl where usl is not null order by npp")), q.open(); !q.eof();
             q.next())
            conditions << q.field(0).asString();
        // A user tries every filter, whatever the one before said.
        for (const QString& condition : conditions) {
            try {
                q.setSql(data::listQueryText(u("freq_rx/1000000"), condition));
                q.open();
            } catch (const data::DbError& e) {
                if (message.isEmpty())
                    message = e.message();
            }
        }
        if (message.isEmpty()) {
            q.setSql(u("insert into log( freq_rx,   none)      values(    (:p1),     null)      "));
            q.setParameter(u("p1"), u("145500000"));
            q.execute();
        }
    } catch (const data::DbError& e) {
        message = e.message();
    }
    QDir::setCurrent(previous);
    return message;
}

// The same in a child process, so that a file that crashes the program cannot take this suite down.
QString openAsTheProgramDoesInAChild(const QString& folder)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {u("--open-as-the-program"), folder});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return u("<hung>");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u("<crashed: %1>").arg(QString::fromUtf8(p.readAllStandardError().right(2000)));
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct CheckRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

CheckRun logdbCheck(const QString& folder, bool asNobody)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (asNobody) {
        p.setChildProcessModifier([] {
            // Only reached as root: drop to nobody so that file permissions count again.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        });
    }
    p.start(QStringLiteral(LOGDB_PATH), {u("check"), u("log.mdb")});
    CheckRun r;
    r.finished = p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

} // namespace

Q_DECLARE_METATYPE(MakeFile)

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void badFile_data();
    void badFile();
    void missingTable_data();
    void missingTable();
    void noWriteWhereTriggersCome_data();
    void noWriteWhereTriggersCome();
    void foundJournal_data();
    void foundJournal();
    void strayWal_data();
    void strayWal();
    void sideFileAppearsWhileOpen_data();
    void sideFileAppearsWhileOpen();
    void liveWritersJournalIsLeftAlone();
    void targetNamedLikeALogsOwn_data();
    void targetNamedLikeALogsOwn();
    void replacedFunctionsLeaveTheFileSound_data();
    void replacedFunctionsLeaveTheFileSound();
    void exportOfASlowLog();
    void inputNotARegularFile_data();
    void inputNotARegularFile();
    void hostileList_data();
    void hostileList();
    void listDatesWithT();
    void fullDisk_data();
    void fullDisk();
    void checkNamesFrequenciesNoRadioHas();
    void killedExportLeavesNoTemporary_data();
    void killedExportLeavesNoTemporary();
    void abandonedTemporaryIsRemoved();
    void fileSizeLimit_data();
    void fileSizeLimit();

private:
    void expectClearAndUntouched(const MakeFile& make, mode_t mode, const QString& programSays,
                                 const QString& checkSays);
};

void TestHostile::badFile_data()
{
    QTest::addColumn<MakeFile>("make");
    QTest::addColumn<int>("mode");            // permissions set after making the file (0 for none)
    QTest::addColumn<QString>("programSays"); // a piece of the program's message ("" for no error)
    QTest::addColumn<QString>("checkSays");   // a piece of the tool's report

    QTest::newRow("empty file") << MakeFile([](const QString& p) { writeFile(p, {}); }) << 0 << u("пуст")
                                << u("пуст");
    QTest::newRow("random bytes") << MakeFile([](const QString& p) {
        QByteArray bytes(8192, '\0');
        QRandomGenerator gen(42);
        for (char& c : bytes)
            c = char(gen.bounded(256));
        writeFile(p, bytes);
    }) << 0 << u("не является базой данных журнала")
                                  << u("не является базой данных журнала");
    QTest::newRow("sqlite header, garbage after") << MakeFile([](const QString& p) {
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4096 - 16, '\xee');
        writeFile(p, bytes);
    }) << 0 << u("не является базой данных журнала")
                                                  << u("не является базой данных журнала");
    QTest::newRow("truncated log") << MakeFile([](const QString& p) {
        makeLog(p);
        QFile f(p);
        QVERIFY(f.resize(f.size() / 2));
    }) << 0 << u("повреждён") << u("повреждён");
    QTest::newRow("one page overwritten") << MakeFile([](const QString& p) {
        makeLog(p);
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(4096 * 3)); // a page of the log's rows, not the first one
        f.write(QByteArray(4096, '\x55'));
    }) << 0 << u("повреждён") << u("повреждён");
    QTest::newRow("first page overwritten") << MakeFile([](const QString& p) {
        makeLog(p);
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(100)); // past the header: the schema's own page
        f.write(QByteArray(3996, '\x55'));
    }) << 0 << u("повреждён") << u("повреждён");
    QTest::newRow("old-engine mdb") << MakeFile([](const QString& p) {
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/jet/log.mdb"), p));
    }) << 0 << u("база данных Microsoft Access/Jet")
                                    << u("база данных Microsoft Access/Jet");
    QTest::newRow("directory named log.mdb") << MakeFile([](const QString& p) { QVERIFY(QDir().mkdir(p)); })
                                             << 0 << u("это папка") << u("это папка");
    // Opening one of these would wait for a writer for good or read without end: refused by kind, at once.
    QTest::newRow("FIFO named log.mdb")
        << MakeFile([](const QString& p) { QCOMPARE(mkfifo(QFile::encodeName(p).constData(), 0644), 0); })
        << 0 << u("не обычный файл, а канал (FIFO)") << u("не обычный файл, а канал (FIFO)");
    QTest::newRow("link to a FIFO") << MakeFile([](const QString& p) {
        QCOMPARE(mkfifo(QFile::encodeName(p + u(".fifo")).constData(), 0644), 0);
        QVERIFY(QFile::link(p + u(".fifo"), p));
    }) << 0 << u("не обычный файл, а канал (FIFO)")
                                    << u("не обычный файл, а канал (FIFO)");
    QTest::newRow("link to /dev/zero")
        << MakeFile([](const QString& p) { QVERIFY(QFile::link(u("/dev/zero"), p)); }) << 0
        << u("не обычный файл, а устройство") << u("не обычный файл, а устройство");
    QTest::newRow("link to nothing") << MakeFile([](const QString& p) {
        QVERIFY(QFile::link(p + u(".gone"), p));
    }) << 0 << u("ссылка на файл, которого нет")
                                     << u("ссылка на файл, которого нет");
    // An index, CHECK constraint or generated column that calls a function the program replaces (made with
    // the stock shell, consistent for every other tool) would be computed the program's way on a write.
    QTest::newRow("index on trim()")
        << logWith("create index ix1 on log(trim(qth))") << 0
        << u("открыт только для чтения: в нём индекс ix1 вызывает функцию trim, которую программа заменяет")
        << u("индекс ix1 вызывает функцию trim");
    QTest::newRow("index on a LIKE") << logWith("create index ix2 on log(pr like 'МЧС')") << 0
                                     << u("открыт только для чтения: в нём индекс ix2 вызывает функцию like")
                                     << u("индекс ix2 вызывает функцию like");
    QTest::newRow("generated column calling iif()")
        << logWith("alter table log add column t text as (iif(qth is null, 'a', 'b'))") << 0
        << u("открыт только для чтения: в нём таблица log вызывает функцию iif")
        << u("таблица log вызывает функцию iif");
    QTest::newRow("CHECK calling instr()")
        << logWith("create table extra(x text check (instr(x, 'a') >= 0))") << 0
        << u("открыт только для чтения: в нём таблица extra вызывает функцию instr")
        << u("таблица extra вызывает функцию instr");
    // Endless, so that only the read-only checks stop it (recursion is refused before it runs).
    QTest::newRow("vars a view with an endless recursive CTE")
        << logWith("drop table vars; create view vars as with recursive r(x) as (select 1 union all "
                   "select x + 1 from r) select 'freq_in' as var_name, x as str_val from r")
        << 0 << u("рекурсивных запросов") << u("Чтение таблицы vars не выполнено");
    QTest::newRow("log WITHOUT ROWID with a text key")
        << logWith(
               "drop table log; create table log(k text primary key, freq_rx real, freq_tx real, data text, "
               "qth_rx text, mode text, qth text, sl text, pr text, type text, call text, comment text, "
               "none text) without rowid; insert into log(k, freq_rx) values('b', 2), ('a', 1)")
        << 0 << u("открыт только для чтения: в нём ключ k таблицы log — не номер записи")
        << u("ключ k таблицы log — не номер записи");
    QTest::newRow("-wal beside the log is a FIFO") << MakeFile([](const QString& p) {
        makeLog(p);
        QCOMPARE(mkfifo(QFile::encodeName(p + u("-wal")).constData(), 0644), 0);
    }) << 0 << u("log.mdb-wal — не обычный файл, а канал (FIFO)")
                                                   << u("log.mdb-wal — не обычный файл, а канал (FIFO)");
    QTest::newRow("no read permission")
        << MakeFile(makeLog) << 0200 << u("Нет доступа к файлу") << u("Нет доступа к файлу");
    QTest::newRow("no write permission")
        << MakeFile(makeLog) << 0444 << u("только для чтения") << u("Файл в порядке");
    QTest::newRow("view calling an unsafe function, read by a filter")
        << logWith("create view v as select load_extension('/nonexistent/evil') as x from log;"
                   "insert into usl(npp, name, usl) values(10, 'view', 'k in (select x from v)');")
        << 0 << u("вызывает функцию load_extension") << u("вызывает функцию load_extension");
    // A filter that hands the engine an address for a tokenizer, then one that makes it use the tokenizer.
    QTest::newRow("FTS3 table and a filter planting a tokenizer address")
        << logWith("create virtual table ft using fts3(x); insert into ft values('a b');"
                   "insert into usl(npp, name, usl) values"
                   "(10, 'plant', 'fts3_tokenizer(''simple'', x''4141414141414141'') is not null'),"
                   "(11, 'use', 'exists(select 1 from ft where ft match ''a'')');")
        << 0 << u("функция fts3_tokenizer") << u("функция fts3_tokenizer");
    QTest::newRow("filter reading a virtual table")
        << logWith("create virtual table ft using fts4(x); insert into ft values('a b');"
                   "insert into usl(npp, name, usl) values(10, 'use', 'k in (select docid from ft)');")
        << 0 << u("виртуальных таблиц не читает") << u("виртуальных таблиц не читает");
    QTest::newRow("filter loading code") << logWith("insert into usl(npp, name, usl) values(10, 'load', "
                                                    "'load_extension(''/nonexistent/x'') is null');")
                                         << 0 << u("функция load_extension") << u("функция load_extension");
    QTest::newRow("trigger deleting records on an edit")
        << logWith("create trigger t after update on log begin delete from log where k<>new.k; end;") << 0
        << u("Файл журнала log.mdb открыт только для чтения: в нём есть триггер t на таблице log")
        << u("триггер t");
    QTest::newRow("log is a view")
        << logWith("alter table log rename to log_rows; create view log as select * from log_rows;") << 0
        << u("открыт только для чтения: log в нём — представление (view)") << u("log — представление (view)");
}

void TestHostile::badFile()
{
    QFETCH(MakeFile, make);
    QFETCH(int, mode);
    QFETCH(QString, programSays);
    QFETCH(QString, checkSays);
    expectClearAndUntouched(make, mode_t(mode), programSays, checkSays);
}

void TestHostile::expectClearAndUntouched(const MakeFile& make, mode_t mode, const QString& programSays,
                                          const QString& checkSays)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u("log.mdb"));
    make(path);
    if (QTest::currentTestFailed())
        return;
    if (mode)
        QCOMPARE(chmod(QFile::encodeName(path).constData(), mode), 0);
    const bool root = geteuid() == 0;
    const bool permissionRow = mode != 0;
    if (root && permissionRow) // nobody must be able to reach the file to be refused by it
        QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    const CheckRun check = logdbCheck(dir.path(), root && permissionRow);
    QVERIFY2(check.finished, "logdb check crashed or hung");
    QVERIFY2(check.output.contains(checkSays), qPrintable(check.output));
    QCOMPARE(check.exitCode, checkSays == u("Файл в порядке") ? 0 : 1);
    QCOMPARE(snapshot(dir.path()), before);

    if (root && permissionRow)
        QSKIP("Running as root: file permissions do not stop this process, so the program's own connection "
              "cannot meet the refusal here. logdb check above ran as nobody and was refused as users are.");
    const QString message = openAsTheProgramDoesInAChild(dir.path());
    if (programSays.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    else
        QVERIFY2(message.contains(programSays), qPrintable(message));
    QCOMPARE(snapshot(dir.path()), before);
}

void TestHostile::missingTable_data()
{
    QTest::addColumn<QString>("table");
    for (const char* table : {"log", "usl", "vars", "modes", "types"})
        QTest::newRow(table) << u(table);
}

void TestHostile::missingTable()
{
    QFETCH(QString, table);
    const QByteArray drop = "drop table " + table.toUtf8() + ";";
    const MakeFile make = [drop](const QString& p) {
        makeLog(p);
        runSql(p, drop.constData());
    };
    expectClearAndUntouched(make, 0, u("нет таблицы %1").arg(table), u("нет таблицы %1").arg(table));
}

void TestHostile::noWriteWhereTriggersCome_data()
{
    QTest::addColumn<QString>("write");
    for (const char* w : {"update", "transaction", "post", "remove"})
        QTest::newRow(w) << u(w);
}

// A file with a trigger is only read: every way of writing through the data layer is refused with the one
// message, before the trigger could run, and nothing changes.
void TestHostile::noWriteWhereTriggersCome()
{
    QFETCH(QString, write);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    logWith("create trigger t after update on log begin delete from log where k<>new.k; end;")(path);
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString message;
    {
        data::Connection connection;
        connection.open();
        QVERIFY(connection.writeRefusal().startsWith(u("Файл журнала log.mdb открыт только для чтения: в нём "
                                                       "есть триггер t на таблице log")));
        QCOMPARE(connection.openNotice(), connection.writeRefusal());
        data::Query q(&connection);
        try {
            if (write == u("update")) {
                q.setSql(u("update log set qth=(:p6),      none=null       where k=(:p0)   "));
                q.setParameter(u("p6"), u("Новое место"));
                q.setParameter(u("p0"), 1);
                q.execute();
            } else if (write == u("transaction")) {
                data::Transaction t(connection);
            } else {
                q.setSql(u("select * from log where k=1"));
                q.open();
                if (write == u("post")) {
                    q.field(u("qth")).setAsString(u("Новое место"));
                    q.post();
                } else {
                    q.remove();
                }
            }
        } catch (const data::DbError& e) {
            message = e.message();
        }
        QCOMPARE(message, connection.writeRefusal());
    }
    QDir::setCurrent(previous);
    QCOMPARE(snapshot(dir.path()), before);
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

qint64 recordsIn(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    data::DbHandle db(raw);
    try {
        data::Statement s(db.get(), u("select count(*) from log"));
        return s.step() ? s.columnInt64(0) : -1;
    } catch (const data::DbError&) {
        return -1; // damaged
    }
}

} // namespace

void TestHostile::foundJournal_data()
{
    QTest::addColumn<bool>("writerAlive"); // the journal's writer is still at work on log.mdb itself
    QTest::newRow("left by a killed write to another file") << false;
    QTest::newRow("of a write under way") << true;
}

// A journal that no live writer owns is rolled back by the next read, and when it came from another file
// the rollback cuts this one. logdb check reports it and changes nothing; the program keeps copies of both
// files beside them first, from which the log comes back whole. A writer's own journal is left alone.
void TestHostile::foundJournal()
{
    QFETCH(bool, writerAlive);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    const QString journal = path + u("-journal");
    makeLog(path);
    const QByteArray original = fileBytes(path);
    const qint64 records = recordsIn(path);

    sqlite3* raw = nullptr;
    data::DbHandle writer;
    if (writerAlive) {
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        writer.reset(raw);
        data::exec(writer.get(), u("BEGIN; update log set comment = comment || 'x'"));
        QVERIFY(QFileInfo(journal).size() > 0);
    } else {
        // A small cache makes the engine write the journal's header and pages out before the write ends.
        const QString other = dir.filePath(u("other.mdb"));
        exchange::generateLog(other, 200, 3);
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(other).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        data::DbHandle db(raw);
        data::exec(db.get(), u("PRAGMA cache_size=2; BEGIN; update log set comment = comment || 'x'"));
        QVERIFY(QFile::copy(other + u("-journal"), journal));
        data::exec(db.get(), u("ROLLBACK"));
        QVERIFY(QFile::remove(other));
        QVERIFY(fileBytes(journal).startsWith('\xd9')); // a header the engine will roll back by
    }
    const QByteArray journalBytes = fileBytes(journal);
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    const CheckRun check = logdbCheck(dir.path(), false);
    QVERIFY2(check.finished, "logdb check crashed or hung");
    if (!writerAlive) {
        QVERIFY2(check.output.contains(u("файл отката незавершённой записи log.mdb-journal")),
                 qPrintable(check.output));
        QCOMPARE(check.exitCode, 1);
    }
    QCOMPARE(snapshot(dir.path()), before);

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    data::Connection connection;
    connection.setBusyTimeout(200);
    connection.open();
    const QString notice = connection.openNotice();
    connection.close();
    QDir::setCurrent(previous);
    const QStringList kept = QDir(dir.path()).entryList({u("*.before-rollback-*")}, QDir::Files, QDir::Name);
    if (writerAlive) {
        QCOMPARE(notice, QString());
        QCOMPARE(kept, QStringList());
        return;
    }
    QCOMPARE(kept.size(), 2);
    QVERIFY2(notice.contains(kept[0]) && notice.contains(kept[1]) &&
                 notice.contains(QDir::toNativeSeparators(dir.path())),
             qPrintable(notice));
    QVERIFY(kept[0].startsWith(u("log.mdb-journal.before-rollback-")));
    QCOMPARE(fileBytes(dir.filePath(kept[0])), journalBytes);
    QVERIFY(kept[1].startsWith(u("log.mdb.before-rollback-")));
    QCOMPARE(fileBytes(dir.filePath(kept[1])), original);
    // The foreign journal did cut the log; put back, the copies give it whole.
    QVERIFY(recordsIn(path) != records);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(dir.filePath(kept[1]), path));
    QCOMPARE(recordsIn(path), records);
}

// What the stock shell says of a file's integrity ("ok" when sound).
QString shellIntegrity(const QString& path)
{
    QProcess p;
    p.start(u("sqlite3"), {path, u("pragma integrity_check")});
    if (!p.waitForFinished(60000))
        return u("<sqlite3 hung>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// A -wal (and -shm) of a write in WAL mode to `from` that was cut off: the files as they were before the
// writer closed, put beside `to`. `records` rows are added to the copy of the log the -wal belongs to.
void cutWal(const QString& from, const QString& to, int records)
{
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(from).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle db(raw);
    data::exec(db.get(), u("pragma journal_mode = wal; pragma wal_autocheckpoint = 0"));
    data::exec(db.get(), u("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into log(freq_rx, qth) select 1000 + i, 'из WAL' from n")
                             .arg(records));
    QFile::remove(to + u("-wal"));
    QFile::remove(to + u("-shm"));
    QVERIFY(QFile::copy(from + u("-wal"), to + u("-wal")));
    QVERIFY(QFile::copy(from + u("-shm"), to + u("-shm")));
}

void TestHostile::strayWal_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("checkSays");   // a piece of the tool's report
    QTest::addColumn<QString>("programSays"); // a piece of the program's notice ("" for none)
    QTest::addColumn<QStringList>("kept");    // the names the program keeps, less their time stamps
    QTest::addColumn<int>("records");         // the records the program reads, less the log's own

    QTest::newRow("another log's -wal beside a log in rollback mode")
        << u("foreign") << u("хотя сам файл не в режиме WAL") << u("Программа его не применила и отложила")
        << QStringList{u("log.mdb-shm.not-applied-"), u("log.mdb-wal.not-applied-")} << 0;
    QTest::newRow("a log in WAL mode with its own -wal")
        << u("own") << u("с изменениями, которых ещё нет в самом файле")
        << u("Движок базы данных применил его")
        << QStringList{u("log.mdb-shm.before-wal-"), u("log.mdb-wal.before-wal-"), u("log.mdb.before-wal-")}
        << 5;
    QTest::newRow("a log in WAL mode, nothing beside it")
        << u("walmode") << u("файл в режиме WAL") << QString() << QStringList{} << 0;
}

// The engine applies any -wal it finds, whatever file it came from. logdb check applies none and writes
// nothing (no -shm either); the program moves a -wal aside that a file in rollback mode cannot own, and
// keeps copies before it applies one to a file in WAL mode. The stock shell finds the file sound after.
void TestHostile::strayWal()
{
    QFETCH(QString, how);
    QFETCH(QString, checkSays);
    QFETCH(QString, programSays);
    QFETCH(QStringList, kept);
    QFETCH(int, records);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    makeLog(path);
    const qint64 own = recordsIn(path);
    if (how == u("foreign")) {
        const QString other = dir.filePath(u("other.mdb"));
        exchange::generateLog(other, 200, 3);
        cutWal(other, path, 7);
        QVERIFY(QFile::remove(other));
    } else {
        runSql(path, "pragma journal_mode = wal");
        const QString copy = dir.filePath(u("copy.mdb"));
        QVERIFY(QFile::copy(path, copy));
        cutWal(copy, path, 5);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
        if (how == u("walmode")) {
            QVERIFY(QFile::remove(path + u("-wal")));
            QVERIFY(QFile::remove(path + u("-shm")));
        }
    }
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const QByteArray walBytes = fileBytes(path + u("-wal"));

    const CheckRun check = logdbCheck(dir.path(), false);
    QVERIFY2(check.finished, "logdb check crashed or hung");
    QVERIFY2(check.output.contains(checkSays), qPrintable(check.output));
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(snapshot(dir.path()), before);

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        data::Connection connection;
        connection.open();
        const QString notice = connection.openNotice();
        QCOMPARE(notice, connection.keptNotice());
        if (programSays.isEmpty())
            QCOMPARE(notice, QString());
        else
            QVERIFY2(notice.contains(programSays), qPrintable(notice));
        data::Statement count(connection.handle(), u("select count(*) from log"));
        QVERIFY(count.step());
        QCOMPARE(count.columnInt64(0), own + records);
        data::exec(connection.handle(), u("insert into log(freq_rx) values(145500000)"));
        for (const QString& name : QDir(dir.path()).entryList({u("*.not-applied-*"), u("*.before-wal-*")})) {
            QVERIFY2(notice.contains(name), qPrintable(notice));
            if (name.startsWith(u("log.mdb-wal.")))
                QCOMPARE(fileBytes(dir.filePath(name)), walBytes);
        }
    }
    QDir::setCurrent(previous);
    QStringList names =
        QDir(dir.path()).entryList({u("*.not-applied-*"), u("*.before-wal-*")}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name.chop(u("20261225-101010").size());
    QCOMPARE(names, kept);
    QCOMPARE(recordsIn(path), own + records + 1);
    QCOMPARE(shellIntegrity(path), u("ok"));
}

// A journal of a write to `from` cut off: the file as it lay while the write went on, copied to `to`.
void cutJournal(const QString& from, const QString& to)
{
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(from).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle db(raw);
    // A small cache makes the engine write the journal's header and pages out before the write ends.
    data::exec(db.get(), u("PRAGMA cache_size=2; BEGIN; update log set comment = comment || 'x'"));
    QVERIFY(QFile::copy(from + u("-journal"), to));
    data::exec(db.get(), u("ROLLBACK"));
    QVERIFY(fileBytes(to).startsWith('\xd9')); // a header the engine would roll back by
}

// What the records of an open log come to, read through the table itself (or the engine's error).
QString recordsSeen(data::Connection& connection)
{
    try {
        data::Statement s(connection.handle(),
                          u("select count(*) || ' ' || total(k * 7 + length(coalesce(qth, ''))) from log"));
        return s.step() ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), 0)))
                        : QString();
    } catch (const data::DbError& e) {
        return e.message();
    }
}

void TestHostile::sideFileAppearsWhileOpen_data()
{
    QTest::addColumn<QString>("journalOf"); // whose -journal appears: "" none, "other" log's, "this" log's
    QTest::addColumn<QString>("walOf");     // the same for a -wal (with its -shm)
    QTest::addColumn<QStringList>("kept");  // the names set aside, less their time stamps

    const QString journal = u("log.mdb-journal.not-applied-");
    const QString wal = u("log.mdb-wal.not-applied-");
    const QString shm = u("log.mdb-shm.not-applied-");
    QTest::newRow("another log's hot journal") << u("other") << QString() << QStringList{journal};
    QTest::newRow("an old hot journal of this log") << u("this") << QString() << QStringList{journal};
    QTest::newRow("another log's -wal") << QString() << u("other") << QStringList{shm, wal};
    QTest::newRow("a -wal of a copy of this log") << QString() << u("this") << QStringList{shm, wal};
    QTest::newRow("both, of another log") << u("other") << u("other") << QStringList{journal, shm, wal};
    QTest::newRow("both, of this log") << u("this") << u("this") << QStringList{journal, shm, wal};
}

// The engine looks for a journal and a WAL at every read it starts, not only at the open: one that appears
// while the log is open (a sync tool, a copy of log.mdb* made meanwhile) is set aside unapplied, the user is
// told once, and the log keeps its own records, read and written as before.
void TestHostile::sideFileAppearsWhileOpen()
{
    QFETCH(QString, journalOf);
    QFETCH(QString, walOf);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    makeLog(path);
    // The side files are made first and put beside the log once it is open.
    const QString made = dir.filePath(u("made"));
    QVERIFY(QDir().mkdir(made));
    const QString other = dir.filePath(u("other.mdb"));
    exchange::generateLog(other, 200, 3);
    if (journalOf == u("other"))
        cutJournal(other, made + u("/log.mdb-journal"));
    else if (journalOf == u("this"))
        cutJournal(path, made + u("/log.mdb-journal")); // older than the deletes below
    if (walOf == u("other")) {
        cutWal(other, made + u("/log.mdb"), 7);
    } else if (walOf == u("this")) {
        QVERIFY(QFile::copy(path, made + u("/copy.mdb")));
        cutWal(made + u("/copy.mdb"), made + u("/log.mdb"), 5);
    }
    if (QTest::currentTestFailed())
        return;

    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QStringList told;
    QString seen;
    QString after;
    {
        data::Connection connection;
        connection.setSideFileHandler([&told](const QString& words) { told << words; });
        connection.open();
        data::exec(connection.handle(),
                   u("delete from log where k in (select k from log order by k limit 40)"));
        seen = recordsSeen(connection);
        for (const QString& name : QDir(made).entryList({u("log.mdb-*")}, QDir::Files))
            QVERIFY(QFile::rename(made + u("/") + name, dir.filePath(name)));
        after = recordsSeen(connection);
        try {
            data::exec(connection.handle(), u("delete from log where k = (select max(k) from log)"));
        } catch (const data::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
    }
    QDir::setCurrent(previous);
    QCOMPARE(after, seen);
    QCOMPARE(recordsIn(path), seen.section(u' ', 0, 0).toLongLong() - 1);
    QCOMPARE(shellIntegrity(path), u("ok"));
    QStringList names = QDir(dir.path()).entryList({u("*.not-applied-*")}, QDir::Files, QDir::Name);
    QCOMPARE(told.size(), 1);
    for (const QString& name : names)
        QVERIFY2(told[0].contains(name), qPrintable(told[0]));
    for (QString& name : names)
        name.chop(u("20261225-101010").size());
    QCOMPARE(names, kept);
}

// A journal that a live writer holds is its own: left where it is, and the writer commits as it would.
void TestHostile::liveWritersJournalIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    makeLog(path);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    data::Connection connection;
    QStringList told;
    connection.setSideFileHandler([&told](const QString& words) { told << words; });
    connection.open();
    const QString seen = recordsSeen(connection);
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    data::DbHandle writer(raw);
    data::exec(writer.get(), u("BEGIN; delete from log where k % 2 = 0"));
    QVERIFY(QFileInfo(path + u("-journal")).size() > 0);
    QCOMPARE(recordsSeen(connection), seen);
    QVERIFY(QFileInfo::exists(path + u("-journal")));
    data::exec(writer.get(), u("COMMIT"));
    writer.reset();
    QVERIFY(recordsSeen(connection) != seen);
    connection.close();
    QDir::setCurrent(previous);
    QCOMPARE(told, QStringList());
    QCOMPARE(QDir(dir.path()).entryList({u("*.not-applied-*")}, QDir::Files), QStringList());
    QCOMPARE(shellIntegrity(path), u("ok"));
}

void TestHostile::targetNamedLikeALogsOwn_data()
{
    QTest::addColumn<QString>("writer"); // what writes the file
    QTest::addColumn<QString>("name");   // the name it is given, beside log.mdb (open) and other.mdb
    for (const char* writer : {"backup", "export", "create", "import", "add"}) {
        for (const char* name : {"log.mdb-journal", "log.mdb-wal", "log.mdb-shm", "other.mdb-wal",
                                 "other.mdb-journal", "log.mdb.2026-12-25.bak"}) {
            // A daily copy's name is one a user may open, to bring the copy back.
            if (QByteArray(writer) == "add" && QByteArray(name).endsWith(".bak"))
                continue;
            QTest::newRow(qPrintable(u("%1 to %2").arg(u(writer), u(name)))) << u(writer) << u(name);
        }
    }
}

// Nothing the program writes takes a name that the engine or the daily copies give to a file of a log
// beside it: the engine would apply such a file to the log, or delete it, and the rotation would remove
// it. Each writer refuses with the same words and leaves no file; the open log keeps its records.
void TestHostile::targetNamedLikeALogsOwn()
{
    QFETCH(QString, writer);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    exchange::generateLog(path, 300, 5);
    exchange::generateLog(dir.filePath(u("other.mdb")), 20, 2);
    const qint64 records = recordsIn(path);
    const QString target = dir.filePath(name);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString message;
    {
        data::Connection connection;
        connection.open();
        data::exec(connection.handle(), u("delete from log where k = (select max(k) from log)"));
        try {
            if (writer == u("backup")) {
                data::LogBackup(path, target).run();
            } else if (writer == u("export")) {
                exchange::exportList(connection, {}, exchange::Format::Csv, target);
            } else if (writer == u("create")) {
                exchange::createLog(target);
            } else if (writer == u("import")) {
                exchange::importJet(QStringLiteral(FIXTURES "/jet/log.mdb"), target);
            } else {
                // A log made elsewhere and put there: added to, it would be written under that name.
                exchange::generateLog(dir.filePath(u("made.mdb")), 10, 1);
                QVERIFY(QFile::rename(dir.filePath(u("made.mdb")), target));
                data::Connection added;
                added.setConnectionString(data::connectionStringFor(target));
                added.open();
            }
        } catch (const data::DbError& e) {
            message = e.message();
        } catch (const exchange::ExchangeError& e) {
            message = e.message();
        }
        data::exec(connection.handle(), u("delete from log where k = (select max(k) from log)"));
    }
    QDir::setCurrent(previous);
    QVERIFY2(message.startsWith(u("Под именем %1 в папке %2 программа ничего не записывает: так называется ")
                                    .arg(name, QDir::toNativeSeparators(dir.path()))),
             qPrintable(message));
    if (writer != u("add"))
        QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(recordsIn(path), records - 2);
    QCOMPARE(shellIntegrity(path), u("ok"));
}

void TestHostile::replacedFunctionsLeaveTheFileSound_data()
{
    QTest::addColumn<QString>("schema"); // run by the stock shell on a sound log
    QTest::newRow("index on trim()") << u("create index ix1 on log(trim(freq_rx))");
    QTest::newRow("index on a LIKE") << u("create index ix2 on log(pr like 'МЧС')");
}

// The stock shell finds the file sound after the tool's add and the program's write have been tried on it.
void TestHostile::replacedFunctionsLeaveTheFileSound()
{
    QFETCH(QString, schema);
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    exchange::createDemoLog(path);
    exchange::createDemoLog(dir.filePath(u("source.mdb")));
    runSql(dir.filePath(u("source.mdb")),
           "update log set pr = case when k % 2 = 0 then 'мчс' else pr end, freq_rx = freq_rx + 0.5");
    QProcess shell;
    shell.start(u("sqlite3"), {path, schema});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(shellIntegrity(path), u("ok"));

    const auto logdb = [&dir](const QStringList& arguments) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(LOGDB_PATH), arguments);
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()));
    };
    QCOMPARE(logdb({u("export"), u("source.mdb"), u("new.csv"), u("--format"), u("csv")}).first, 0);
    const auto [code, output] = logdb({u("add"), u("log.mdb"), u("new.csv"), u("--format"), u("csv")});
    QCOMPARE(shellIntegrity(path), u("ok"));
    QCOMPARE(code, 1);
    QVERIFY2(output.contains(u("открыт только для чтения")), qPrintable(output));

    const QString message = openAsTheProgramDoesInAChild(dir.path());
    QVERIFY2(message.contains(u("открыт только для чтения")), qPrintable(message));
    QCOMPARE(shellIntegrity(path), u("ok"));
}

// The export's statements run under the clock: a log that is a view multiplying its rows stops at the
// limit with words that say what was running, and leaves no file behind.
void TestHostile::exportOfASlowLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    makeLog(path);
    runSql(path, "alter table log rename to log_rows; create view log as select a.* from log_rows a, "
                 "log_rows b, log_rows c");
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.setStatementTimeLimit(300);
    connection.open();
    QString message;
    try {
        exchange::exportList(connection, QString(), exchange::Format::Csv, dir.filePath(u("out.csv")));
    } catch (const data::DbError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(u("Чтение журнала не закончилось за 0.3 с")), qPrintable(message));
    QVERIFY2(message.contains(u("представлением")), qPrintable(message));
    QVERIFY2(!message.contains(u("фильтр")), qPrintable(message));
    connection.close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestHostile::inputNotARegularFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("input"); // "fifo" and "folder" are made in the log's folder
    QTest::addColumn<QString>("says");
    QTest::newRow("add from /dev/zero") << u("add") << u("/dev/zero") << u("не обычный файл, а устройство");
    QTest::newRow("add from a FIFO") << u("add") << u("fifo") << u("не обычный файл, а канал (FIFO)");
    QTest::newRow("add from a folder") << u("add") << u("folder") << u("не обычный файл, а папка");
    QTest::newRow("import from a FIFO") << u("import") << u("fifo") << u("не обычный файл, а канал (FIFO)");
}

// An input that is not a regular file is refused at once by its kind, with words that say so: opening a
// FIFO would wait for a writer for good, and /dev/zero never ends.
void TestHostile::inputNotARegularFile()
{
    QFETCH(QString, command);
    QFETCH(QString, input);
    QFETCH(QString, says);
    QTemporaryDir dir;
    makeLog(dir.filePath(u("log.mdb")));
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(u("fifo"))).constData(), 0644), 0);
    QVERIFY(QDir(dir.path()).mkdir(u("folder")));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(LOGDB_PATH),
            command == u("add") ? QStringList{u("add"), u("log.mdb"), input, u("--format"), u("csv")}
                                : QStringList{u("import"), input, u("new.mdb")});
    const bool finished = p.waitForFinished(30000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    QVERIFY2(finished, "the command hung");
    const QString output = QString::fromUtf8(p.readAll());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(output.contains(says) && !output.contains(u("не найден")), qPrintable(output));
    QCOMPARE(snapshot(dir.path()), before);
}

namespace {

struct ToolRun {
    int code = -1;
    QString output;
};

// logdb in `folder`; with `fileSizeKb`, no file it writes may grow past that (RLIMIT_FSIZE, its signal
// ignored, so a write fails as on a full disk).
ToolRun runLogdb(const QString& folder, const QStringList& args, qint64 fileSizeKb = 0)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (fileSizeKb > 0)
        p.start(u("bash"),
                QStringList{u("-c"), u("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(fileSizeKb),
                            u(LOGDB_PATH)} +
                    args);
    else
        p.start(u(LOGDB_PATH), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll()).trimmed()};
}

// Records in a log, opened for writing so that a journal left by a failed write is rolled back first.
qint64 recordsAfterRecovery(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    data::DbHandle db(raw);
    data::Statement s(db.get(), u("select count(*) from log"));
    return s.step() ? s.columnInt64(0) : -1;
}

// A list file made by the program's own export of records put in by SQL.
QByteArray exportedXlsx(const char* insert)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u("x.mdb"));
    exchange::createLog(log);
    runSql(log, insert);
    const ToolRun r = runLogdb(dir.path(), {u("export"), u("x.mdb"), u("x.xlsx"), u("--format"), u("xlsx")});
    if (r.code != 0)
        qWarning("%s", qPrintable(r.output));
    return testutil::readFile(dir.filePath(u("x.xlsx")));
}

// A zip archive of `parts` stored without compression, as a spreadsheet program could write it.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& parts)
{
    const auto crc32 = [](const QByteArray& data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto le = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    QByteArray zip, directory;
    for (const auto& [name, data] : parts) {
        const quint32 offset = quint32(zip.size()), crc = crc32(data), size = quint32(data.size());
        le(zip, 0x04034b50, 4);
        le(zip, 20, 2);
        le(zip, 0, 2);
        le(zip, 0, 2); // stored
        le(zip, 0, 4); // time and date
        le(zip, crc, 4);
        le(zip, size, 4);
        le(zip, size, 4);
        le(zip, quint32(name.size()), 2);
        le(zip, 0, 2);
        zip += name + data;
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);
        le(directory, 20, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, size, 4);
        le(directory, size, 4);
        le(directory, quint32(name.size()), 2);
        le(directory, 0, 4); // extra and comment lengths
        le(directory, 0, 4); // disk, internal attributes
        le(directory, 0, 4); // external attributes
        le(directory, offset, 4);
        directory += name;
    }
    const quint32 at = quint32(zip.size());
    zip += directory;
    le(zip, 0x06054b50, 4);
    le(zip, 0, 4);
    le(zip, quint32(parts.size()), 2);
    le(zip, quint32(parts.size()), 2);
    le(zip, quint32(directory.size()), 4);
    le(zip, at, 4);
    le(zip, 0, 2);
    return zip;
}

// A workbook whose first sheet has these rows (the inner XML of each <row>).
QByteArray workbookWithRows(const QList<QByteArray>& rows)
{
    QByteArray sheet = "<worksheet><sheetData>";
    for (int i = 0; i < rows.size(); ++i)
        sheet += "<row r=\"" + QByteArray::number(i + 1) + "\">" + rows[i] + "</row>";
    sheet += "</sheetData></worksheet>";
    return storedZip(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\" "
                             "xmlns:r=\"r\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/sharedStrings.xml", "<sst><si><t>общая строка</t></si></sst>"},
         {"xl/worksheets/sheet1.xml", sheet}});
}

QStringList hiddenFiles(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(u("^\\.")));
}

// The files in `folder` other than the log that process `pid` has open, as /proc names them.
QStringList openOutputs(qint64 pid, const QString& folder)
{
    const QString inFolder = QFileInfo(folder).canonicalFilePath() + u("/");
    QStringList outputs;
    QDirIterator fds(u("/proc/%1/fd").arg(pid), QDir::Files | QDir::System);
    while (fds.hasNext()) {
        const QString target = fds.nextFileInfo().symLinkTarget();
        if (target.startsWith(inFolder) && !target.startsWith(inFolder + u("log.mdb")))
            outputs << target;
    }
    return outputs;
}

} // namespace

// A list file another program or a person made: every reader refuses, with the file and the line, a
// frequency outside the radio range (never wrapped to a negative integer), a field longer than the log
// takes, an archive part that unpacks far beyond its file; and nothing is added.
void TestHostile::hostileList_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray chirp = "Location,Name,Frequency,Duplex,Offset,Mode\r\n1,A,145.500000,,0.000000,FM\r\n";
    const QByteArray eibi =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
        "Start:60;Stop:60\r\n4996;0000-2400;;RUS;RWM;-TS;RUS;m;1;;\r\n";
    const QByteArray gqrx = "# Tag name          ;  color\nUntagged ; #c0c0c0\n\n";
    const QByteArray over(17 << 20, 'x');
    const QString range = u("вне диапазона радиочастот: частота бывает от 0 до 3000 ГГц.");
    QTest::newRow("chirp, Frequency 1e308")
        << u("chirp") << chirp + "2,B,1e308,,0,FM\r\n"
        << u("Файл in.list, строка 3: частота Frequency «1e+308 МГц» ") + range;
    QTest::newRow("chirp, 9.3e12 MHz")
        << u("chirp") << chirp + "2,B,9300000000000,,0,FM\r\n"
        << u("Файл in.list, строка 3: частота Frequency «9300000000000 МГц» ") + range;
    QTest::newRow("chirp, below zero")
        << u("chirp") << chirp + "2,B,-145.5,,0,FM\r\n"
        << u("Файл in.list, строка 3: частота Frequency «-145.5 МГц» ") + range;
    QTest::newRow("chirp, an offset below zero")
        << u("chirp") << chirp + "2,B,0.1,-,5.0,FM\r\n"
        << u("Файл in.list, строка 3: частота передачи «-4900000 Гц» ") + range;
    QTest::newRow("chirp, an offset of 1e308")
        << u("chirp") << chirp + "2,B,145.5,split,1e308,FM\r\n"
        << u("Файл in.list, строка 3: сдвиг Offset «1e+308 МГц» ") + range;
    QTest::newRow("eibi, 1e308 kHz") << u("eibi") << eibi + "1e308;0000-2400;;RUS;RWM;-TS;RUS;m;1;;\r\n"
                                     << u("Файл in.list, строка 3: частота в кГц «1e+308 кГц» ") + range;
    QTest::newRow("gqrx, infinity") << u("gqrx") << gqrx + "inf; A; AM; 10000; Untagged\n"
                                    << u("Файл in.list, строка 4: частота «inf» — не число.");
    QTest::newRow("gqrx, below zero") << u("gqrx") << gqrx + "-1; A; AM; 10000; Untagged\n"
                                      << u("Файл in.list, строка 4: частота «-1 Гц» ") + range;
    QTest::newRow("sdrsharp, past 3000 GHz")
        << u("sdrsharp")
        << QByteArray("<ArrayOfMemoryEntry>\n<MemoryEntry><Frequency>3000000000001</Frequency></MemoryEntry>"
                      "</ArrayOfMemoryEntry>")
        << u("Файл in.list, строка 2: частота «3000000000001 Гц» ") + range;
    QTest::newRow("sdrpp, 1e308") << u("sdrpp")
                                  << QByteArray("{\"bookmarks\":{\"A\":{\"frequency\":1e308,\"mode\":0}}}")
                                  << u("Файл in.list: частота закладки «A» «1e+308 Гц» ") + range;
    QTest::newRow("csv, freq_rx below zero")
        << u("csv") << QByteArray("freq_rx,pr\r\n1,a\r\n-5,b\r\n")
        << u("Файл in.list, строка 3: частота приёма freq_rx «-5 Гц» ") + range;
    QTest::newRow("csv, freq_tx not a number")
        << u("csv") << QByteArray("freq_rx,freq_tx\r\n1,nan\r\n")
        << u("Файл in.list, строка 2: частота передачи freq_tx «nan» — не число.");
    // Our own export writes no frequency a radio cannot have; another program's sheet may hold one.
    QTest::newRow("xlsx, frequency 1e308")
        << u("xlsx")
        << workbookWithRows({"<c r=\"A1\" t=\"inlineStr\"><is><t>freq_rx</t></is></c><c r=\"B1\" "
                             "t=\"inlineStr\"><is><t>pr</t></is></c>",
                             "<c r=\"A2\"><v>1</v></c>", "<c r=\"A3\"><v>1e308</v></c>"})
        << u("Файл in.list, строка 3: частота приёма freq_rx «1e+308 Гц» ") + range;
    // A day number is seconds apart from overflowing an integer: 1e15 days came out as no date at all.
    const QByteArray header =
        "<c r=\"A1\" t=\"inlineStr\"><is><t>freq_rx</t></is></c><c r=\"B1\" "
        "t=\"inlineStr\"><is><t>data</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>pr</t>"
        "</is></c>";
    QTest::newRow("xlsx, a day number past the calendar")
        << u("xlsx")
        << workbookWithRows(
               {header,
                "<c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>45000.5</v></c><c r=\"C2\" "
                "t=\"s\"><v>0</v></c>",
                "<c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>1e15</v></c><c r=\"C3\" t=\"s\"><v>0</v></c>"})
        << u("Файл in.list, строка 3: дата «1e15» не читается");
    QTest::newRow("xlsx, a frequency 1e308 in a cell")
        << u("xlsx") << workbookWithRows({header, "<c r=\"A2\"><v>1e308</v></c>"})
        << u("Файл in.list, строка 2: частота приёма freq_rx «1e+308 Гц» ") + range;
    const QString tooLong = u("длиной 17825792 байт, а журнал принимает в одном значении не больше 16 МиБ "
                              "(16777216 байт).");
    QTest::newRow("csv, a field over 16 MiB") << u("csv") << "freq_rx,comment\r\n1,a\r\n2," + over + "\r\n"
                                              << u("Файл in.list, строка 3: поле 2 ") + tooLong;
    QTest::newRow("chirp, a Comment over 16 MiB")
        << u("chirp") << "Location,Name,Frequency,Comment\r\n1,A,145.5,\"" + over + "\"\r\n"
        << u("Файл in.list, строка 2: поле 4 ") + tooLong;
    QTest::newRow("gqrx, a line over 16 MiB") << u("gqrx") << gqrx + "145500000; " + over + "; AM; 10000; x\n"
                                              << u("Файл in.list, строка 4: строка длиной 17825817 байт");
    QTest::newRow("eibi, a line over 16 MiB")
        << u("eibi") << eibi + "4996;0000-2400;;RUS;" + over + ";-TS;RUS;m;1;;\r\n"
        << u("Файл in.list, строка 3: строка длиной 17825826 байт");
    QTest::newRow("sdrsharp, a Name over 16 MiB")
        << u("sdrsharp")
        << "<ArrayOfMemoryEntry>\n<MemoryEntry>\n<Name>" + over + "</Name></MemoryEntry></ArrayOfMemoryEntry>"
        << u("Файл in.list, строка 3: элемент Name ") + tooLong;
    const QByteArray third(6 << 20, 'y');
    QTest::newRow("csv, a record over 16 MiB in all")
        << u("csv") << "freq_rx,comment,call,qth\r\n1," + third + "," + third + "," + third + "\r\n"
        << u("Файл in.list, строка 2: поля записи вместе длиннее 16 МиБ, а больше журнал в одной записи не "
             "принимает.");
    // 15 MB of one letter pack into a few kilobytes.
    QTest::newRow("xlsx, a part that unpacks a thousand times its file")
        << u("xlsx")
        << exportedXlsx("with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) "
                        "insert into log (freq_rx, comment) select i, printf('%.*c', 30000, 'x') from n")
        << u("Файл in.list: часть xl/worksheets/sheet1.xml файла XLSX распаковывается в ");
    QTest::newRow("csv, a date that is no day, with T")
        << u("csv") << QByteArray("freq_rx,data\r\n1,2024-12-31T23:59:00\r\n2,2024-02-30T10:00\r\n")
        << u("Файл in.list, строка 3: дата «2024-02-30 10:00:00» не читается: в файле дата пишется как "
             "ГГГГ-ММ-ДД");
}

void TestHostile::hostileList()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    exchange::createLog(dir.filePath(u("log.mdb")));
    testutil::writeFile(dir.filePath(u("in.list")), file);
    const ToolRun r = runLogdb(dir.path(), {u("add"), u("log.mdb"), u("in.list"), u("--format"), format});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.output.startsWith(u("logdb: ") + message), qPrintable(r.output.left(600)));
    QVERIFY2(r.output.endsWith(u("Ничего не добавлено.")), qPrintable(r.output.left(600)));
    QCOMPARE(recordsAfterRecovery(dir.filePath(u("log.mdb"))), 0);
}

// Spreadsheets and other programs write ISO dates with a T; they are the log's dates, a midnight one the
// date alone.
void TestHostile::listDatesWithT()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u("log.mdb"));
    exchange::createLog(log);
    testutil::writeFile(
        dir.filePath(u("in.csv")),
        "freq_rx,data\r\n1,2024-12-31T23:59:00\r\n2,2024-12-31T18:30\r\n3,2024-12-31T00:00:00\r\n");
    const ToolRun r = runLogdb(dir.path(), {u("add"), u("log.mdb"), u("in.csv"), u("--format"), u("csv")});
    QVERIFY2(r.code == 0, qPrintable(r.output));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(log).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    data::DbHandle db(raw);
    data::Statement s(db.get(),
                      u("select group_concat(data, ';') from (select data from log order by freq_rx)"));
    QVERIFY(s.step());
    QCOMPARE(s.columnText(0), u("2024-12-31 23:59:00;2024-12-31 18:30:00;2024-12-31"));
}

// A disk that fills up while a list is written or records are added: the message names the file the user
// asked for (not the hidden temporary) and the log (not an input line), in Russian, and nothing is left
// behind or added.
void TestHostile::fullDisk_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("roomAboveTheLog"); // else the room is 64 KB
    QTest::newRow("export csv")
        << QStringList{u("export"), u("log.mdb"), u("out.csv"), u("--format"), u("csv")}
        << u("logdb: Не удалось записать файл out.csv в папке %1: файл стал больше, чем "
             "разрешено. Файл не записан.")
        << false;
    QTest::newRow("export xlsx")
        << QStringList{u("export"), u("log.mdb"), u("out.xlsx"), u("--format"), u("xlsx")}
        << u("logdb: Не удалось записать файл out.xlsx в папке %1: файл стал больше, чем разрешено. Файл не "
             "записан.")
        << false;
    QTest::newRow("add csv") << QStringList{u("add"), u("log.mdb"), u("in.csv"), u("--format"), u("csv")}
                             << u("logdb: Не удалось добавить записи в журнал log.mdb: ") << true;
}

void TestHostile::fullDisk()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(bool, roomAboveTheLog);
    QTemporaryDir dir;
    const QString log = dir.filePath(u("log.mdb"));
    makeLog(log);
    QByteArray csv = "freq_rx,comment\r\n";
    for (int i = 1; i <= 20000; ++i)
        csv += QByteArray::number(i) + ',' + QByteArray(100, 'z') + "\r\n";
    testutil::writeFile(dir.filePath(u("in.csv")), csv);
    const qint64 records = recordsAfterRecovery(log);
    // Room for the log as it is and a little more, far less than the list or the added records take.
    const ToolRun r = runLogdb(dir.path(), args, (roomAboveTheLog ? QFileInfo(log).size() / 1024 : 0) + 64);
    QCOMPARE(r.code, 1);
    if (message.contains(u("%1")))
        message = message.arg(QDir::toNativeSeparators(dir.path()));
    QVERIFY2(r.output.startsWith(message), qPrintable(r.output));
    QVERIFY2(r.output.endsWith(u("Файл не записан.")) || r.output.endsWith(u("Ничего не добавлено.")),
             qPrintable(r.output));
    QVERIFY2(!r.output.contains(u(".tmp")) && !r.output.contains(u("строка")), qPrintable(r.output));
    QVERIFY2(!QFile::exists(dir.filePath(u("out.csv"))) && !QFile::exists(dir.filePath(u("out.xlsx"))),
             "a list cut short was left");
    QCOMPARE(recordsAfterRecovery(log), records);
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

// A log into which an add before the range checks wrapped a frequency is not called sound.
void TestHostile::checkNamesFrequenciesNoRadioHas()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(u("log.mdb"));
    makeLog(log);
    ToolRun r = runLogdb(dir.path(), {u("check"), u("log.mdb")});
    QVERIFY2(r.code == 0, qPrintable(r.output));
    runSql(log,
           "update log set freq_rx = -9223372036854775808.0 where k in (select k from log order by k limit 2 "
           "offset 10); update log set freq_tx = 3000000000001 where k = (select max(k) from log)");
    r = runLogdb(dir.path(), {u("check"), u("log.mdb")});
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.output.contains(u("записей с частотой вне диапазона радиочастот (от 0 до 3000 ГГц): 3, первая — "
                            "запись k = ")),
        qPrintable(r.output));
}

// kill -9 in the middle of an export: the list is written to an unnamed file, so nothing is left. The tool
// holds the export at its first progress report, its file open and partly written, until killed.
void TestHostile::killedExportLeavesNoTemporary_data()
{
    QTest::addColumn<QString>("format");
    for (const char* format : {"csv", "xlsx", "sdrpp", "sdrsharp", "gqrx", "chirp"})
        QTest::newRow(format) << u(format);
}

void TestHostile::killedExportLeavesNoTemporary()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    exchange::generateLog(dir.filePath(u("log.mdb")), 60000, 3);
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u("LOGDB_TEST_HOLD_EXPORT"), u("1"));
    p.setProcessEnvironment(environment);
    p.setReadChannel(QProcess::StandardError);
    p.start(u(LOGDB_PATH), {u("export"), u("log.mdb"), u("out.") + format, u("--format"), format});
    QVERIFY(p.waitForStarted());
    while (!p.canReadLine() && p.waitForReadyRead(-1)) {
    }
    QCOMPARE(p.readLine(), QByteArray("held\n"));
    QCOMPARE(p.state(), QProcess::Running);
    QVERIFY(p.processId() > 0);
    QVERIFY2(!openOutputs(p.processId(), dir.path()).isEmpty(), "no output file open at the kill");
    p.kill();
    QVERIFY(p.waitForFinished(-1));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.exitCode(), SIGKILL);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u("log.mdb")});
}

// Where a temporary has a name (a new log, whose engine needs one, or a file system without unnamed
// files), the next one made for the same target removes those their killed processes left, never a live
// one.
void TestHostile::abandonedTemporaryIsRemoved()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u("new.mdb"));
    const QString abandoned = dir.filePath(u(".new.mdb.0123456789abcdef.tmp"));
    testutil::writeFile(abandoned, "left by a killed process");
    testutil::writeFile(abandoned + u("-journal"), "its journal");
    testutil::writeFile(dir.filePath(u(".other.mdb.0123456789abcdef.tmp")), "another target's");
    data::TemporaryFile live(target, u(".tmp"));
    QVERIFY(!QFile::exists(abandoned) && !QFile::exists(abandoned + u("-journal")));
    QVERIFY(QFile::exists(dir.filePath(u(".other.mdb.0123456789abcdef.tmp"))));
    data::TemporaryFile second(target, u(".tmp"));
    QVERIFY2(QFile::exists(live.path()), "a live temporary was removed");
    QVERIFY(QFile::exists(second.path()));
}

// A limit on the size of files (prlimit --fsize, ulimit -f) as a user's shell sets it, with its signal not
// ignored: neither program is killed by it; the write fails with the words for it and the log is as it was.
void TestHostile::fileSizeLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<qint64>("limit"); // bytes; 0 for the size of the log
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("logdb export")
        << u(LOGDB_PATH) << QStringList{u("export"), u("log.mdb"), u("out.csv"), u("--format"), u("csv")}
        << qint64(64 * 1024) << 1
        << u("logdb: Не удалось записать файл out.csv в папке %1: файл стал больше, чем "
             "разрешено. Файл не записан.");
    QTest::newRow("logdb upgrade")
        << u(LOGDB_PATH) << QStringList{u("upgrade"), u("log.mdb")} << qint64(0) << 1
        << u("logdb: Обновление отменено, журнал остался прежним: Не удалось записать "
             "файл базы данных: файл стал больше, чем разрешено. Изменения не записаны");
    QTest::newRow("radiolog --help into a file")
        << u(RADIOLOG_PATH) << QStringList{u("--help")} << qint64(100) << 0 << QString();
}

void TestHostile::fileSizeLimit()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(qint64, limit);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString log = dir.filePath(u("log.mdb"));
    makeLog(log);
    // A log of the schema before: its upgrade makes the list's indexes anew, and the file grows.
    runSql(log,
           "drop index log_list; drop index log_filter; create index log_list on log (freq_rx, qth, pr); "
           "pragma user_version = 1; vacuum");
    const QStringList before = {QString::number(recordsAfterRecovery(log)),
                                QString::fromLatin1(testutil::readFile(log).toHex().left(64))};
    QProcess p;
    p.setWorkingDirectory(dir.path());
    if (says.isEmpty())
        p.setStandardOutputFile(dir.filePath(u("out.txt")));
    else
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(u("prlimit"),
            QStringList{u("--fsize=%1").arg(limit ? limit : QFileInfo(log).size()), u("--"), program} + args);
    QVERIFY(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll()).trimmed();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, "killed by the limit");
    QCOMPARE(p.exitCode(), exitCode);
    if (says.contains(u("%1")))
        says = says.arg(QDir::toNativeSeparators(dir.path()));
    if (!says.isEmpty())
        QVERIFY2(output.startsWith(says), qPrintable(output));
    QVERIFY(!QFile::exists(dir.filePath(u("out.csv"))));
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    QCOMPARE((QStringList{QString::number(recordsAfterRecovery(log)),
                          QString::fromLatin1(testutil::readFile(log).toHex().left(64))}),
             before);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--open-as-the-program") == 0) {
        printf("%s", openAsTheProgramDoes(QString::fromLocal8Bit(argv[2])).toUtf8().constData());
        return 0;
    }
    TestHostile test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_hostile.moc"
