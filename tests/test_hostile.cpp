// Files that are no sound log, opened the two ways a user meets them: by the program's connection
// (followed by the statements the windows run first) and by `logdb check`. Each gets a clear message,
// neither way crashes or hangs, and the file is left byte for byte as it was.

#include "connection.h"
#include "dberror.h"
#include "logtool.h"
#include "query.h"
#include "sqlite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

using MakeFile = std::function<void(const QString& path)>;

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A log of a few thousand records, so that it spans many pages.
void makeLog(const QString& path)
{
    logtool::generateLog(path, 3000, 7);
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
        QByteArray digest = info.isDir() ? QByteArray("<dir>") : QByteArray("<unreadable>");
        if (!info.isDir() && f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        files.insert(QDir(folder).relativeFilePath(p) + QStringLiteral(" ") +
                         QString::number(info.permissions(), 16),
                     digest);
    }
    return files;
}

// The statements the windows run when the program starts and the editor opens, then the editor's
// INSERT of a record: the first failure's message, or an empty string when all of them ran.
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
        q.setSql(u("insert into log( freq_rx,   none)      values(    (:p1),     null)      "));
        q.setParameter(u("p1"), u("145500000"));
        q.execute();
    } catch (const data::DbError& e) {
        message = e.message();
    }
    QDir::setCurrent(previous);
    return message;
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
    void triggerCannotRunUnsafeFunctions();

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

    QTest::newRow("empty file") << MakeFile([](const QString& p) { writeBytes(p, {}); }) << 0 << u("пуст")
                                << u("пуст");
    QTest::newRow("random bytes") << MakeFile([](const QString& p) {
        QByteArray bytes(8192, '\0');
        QRandomGenerator gen(42);
        for (char& c : bytes)
            c = char(gen.bounded(256));
        writeBytes(p, bytes);
    }) << 0 << u("не является базой данных журнала")
                                  << u("не является базой данных журнала");
    QTest::newRow("sqlite header, garbage after") << MakeFile([](const QString& p) {
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4096 - 16, '\xee');
        writeBytes(p, bytes);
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
        QVERIFY(QFile::copy(QStringLiteral(SHARED_FIXTURES "/jet/log.mdb"), p));
    }) << 0 << u("база данных Microsoft Access/Jet")
                                    << u("база данных Microsoft Access/Jet");
    QTest::newRow("directory named log.mdb") << MakeFile([](const QString& p) { QVERIFY(QDir().mkdir(p)); })
                                             << 0 << u("это папка") << u("это папка");
    QTest::newRow("no read permission")
        << MakeFile(makeLog) << 0200 << u("Нет доступа к файлу") << u("Нет доступа к файлу");
    QTest::newRow("no write permission")
        << MakeFile(makeLog) << 0444 << u("только для чтения") << u("Файл в порядке");
    QTest::newRow("view and trigger calling an unsafe function")
        << logWith(
               "create view v as select load_extension('/nonexistent/evil') as x from log;"
               "create trigger t after insert on log begin select load_extension('/nonexistent/evil'); end;")
        << 0 << u("вызывает функцию load_extension") << u("триггер t");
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
    const QString message = openAsTheProgramDoes(dir.path());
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

// A trigger the file brings along may not call unsafe functions: the write it hangs on fails whole.
void TestHostile::triggerCannotRunUnsafeFunctions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u("log.mdb"));
    logWith("create trigger t after update on log begin select load_extension('/nonexistent/evil'); end;")(
        path);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    data::Connection connection;
    connection.open();
    data::Query q(&connection);
    q.setSql(u("update log set qth=(:p6),      none=null       where k=(:p0)   "));
    q.setParameter(u("p6"), u("Новое место"));
    q.setParameter(u("p0"), 1);
    QString message;
    try {
        q.execute();
    } catch (const data::DbError& e) {
        message = e.message();
    }
    QVERIFY2(message.contains(u("вызывает функцию load_extension")), qPrintable(message));
    q.setSql(u("select count(*) as n from log where qth='Новое место'"));
    q.open();
    QCOMPARE(q.field(u("n")).asInteger(), 0);
    connection.close();
    QDir::setCurrent(previous);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
