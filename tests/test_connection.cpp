// The connection: the connection string, opening only an existing log, a clear message for every kind
// of file that is not one, repeated open and close, and two connections on one file.

#include "datatest.h"
#include "toolcommand.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

using namespace datatest;

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }

    void connectionString_data();
    void connectionString();
    void fileNameRoundTrip_data();
    void fileNameRoundTrip();
    void missingFileIsNotCreated();
    void toolCommand_data();
    void toolCommand();
    void notALog_data();
    void notALog();
    void symbolicLink();
    void openAndCloseRepeated();
    void hostileFile();
    void writerWaitsForTheLock();
    void lockedWriteFailsWhole();
    void engineMessagesInRussian_data();
    void engineMessagesInRussian();
    void unknownWordingByCode_data();
    void unknownWordingByCode();
};

namespace {

QString fingerprint(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return u("<unreadable>");
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
}

// Every file in the folder with its size, to show that a failed open left nothing behind.
QStringList folderListing(const QString& dir)
{
    QStringList entries;
    for (const QFileInfo& info :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        entries << info.fileName() + u(":") + QString::number(info.isDir() ? -1 : info.size());
    return entries;
}

} // namespace

// The file a connection string leads to, relative to the working directory.
void TestConnection::connectionString_data()
{
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("file"); // relative to the working directory
    QTest::addColumn<QString>("dataSource");

    QTest::newRow("the main window's")
        << data::Connection::defaultConnectionString() << u("log.mdb") << u("log.mdb");
    QTest::newRow("a subfolder")
        << u("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=logs/log.mdb;Mode=Share Deny None")
        << u("logs/log.mdb") << u("logs/log.mdb");
    QTest::newRow("names ignore case, blanks around")
        << u("provider = Microsoft.Jet.OLEDB.4.0 ; data source = other.mdb ; user id = Admin")
        << u("other.mdb") << u("other.mdb");
    QTest::newRow("a quoted name with blanks") << u("Data Source=\"мой журнал.mdb\";Jet OLEDB:Engine Type=5")
                                               << u("мой журнал.mdb") << u("мой журнал.mdb");
    QTest::newRow("a quoted name with a semicolon")
        << u("Data Source=\"a;b.mdb\";Jet OLEDB:SFP=False") << u("a;b.mdb") << u("a;b.mdb");
    QTest::newRow("a single-quoted name")
        << u("Data Source='x=y.mdb';Mode=Share Deny None") << u("x=y.mdb") << u("x=y.mdb");
    QTest::newRow("Jet properties only, in another order")
        << u("Jet OLEDB:Database Password=\"\";Jet OLEDB:Encrypt Database=False;Data Source=log.mdb;"
             "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Don't Copy Locale on Compact=False;Extended "
             "Properties=\"\"")
        << u("log.mdb") << u("log.mdb");
}

void TestConnection::connectionString()
{
    QFETCH(QString, connectionString);
    QFETCH(QString, file);
    QFETCH(QString, dataSource);
    TempLog log(false);
    QDir().mkpath(QFileInfo(file).path());
    makeLog(file);
    data::Connection c;
    c.setConnectionString(connectionString);
    QCOMPARE(c.dataSource(), dataSource);
    c.open();
    QVERIFY(c.isOpen());
    QCOMPARE(c.path(), QDir::current().absoluteFilePath(file));
    QVERIFY(!c.isReadOnly());
    data::Query q(&c);
    q.setSql(u("insert into usl(npp) values(+1)"));
    q.execute();
    QCOMPARE(q.rowsAffected(), 1);
}

void TestConnection::fileNameRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << u("log.mdb");
    QTest::newRow("blanks and Cyrillic") << u("мой журнал.mdb");
    QTest::newRow("a semicolon") << u("a;b.mdb");
    QTest::newRow("a double quote") << u("a\"b.mdb");
    QTest::newRow("quotes around") << u("\"x\".mdb");
    QTest::newRow("a single quote and an equals sign") << u("it's=1.mdb");
    QTest::newRow("a subfolder") << u("logs/log.mdb");
}

// Any name the file system takes comes back from the connection string as it went in.
void TestConnection::fileNameRoundTrip()
{
    QFETCH(QString, file);
    TempLog log(false);
    QDir().mkpath(QFileInfo(file).path());
    makeLog(file);
    const QString connectionString = data::connectionStringFor(file);
    QCOMPARE(data::connectionProperty(connectionString, u("Data Source")), file);
    QCOMPARE(data::connectionProperty(connectionString, u("Mode")), u("Share Deny None"));
    data::Connection c;
    c.setConnectionString(connectionString);
    c.open();
    QCOMPARE(c.path(), QDir::current().absoluteFilePath(file));
}

void TestConnection::missingFileIsNotCreated()
{
    TempLog log(false);
    data::Connection c;
    const QString error = errorOf([&] { c.open(); });
    QCOMPARE(
        error,
        u("Файл базы данных log.mdb не найден в папке %1. Создайте журнал командой «logdb create log.mdb» "
          "(или «logdb demo log.mdb» — журнал с примерами) в этой папке или запустите программу из "
          "папки, где лежит журнал.")
            .arg(QDir::toNativeSeparators(log.dir())));
    QVERIFY(!c.isOpen());
    QVERIFY(folderListing(log.dir()).isEmpty());

    c.setConnectionString(u("Data Source=sub/журнал.mdb"));
    QVERIFY(errorOf([&] { c.open(); })
                .startsWith(u("Файл базы данных журнал.mdb не найден в папке %1. ")
                                .arg(QDir::toNativeSeparators(log.dir() + u("/sub")))));
    QVERIFY(folderListing(log.dir()).isEmpty());

    c.setConnectionString(u("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin"));
    QCOMPARE(errorOf([&] { c.open(); }), u("В строке подключения не указан файл базы данных (Data Source)."));

    // Every query tries the open again and says why it fails, rather than crashing.
    data::Query q(&c);
    q.setSql(u("select * from log"));
    QCOMPARE(errorOf([&] { q.open(); }), u("В строке подключения не указан файл базы данных (Data Source)."));
}

void TestConnection::toolCommand_data()
{
    QTest::addColumn<QStringList>("tools");  // where executables named logdb are made ("-": not executable)
    QTest::addColumn<QString>("program");    // the program's folder, under the temporary one
    QTest::addColumn<QString>("command");    // what a message names; %1: the temporary folder
    QTest::addColumn<QString>("executable"); // what the program runs

    QTest::newRow("on PATH and beside")
        << QStringList{u("path"), u("bin")} << u("bin") << u("logdb") << u("%1/bin/logdb");
    QTest::newRow("on PATH only") << QStringList{u("path")} << u("bin") << u("logdb") << u("%1/path/logdb");
    QTest::newRow("beside the program")
        << QStringList{u("bin")} << u("bin") << u("%1/bin/logdb") << u("%1/bin/logdb");
    QTest::newRow("in tools/ of a build") << QStringList{u("build/tools")} << u("build")
                                          << u("%1/build/tools/logdb") << u("%1/build/tools/logdb");
    QTest::newRow("beside, in a folder with a blank")
        << QStringList{u("my bin")} << u("my bin") << u("'%1/my bin/logdb'") << u("%1/my bin/logdb");
    QTest::newRow("a quote in the folder")
        << QStringList{u("o'k")} << u("o'k") << u("'%1/o'\\''k/logdb'") << u("%1/o'k/logdb");
    QTest::newRow("not executable") << QStringList{u("-bin")} << u("bin") << u("logdb") << QString();
    QTest::newRow("nowhere") << QStringList{} << u("bin") << u("logdb") << QString();
}

// How the messages name the database tool so that the command runs when pasted into a terminal, and
// which one the program itself runs.
void TestConnection::toolCommand()
{
    QFETCH(QStringList, tools);
    QFETCH(QString, program);
    QFETCH(QString, command);
    QFETCH(QString, executable);
    QTemporaryDir dir;
    for (QString where : tools) {
        const bool runnable = !where.startsWith(QLatin1Char('-'));
        where.remove(0, runnable ? 0 : 1);
        QVERIFY(QDir(dir.path()).mkpath(where));
        QFile tool(dir.filePath(where + u("/logdb")));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        if (runnable)
            tool.setPermissions(tool.permissions() | QFile::ExeOwner);
    }
    QVERIFY(QDir(dir.path()).mkpath(program));
    const QStringList searchPath{dir.filePath(u("path")), dir.filePath(u("empty"))};
    const auto inDir = [&dir](QString text) { return text.replace(u("%1"), dir.path()); };
    QCOMPARE(data::logdbCommand(dir.filePath(program), searchPath), inDir(command));
    QCOMPARE(data::logdbExecutable(dir.filePath(program), searchPath), inDir(executable));
}

// Files that are not a log: each has its own message naming the file and the folder, and stays as it
// was, with nothing added beside it.
void TestConnection::notALog_data()
{
    QTest::addColumn<QByteArray>("content"); // "<dir>": a folder of that name
    QTest::addColumn<QString>("message");    // %1 the folder
    const QString jetPath = QStringLiteral(FIXTURES "/jet/log.mdb");
    QFile jet(jetPath);
    QVERIFY2(jet.open(QIODevice::ReadOnly), qPrintable(jetPath));
    const QByteArray jetStart = jet.read(4096);

    QTest::newRow("an empty file")
        << QByteArray()
        << u("Файл log.mdb в папке %1 пуст (0 байт): в нём нет журнала. Удалите его и создайте журнал "
             "командой «rm log.mdb && logdb create log.mdb» (или «rm log.mdb && logdb demo log.mdb» — журнал "
             "с примерами) в этой папке или запустите программу из папки, где лежит журнал.");
    QTest::newRow("random bytes")
        << QByteArray::fromHex("8f3a91c2d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071829").repeated(200)
        << u("Файл log.mdb в папке %1 не является базой данных журнала (неизвестный формат).");
    QTest::newRow("text")
        << QByteArray("k;freq_rx\n1;145000000\n")
        << u("Файл log.mdb в папке %1 не является базой данных журнала (неизвестный формат).");
    QTest::newRow("an old-engine file")
        << jetStart
        << u("Файл log.mdb в папке %1 — база данных Microsoft Access/Jet, а эта версия программы хранит "
             "журнал в другом формате. Если это журнал старой версии программы, переведите его командой\n"
             "    logdb import log.mdb --replace\n"
             "в этой папке: она перепишет все записи и фильтры в новый файл log.mdb, а старый сохранит рядом "
             "под именем log (Access).mdb (сам старый файл не меняется). Если это другая база данных, "
             "запустите "
             "программу из папки, где лежит журнал.");
    QTest::newRow("a newer old-engine file")
        << QByteArray("\0\1\0\0Standard ACE DB\0", 20) + QByteArray(4076, '\0')
        << u("Файл log.mdb в папке %1 — база данных Microsoft Access/Jet");
    QTest::newRow("a damaged database") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xee')
                                        << u("Файл log.mdb в папке %1 не является базой данных журнала (");
    QTest::newRow("a folder") << QByteArray("<dir>")
                              << u("log.mdb в папке %1 — это папка, а не файл базы данных. Переименуйте "
                                   "папку или запустите программу из папки, где лежит журнал.");
}

void TestConnection::notALog()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    TempLog log(false);
    if (content == "<dir>") {
        QVERIFY(QDir().mkdir(u("log.mdb")));
    } else {
        QFile f(u("log.mdb"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QStringList before = folderListing(log.dir());
    const QString hash = fingerprint(u("log.mdb"));
    data::Connection c;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString error = errorOf([&] { c.open(); });
        QVERIFY2(error.startsWith(message.arg(QDir::toNativeSeparators(log.dir()))), qPrintable(error));
        QVERIFY(!c.isOpen());
    }
    QCOMPARE(folderListing(log.dir()), before);
    QCOMPARE(fingerprint(u("log.mdb")), hash);
}

// A log.mdb that links to a log kept elsewhere is that log; the journal goes beside the real file.
void TestConnection::symbolicLink()
{
    TempLog log(false);
    QVERIFY(QDir().mkdir(u("share")));
    makeLog(u("share/журнал.mdb"));
    QVERIFY(QFile::link(u("share/журнал.mdb"), u("log.mdb")));
    data::Connection c;
    c.open();
    QCOMPARE(c.path(), log.path());
    {
        data::Transaction t(c);
        data::exec(c.handle(), u("insert into usl(npp) values(+1)"));
        QVERIFY(QFile::exists(u("share/журнал.mdb-journal")));
        QVERIFY(!QFile::exists(u("log.mdb-journal")));
        t.commit();
    }
    c.close();
    QVERIFY(QFileInfo(u("log.mdb")).isSymLink());
    data::Connection real;
    real.setConnectionString(u("Data Source=share/журнал.mdb"));
    real.open();
    data::Query q(&real);
    q.setSql(u("select npp from usl"));
    q.open();
    QCOMPARE(TempLog::rowsText(q), u("1"));
}

void TestConnection::openAndCloseRepeated()
{
    TempLog log;
    data::Connection& c = log.connection();
    data::Query q(&c);
    for (int i = 1; i <= 3; ++i) {
        c.open(); // already open: nothing happens
        q.setSql(u("insert into usl(npp) values(%1)").arg(i));
        q.execute();
        q.setSql(u("select * from usl order by npp"));
        q.open();
        QCOMPARE(q.recordCount(), i);
        c.close();
        QVERIFY(!c.isOpen());
        QVERIFY(!q.isActive());
        QVERIFY(c.path().isEmpty());
        c.close(); // closing twice is harmless
        QCOMPARE(errorOf([&] { q.requery(); }), u("Запрос ещё не открыт: перечитывать нечего."));
        c.open();
        QCOMPARE(c.path(), log.path());
    }
    // Nothing was left behind: no journal, and the file passes its own check.
    QCOMPARE(folderListing(log.dir()).size(), 1);
    QCOMPARE(data::checkDatabase(c.handle()).size(), 1); // only the missing freq_in row
}

// A file from elsewhere cannot make the program run unsafe functions through its views or triggers,
// nor have its schema rewritten behind the engine's back.
void TestConnection::hostileFile()
{
    TempLog log(false);
    makeLog(u("log.mdb"));
    data::Connection& c = log.connection();
    c.open();
    log.execute(u("pragma writable_schema=on"));
    QVERIFY(errorOf([&] {
                log.execute(u("update sqlite_schema set sql='create table log(x)' where name='log'"));
            }).contains(u("may not be modified")));
    c.close();

    {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2("log.mdb", &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        data::DbHandle db(raw);
        data::exec(db.get(),
                   u("create view v as select load_extension('/tmp/evil') as x from log;"
                     "create trigger t after insert on usl begin select load_extension('/tmp/evil'); end;"));
    }
    c.open();
    data::Query q(&c);
    q.setSql(u("select * from v"));
    QVERIFY(errorOf([&] { q.open(); }).contains(u("unsafe use of load_extension()")));
    // The trigger never runs: a file that brings one is only read.
    q.setSql(u("insert into usl(npp) values(+1)"));
    QVERIFY(errorOf([&] { q.execute(); }).contains(u("открыт только для чтения: в нём есть триггер t")));
    QCOMPARE(log.rows(u("select count(*) from usl")), u("0"));
    QCOMPARE(data::checkDatabase(c.handle()).size(), 2); // the missing freq_in row and the trigger
}

// A writer waits for another connection's lock, and gives up with a clear message when the wait ends.
void TestConnection::writerWaitsForTheLock()
{
    TempLog log;
    data::Connection other;
    other.open();
    data::Connection& c = log.connection();
    c.setBusyTimeout(300);
    QCOMPARE(c.busyTimeout(), 300);
    QVERIFY(data::Connection().busyTimeout() >= 2000); // a few seconds by default

    {
        data::Transaction hold(other);
        data::Query writer(&other);
        writer.setSql(u("insert into usl(npp) values(+1)"));
        writer.execute();

        data::Query q(&c);
        q.setSql(u("insert into usl(npp) values(1+1)"));
        QElapsedTimer waited;
        waited.start();
        const QString error = errorOf([&] { q.execute(); });
        QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed()))); // it did wait
        QCOMPARE(
            error,
            u("База данных занята другой программой, и она не освободилась за отведённое время. Изменения "
              "не записаны; повторите попытку немного позже. (database is locked)"));

        // Reading still works while the other holds its write lock.
        QCOMPARE(log.rows(u("select count(*) from usl")), u("0"));
        hold.commit();
    }
    // Once the lock is gone the same write goes through.
    log.execute(u("insert into usl(npp) values(1+1)"));
    QCOMPARE(log.rows(u("select npp from usl order by npp")), u("1;2"));
}

// Statements that must hang together: when the commit cannot get the file, none of them stays.
void TestConnection::lockedWriteFailsWhole()
{
    TempLog log;
    log.execute(u("insert into usl(npp) values(+1)"));
    log.execute(u("insert into usl(npp) values(1+1)"));
    data::Connection reader;
    reader.open();
    data::exec(reader.handle(), u("begin; select count(*) from usl;")); // holds a read lock

    data::Connection& c = log.connection();
    c.setBusyTimeout(200);
    const QString error = errorOf([&] {
        data::Transaction t(c);
        data::Query q(&c);
        for (const char* sql :
             {"update usl set npp=npp+100000 where (npp in(1,2))",
              "update usl set npp=2 where (npp=1+100000)", "update usl set npp=1 where (npp=2+100000)"}) {
            q.setSql(u(sql));
            q.execute();
        }
        t.commit();
    });
    QVERIFY2(error.contains(u("(database is locked)")), qPrintable(error));
    QCOMPARE(sqlite3_get_autocommit(c.handle()), 1); // rolled back
    data::exec(reader.handle(), u("commit"));
    QCOMPARE(log.rows(u("select k, npp from usl order by k")), u("1,1;2,2"));

    // A second writer cannot even begin while the first holds its transaction.
    data::Transaction first(c);
    reader.setBusyTimeout(100);
    QVERIFY(errorOf([&] { data::Transaction second(reader); }).contains(u("(database is locked)")));
    first.commit();
    data::Transaction third(reader);
    third.commit();
}

void TestConnection::engineMessagesInRussian_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("says"); // how the message begins; the engine's own text follows in brackets

    QTest::newRow("disk full") << u("create table t(x); pragma max_page_count = 3")
                               << u("insert into t values(zeroblob(100000))") << u("Диск заполнен");
    QTest::newRow("a view for a table")
        << u("create view log as select 1 as k") << u("insert into log values(1)")
        << u("log в файле базы данных — представление (view)");
    QTest::newRow("expression too deep") << QString() << (u("select 1") + u(" + 1").repeated(1100))
                                         << u("Условие слишком сложное: в нём больше 1000 уровней");
    QTest::newRow("value too long") << QString() << u("select zeroblob(2000000000)")
                                    << u("Значение получилось длиннее");
    QTest::newRow("no rule for it") << QString() << u("release savepoint nosuch")
                                    << u("Ошибка в запросе SQL");
}

// The engine's English arrives in Russian, what the engine said kept in brackets at the end.
void TestConnection::engineMessagesInRussian()
{
    QFETCH(QString, setup);
    QFETCH(QString, failing);
    QFETCH(QString, says);
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    data::DbHandle db(raw);
    if (!setup.isEmpty())
        data::exec(db.get(), setup);
    const QString message = errorOf([&] {
        data::Statement s(db.get(), failing);
        s.step();
    });
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db.get()));
    QVERIFY2(message.startsWith(says), qPrintable(message));
    QVERIFY2(message.endsWith(u(" (") + engine + u(")")), qPrintable(message + u(" / ") + engine));
}

void TestConnection::unknownWordingByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("says");

    const QString odd = u("a wording no rule knows");
    QTest::newRow("busy") << SQLITE_BUSY << odd << u("База данных занята (a wording no rule knows)");
    QTest::newRow("locked, an extended code")
        << SQLITE_LOCKED_SHAREDCACHE << odd << u("База данных занята (a wording no rule knows)");
    QTest::newRow("write failed")
        << SQLITE_IOERR_WRITE << odd
        << u("Ошибка чтения или записи файла базы данных (a wording no rule knows)");
    QTest::newRow("not authorised") << SQLITE_AUTH << odd
                                    << u("Нет разрешения на эту операцию (a wording no rule knows)");
    QTest::newRow("not a database") << SQLITE_NOTADB << odd
                                    << u("Файл базы данных повреждён (a wording no rule knows)");
    QTest::newRow("not null") << SQLITE_CONSTRAINT_NOTNULL << odd
                              << u("Значение не прошло проверку (a wording no rule knows)");
    QTest::newRow("a code without words")
        << SQLITE_MISMATCH << odd << u("Ошибка базы данных (a wording no rule knows)");
    QTest::newRow("not an error code")
        << SQLITE_ROW << odd << u("Ошибка базы данных (a wording no rule knows)");
    QTest::newRow("the wording before the code")
        << SQLITE_FULL << u("interrupted") << u("Запрос прерван. (interrupted)");
}

// A wording the rules do not know is introduced by the kind of its result code, extended codes included.
void TestConnection::unknownWordingByCode()
{
    QFETCH(int, code);
    QFETCH(QString, engine);
    QFETCH(QString, says);
    QCOMPARE(data::explainEngineMessage(code, engine), says);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
