// Lists in and out: the log's records written to other programs' list files and read back, fixtures of
// each format written from its rules, and the hostile files a reader must refuse whole.

#include "adder.h"
#include "datatest.h"
#include "exchangeerror.h"
#include "exporter.h"
#include "logtool.h"
#include "record.h"

#include <QFile>
#include <QProcess>

using datatest::u;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A second log beside the test's own, opened as the program opens one.
class OtherLog {
public:
    explicit OtherLog(const QString& path) : m_path(path)
    {
        datatest::createLog(path);
        m_connection.setConnectionString(data::connectionStringFor(path));
        m_connection.open();
    }
    data::Connection& connection() { return m_connection; }
    QString rows(const QString& sql)
    {
        data::Query q(&m_connection);
        q.setSql(sql);
        q.open();
        return datatest::TempLog::rowsText(q);
    }

private:
    QString m_path;
    data::Connection m_connection;
};

const char* const kAllColumns =
    "select freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, none "
    "from log order by freq_rx, k";

template <typename F> QString exchangeErrorOf(F&& f)
{
    try {
        f();
    } catch (const exchange::Error& e) {
        return e.message();
    } catch (const data::DbError& e) {
        return e.message();
    }
    return u("<no error>");
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { datatest::useRussianLocale(); }
    void columnsAreTheLogs();
    void ownCsvRoundTrip();
    void exportFollowsFilter_data();
    void exportFollowsFilter();
    void exportRefusesWhatTheListRefuses();
    void readsFixtures_data();
    void readsFixtures();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void duplicates();
    void dryRunChangesNothing();
};

void TestExchange::columnsAreTheLogs()
{
    QStringList ours;
    for (int c = 0; c < exchange::kColumnCount; ++c)
        ours << u(exchange::columnName(c));
    QCOMPARE(ours, data::logColumns().mid(1));
}

// Every column comes back as it went out, with the texts a CSV writer gets wrong most: quotes, commas,
// line breaks (CR LF, as the editor's memos keep them), blanks at the ends, a fraction of a hertz.
void TestExchange::ownCsvRoundTrip()
{
    datatest::TempLog log;
    log.execute(
        u("insert into log (freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, none) "
          "values "
          "(66666.67, null, '2023-11-02 22:15:00', 'Москва', 'CW', 'Москва (Таллдом)', 'служба времени', "
          "'ВНИИФТРИ', 'маяк', 'RBU', 'Сигналы точного времени, 66,(6) кГц', null),"
          "(145600000, 145000000, '2023-05-09', ' Тула ', 'NFM', 'Тула', 'любительская', "
          "'Клуб \"Эфир\", секция', 'голос', 'R0' || char(13,10) || 'RR3AAA', 'строка 1' || char(10) || "
          "'\"строка 2\"', 'x'),"
          "(null, null, null, null, null, null, null, null, null, null, null, null)"));
    const QString out = log.dir() + u("/out.csv");
    QCOMPARE(exchange::exportList(log.connection(), {}, exchange::Format::Csv, out).records, 3);
    OtherLog other(log.dir() + u("/other.mdb"));
    const exchange::AddSummary s = exchange::addRecords(other.connection(), out, exchange::Format::Csv);
    QCOMPARE(s.added, 3);
    QCOMPARE(other.rows(u(kAllColumns)), log.rows(u(kAllColumns)));
}

void TestExchange::exportFollowsFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("frequencies");
    QTest::newRow("the whole log") << QString() << u("7050000,9390000,14200000,145500000");
    QTest::newRow("the filter with no condition") << u("Все") << u("7050000,9390000,14200000,145500000");
    QTest::newRow("short waves") << u("Короткие волны") << u("7050000,9390000,14200000");
    QTest::newRow("a name in other letter case") << u("короткие ВОЛНЫ") << u("7050000,9390000,14200000");
    QTest::newRow("a condition ending in a comment") << u("Комментарий") << u("145500000");
}

// The records the list shows, in its order (not the order they were added in).
void TestExchange::exportFollowsFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, frequencies);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr) values (145500000, 'b'), (14200000, 'a'), (7050000, 'c'), "
                  "(9390000, 'd')"));
    log.execute(u("insert into usl (npp, name, usl) values (1, 'Все', null), "
                  "(2, 'Короткие волны', 'freq_rx between 3000000 and 30000000'), "
                  "(3, 'Комментарий', 'freq_rx > 100000000 -- УКВ')"));
    const QString out = log.dir() + u("/out.csv");
    exchange::exportList(log.connection(), filter, exchange::Format::Csv, out);
    QStringList got;
    const QList<QByteArray> lines = readFile(out).split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        if (!line.isEmpty())
            got << QString::fromUtf8(line.left(line.indexOf(',')));
    }
    QCOMPARE(got.join(QLatin1Char(',')), frequencies);
}

// A condition the engine rejects, one that would write, a filter that is not there: the message, and no
// file. An existing file is never overwritten.
void TestExchange::exportRefusesWhatTheListRefuses()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx) values (1)"));
    log.execute(u("insert into usl (npp, name, usl) values (1, 'Ошибка', 'nosuch = 1'), "
                  "(2, 'Открытый комментарий', 'freq_rx > 0 /* до конца')"));
    const QString out = log.dir() + u("/out.csv");
    QVERIFY(exchangeErrorOf([&] {
                exchange::exportList(log.connection(), u("Ошибка"), exchange::Format::Csv, out);
            }).contains(u("nosuch")));
    QVERIFY(exchangeErrorOf([&] {
                exchange::exportList(log.connection(), u("Открытый комментарий"), exchange::Format::Csv, out);
            }) != u("<no error>"));
    QCOMPARE(exchangeErrorOf(
                 [&] { exchange::exportList(log.connection(), u("Нет"), exchange::Format::Csv, out); }),
             u("В журнале нет фильтра «Нет». Сохранённые фильтры: «Ошибка», «Открытый комментарий»."));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(log.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{u("log.mdb")});
    writeFile(out, "mine");
    QVERIFY(exchangeErrorOf([&] {
                exchange::exportList(log.connection(), {}, exchange::Format::Csv, out);
            }).contains(u("уже существует")));
    QCOMPARE(readFile(out), QByteArray("mine"));
}

void TestExchange::readsFixtures_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("file");
    // freq_rx, freq_tx, mode, qth, sl, pr, comment of each record, as the list of rows reads them
    QTest::addColumn<QString>("records");
    const char* const csvHeader = "freq_rx,mode,pr,comment\r\n";
    QTest::newRow("csv, CRLF") << exchange::Format::Csv
                               << QByteArray(csvHeader) + "4996000,AM,\"Маяк \"\"RWM\"\"\",\"а, б\"\r\n"
                               << u("4996000,,AM,,,Маяк \"RWM\",а, б");
    QTest::newRow("csv, LF and a BOM, columns in another order, the key read past")
        << exchange::Format::Csv << QByteArray("\xEF\xBB\xBFpr,k,freq_rx\n\nРТРС,17,198000\n")
        << u("198000,,,,,РТРС,");
    QTest::newRow("csv, a line break inside quotes")
        << exchange::Format::Csv << QByteArray(csvHeader) + "7050000,LSB,a,\"1\r\n2\"\r\n"
        << u("7050000,,LSB,,,a,1\r\n2");
}

void TestExchange::readsFixtures()
{
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, records);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.list");
    writeFile(in, file);
    exchange::addRecords(log.connection(), in, format);
    QCOMPARE(log.rows(u("select freq_rx, freq_tx, mode, qth, sl, pr, comment from log order by freq_rx, k")),
             records);
}

void TestExchange::refusesHostileFiles_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QByteArray header = "freq_rx,pr\r\n";
    QTest::newRow("csv, empty") << exchange::Format::Csv << QByteArray()
                                << u("Файл in.list: файл пуст, добавлять нечего. Ничего не добавлено.");
    QTest::newRow("csv, only a BOM and blanks")
        << exchange::Format::Csv << QByteArray("\xEF\xBB\xBF \r\n")
        << u("Файл in.list: файл пуст, добавлять нечего. Ничего не добавлено.");
    QTest::newRow("csv, a stray quote")
        << exchange::Format::Csv << header + "1,ok\r\n2,\"a\"b\r\n"
        << u("Файл in.list, строка 3: кавычка не на своём месте: поле в кавычках должно закрываться кавычкой "
             "перед запятой или концом строки, а кавычка внутри него пишется дважды. Ничего не добавлено.");
    QTest::newRow("csv, a quote left open") << exchange::Format::Csv << header + "1,ok\r\n2,\"abc\r\n3,x\r\n"
                                            << u("Файл in.list, строка 3: поле в кавычках открыто здесь и не "
                                                 "закрыто до конца файла. Ничего не добавлено.");
    QTest::newRow("csv, a field too many") << exchange::Format::Csv << header + "1,a\r\n2,b,c\r\n"
                                           << u("Файл in.list, строка 3: полей 3, а в заголовке столбцов 2. "
                                                "Ничего не добавлено.");
    QTest::newRow("csv, not a number") << exchange::Format::Csv << header + "1,a\r\n14.2 МГц,b\r\n"
                                       << u("Файл in.list, строка 3: частота приёма freq_rx «14.2 МГц» — не "
                                            "число. Ничего не добавлено.");
    QTest::newRow("csv, a date the log refuses")
        << exchange::Format::Csv << QByteArray("freq_rx,data\r\n1,2024-02-30\r\n")
        << u("Файл in.list, строка 2: ");
    QTest::newRow("csv, an unknown column")
        << exchange::Format::Csv << QByteArray("freq_rx,name\r\n1,a\r\n")
        << u("Файл in.list, строка 1: в заголовке столбец «name», а в журнале "
             "такого нет");
    QTest::newRow("csv, not UTF-8") << exchange::Format::Csv << header + "1,a\r\n2,\xCC\xE0\xFF\xEA\r\n"
                                    << u("Файл in.list, строка 3: текст не в кодировке UTF-8.");
    QTest::newRow("csv, a 10 MB line")
        << exchange::Format::Csv << header + "1,a\r\n2," + QByteArray(10 << 20, 'x') + ",y\r\n"
        << u("Файл in.list, строка 3: полей 3, а в заголовке столбцов 2.");
}

// A fault anywhere adds nothing: the good lines before it are not in the log either.
void TestExchange::refusesHostileFiles()
{
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.list");
    writeFile(in, file);
    const QString error = exchangeErrorOf([&] { exchange::addRecords(log.connection(), in, format); });
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QVERIFY2(error.endsWith(u("Ничего не добавлено.")), qPrintable(error));
    QCOMPARE(log.rows(u("select count(*) from log")), u("0"));
}

// The same receive frequency and owner as a record in the log, or before it in the file: skipped and
// counted, unless asked for.
void TestExchange::duplicates()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr) values (4996000, 'ВНИИФТРИ')"));
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, "freq_rx,pr,mode\r\n4996000,ВНИИФТРИ,CW\r\n4996000,ВНИИФТРИ,AM\r\n4996000,,AM\r\n"
                  "9996000,ВНИИФТРИ,CW\r\n9996000,ВНИИФТРИ,CW\r\n,,\r\n,,\r\n");
    exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv);
    QCOMPARE(s.read, 7);
    QCOMPARE(s.added, 3);
    QCOMPARE(s.duplicates, 4);
    QCOMPARE(log.rows(u("select freq_rx, pr, mode from log order by k")),
             u("4996000,ВНИИФТРИ,;4996000,,AM;9996000,ВНИИФТРИ,CW;,,"));
    exchange::AddOptions keep;
    keep.withDuplicates = true;
    s = exchange::addRecords(log.connection(), in, exchange::Format::Csv, keep);
    QCOMPARE(s.added, 7);
    QCOMPARE(s.duplicates, 0);
    QCOMPARE(log.rows(u("select count(*) from log")), u("11"));
}

void TestExchange::dryRunChangesNothing()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr) values (1, 'a')"));
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, "freq_rx,pr\r\n1,a\r\n2,b\r\n3,c\r\n");
    const QByteArray before = readFile(log.path());
    exchange::AddOptions dry;
    dry.dryRun = true;
    QStringList seen;
    dry.added = [&](const exchange::Record& r) { seen << QStringLiteral("%1:%2").arg(r.line).arg(r.pr); };
    const exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv, dry);
    QCOMPARE(s.added, 2);
    QCOMPARE(s.duplicates, 1);
    QCOMPARE(seen, (QStringList{u("3:b"), u("4:c")}));
    QCOMPARE(log.rows(u("select count(*) from log")), u("1"));
    QCOMPARE(readFile(log.path()), before);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
