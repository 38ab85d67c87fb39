// Lists in and out: the log's records written to other programs' list files and read back, fixtures of
// each format written from its rules, and the hostile files a reader must refuse whole.

#include "adder.h"
#include "cancelled.h"
#include "datatest.h"
#include "exchangeerror.h"
#include "exporter.h"
#include "generatelog.h"
#include "latin.h"
#include "liststatement.h"
#include "logcheck.h"
#include "names.h"
#include "peerrules.h"
#include "readers.h"
#include "record.h"
#include "summarytext.h"
#include "tablerecords.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <atomic>
#include <cmath>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

using datatest::u;

namespace {

using testutil::readFile;
using testutil::writeFile;

// A second log beside the test's own, opened as the program opens one.
class OtherLog {
public:
    explicit OtherLog(const QString& path) : m_path(path)
    {
        testutil::makeLog(path);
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

// The locales the exchange runs under: the users', and the one many machines start with.
const char* const kLocales[] = {"ru_RU.UTF-8", "C.UTF-8"};

QString peerFile(const char* name)
{
    return QStringLiteral(PEER_FIXTURES "/") + QString::fromLatin1(name);
}

// Real files of each peer's users (their origins: fixtures/peers/README.md).
const struct {
    const char* name;
    exchange::Format format;
} kPeerFiles[] = {
    {"chirp_Generic_CSV.csv", exchange::Format::Chirp},
    {"chirp_US_Calling.csv", exchange::Format::Chirp},
    {"chirp_PL_Calling.csv", exchange::Format::Chirp},
    {"gqrx_hemna_bookmarks.csv", exchange::Format::Gqrx},
    {"gqrx_larsks_bookmarks.csv", exchange::Format::Gqrx},
    {"sdrpp_TuxedoHam_frequency_manager_config.json", exchange::Format::Sdrpp},
    {"sdrpp_yahngming_frequency_manager_config.json", exchange::Format::Sdrpp},
    {"sdrsharp_worldremaker_frequencies.xml", exchange::Format::Sdrsharp},
    {"eibi_PebbleSDR_eibi.csv", exchange::Format::Eibi},
};

// The entries of a file of `format` and the rules of its program the file breaks; `written`: how many
// bookmarks the writer says it wrote.
// `original`: the peer's own file the bytes were made from, if any.
peerrules::Checked checkFile(exchange::Format format, const QByteArray& bytes, qint64 written = -1,
                             const peerrules::Checked* original = nullptr)
{
    switch (format) {
    case exchange::Format::Chirp: {
        QSet<QString> powers;
        for (const peerrules::Entry& e : original ? original->entries : std::vector<peerrules::Entry>())
            powers.insert(e.fields.value(u("Power")));
        return peerrules::checkChirp(bytes, powers);
    }
    case exchange::Format::Gqrx:
        return peerrules::checkGqrx(bytes);
    case exchange::Format::Sdrpp:
        return peerrules::checkSdrpp(bytes, written);
    case exchange::Format::Sdrsharp:
        return peerrules::checkSdrsharp(bytes);
    default:
        return peerrules::checkEibi(bytes, false);
    }
}

// "hertz|owner" of every record, sorted, to compare with what a checker finds in a file.
QStringList frequencyAndOwner(data::Connection& log)
{
    data::Query q(&log);
    q.setSql(QStringLiteral("select cast(round(freq_rx) as integer), coalesce(pr, '') from log"));
    q.open();
    QStringList keys;
    for (q.first(); !q.eof(); q.next())
        keys << q.field(0).asString() + QLatin1Char('|') + q.field(1).asString();
    keys.sort();
    return keys;
}

template <typename F> QString exchangeErrorOf(F&& f)
{
    try {
        f();
    } catch (const exchange::ExchangeError& e) {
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
    void initTestCase()
    {
        datatest::useRussianLocale();
        for (const char* name : kLocales)
            testutil::requireLocale(name);
    }
    void columnsAreTheLogs();
    void ownTablesRoundTrip_data();
    void ownTablesRoundTrip();
    void exportFollowsFilter_data();
    void exportFollowsFilter();
    void exportRefusesWhatTheListRefuses();
    void exportKeepsTheListsOrder();
    void sheetOfManyBlocksReadsBack();
    void receiverRoundTrip_data();
    void receiverRoundTrip();
    void namesTheFormatCannotCarry();
    void namesFromTheStoredBytes_data();
    void namesFromTheStoredBytes();
    void uniqueNames_data();
    void uniqueNames();
    void readsFixtures_data();
    void readsFixtures();
    void formatFromTheFile_data();
    void formatFromTheFile();
    void readsPeersFiles_data();
    void readsPeersFiles();
    void peersFilesGoBackOut_data();
    void peersFilesGoBackOut();
    void peersFieldsComeBack_data();
    void peersFieldsComeBack();
    void exportsFollowPeersRules_data();
    void exportsFollowPeersRules();
    void latinLetters_data();
    void latinLetters();
    void gqrxTagsRoundTrip();
    void gqrxTagSection_data();
    void gqrxTagSection();
    void chirpTransmit_data();
    void chirpTransmit();
    void chirpModes_data();
    void chirpModes();
    void chirpRowsAsCsvSavesThem_data();
    void chirpRowsAsCsvSavesThem();
    void chirpRange();
    void emptyTextsAddedBackAddNothing_data();
    void emptyTextsAddedBackAddNothing();
    void frequencyNoRadioHas_data();
    void frequencyNoRadioHas();
    void keptFields_data();
    void keptFields();
    void eibiEncoding_data();
    void eibiEncoding();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void duplicates();
    void exportAddedBackAddsNothing_data();
    void exportAddedBackAddsNothing();
    void distinctRecordsAreKept_data();
    void distinctRecordsAreKept();
    void everyEibiSlotIsKept();
    void dryRunChangesNothing();
    void faultsFarIntoAFileComeInOrder_data();
    void faultsFarIntoAFileComeInOrder();
    void csvReadInPieces();
    void repeatsFarApartInALongFile();
    void stoppedAddAddsNothing();
    void addRefusesAFileThatIsOnlyRead();
};

void TestExchange::columnsAreTheLogs()
{
    QStringList ours;
    for (int c = 0; c < exchange::kColumnCount; ++c)
        ours << u(exchange::columnName(c));
    QCOMPARE(ours, data::logColumns().mid(1));
}

void TestExchange::ownTablesRoundTrip_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("locale");
    // A sheet has no row for a record with every column empty: it is not read back.
    QTest::addColumn<qint64>("added");
    for (const char* locale : kLocales) {
        QTest::addRow("csv, %s", locale) << exchange::Format::Csv << QByteArray(locale) << qint64(3);
        QTest::addRow("xlsx, %s", locale) << exchange::Format::Xlsx << QByteArray(locale) << qint64(2);
    }
}

// Every column comes back as it went out, with the texts a CSV writer gets wrong most: quotes, commas,
// line breaks (CR LF, as the editor's memos keep them), blanks at the ends, a fraction of a hertz, XML's
// own characters and a text that reads as a spreadsheet's escape (_x0041_); in
// every locale, whose decimal comma must not reach the file. The keys lie far apart.
void TestExchange::ownTablesRoundTrip()
{
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, locale);
    QFETCH(qint64, added);
    const testutil::ProgramLocale programLocale(locale.constData());
    QVERIFY(programLocale.ok());
    datatest::TempLog log;
    log.execute(
        u("insert into log (k, freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, none) "
          "values "
          "(1, 66666.67, null, '2023-11-02 22:15:00', 'Москва', 'CW', 'Москва (Таллдом)', 'служба времени', "
          "'ВНИИФТРИ', 'маяк', 'RBU', 'Сигналы точного времени, 66,(6) кГц', 'a_x0041_b & <c>'),"
          "(250000, 145600000, 145000000, '2023-05-09', ' Тула ', 'NFM', 'Тула', 'любительская', "
          "'Клуб \"Эфир\", секция', 'голос', 'R0' || char(13,10) || 'RR3AAA', 'строка 1' || char(10) || "
          "'\"строка 2\"', 'x'),"
          "(120000, null, null, null, null, null, null, null, null, null, null, null, null)"));
    const QString out = log.dir() + u("/out.table");
    QCOMPARE(exchange::exportList(log.connection(), {}, format, out).records, 3);
    // Told by what it holds, whatever its name.
    QCOMPARE(exchange::formatOfFile(out), format);
    OtherLog other(log.dir() + u("/other.mdb"));
    const exchange::AddSummary s = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(s.added, added);
    const QString filled =
        u("select freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment, none "
          "from log where coalesce(freq_rx, data, pr) is not null order by freq_rx, k");
    QCOMPARE(other.rows(filled), log.rows(filled));
}

void TestExchange::exportFollowsFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("frequencies");
    // The keys of the four records, empty for the engine's own: far apart, or at both ends of their range.
    QTest::addColumn<QString>("keys");
    const QString farApart = u("1,150000,300000,450000");
    // A log whose keys were kept from elsewhere: the range of keys says nothing of how many records there
    // are.
    const QString atTheEnds = u("-9223372036854775807,-5,1000000000000,9223372036854775807");
    QTest::newRow("the whole log") << QString() << u("7050000,9390000,14200000,145500000") << QString();
    QTest::newRow("the filter with no condition")
        << u("Все") << u("7050000,9390000,14200000,145500000") << QString();
    QTest::newRow("short waves") << u("Короткие волны") << u("7050000,9390000,14200000") << QString();
    QTest::newRow("a name in other letter case")
        << u("короткие ВОЛНЫ") << u("7050000,9390000,14200000") << QString();
    QTest::newRow("a condition ending in a comment") << u("Комментарий") << u("145500000") << QString();
    QTest::newRow("keys far apart, the whole log")
        << QString() << u("7050000,9390000,14200000,145500000") << farApart;
    QTest::newRow("keys far apart, short waves")
        << u("Короткие волны") << u("7050000,9390000,14200000") << farApart;
    QTest::newRow("keys at both ends of their range")
        << QString() << u("7050000,9390000,14200000,145500000") << atTheEnds;
}

// The records the list shows, in its order (not the order they were added in).
void TestExchange::exportFollowsFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, frequencies);
    QFETCH(QString, keys);
    datatest::TempLog log;
    if (!keys.isEmpty()) {
        const QStringList k = keys.split(QLatin1Char(','));
        log.execute(u("insert into log (k, freq_rx, pr) values (%1, 145500000, 'b'), (%2, 14200000, 'a'), "
                      "(%3, 7050000, 'c'), (%4, 9390000, 'd')")
                        .arg(k[0], k[1], k[2], k[3]));
    } else
        log.execute(
            u("insert into log (freq_rx, pr) values (145500000, 'b'), (14200000, 'a'), (7050000, 'c'), "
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

// A log of many records: every record comes out once, in the list's order, with its own columns.
void TestExchange::exportKeepsTheListsOrder()
{
    datatest::TempLog log;
    const QString path = log.dir() + u("/big.mdb");
    const qint64 count = 120000;
    exchange::generateLog(path, count, 3);
    data::Connection big;
    big.setConnectionString(data::connectionStringFor(path));
    big.open();
    const QString out = log.dir() + u("/big.csv");
    QCOMPARE(exchange::exportList(big, {}, exchange::Format::Csv, out).records, count);
    const std::vector<exchange::Record> written =
        exchange::readRecords(exchange::Format::Csv, readFile(out), u("big.csv"));
    QCOMPARE(qint64(written.size()), count);
    data::Query list(&big);
    list.setSql(u("select log.freq_rx, log.pr, log.data, log.comment from (") +
                data::listQueryText(u("freq_rx"), {}) + u(") as list cross join log on log.k = list.k"));
    size_t i = 0, wrong = 0;
    const auto text = [](sqlite3_stmt* s, int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    };
    list.forEachRow([&](sqlite3_stmt* s) {
        const exchange::Record& r = written[std::min(i++, written.size() - 1)];
        const double rx = sqlite3_column_type(s, 0) == SQLITE_NULL ? -1 : sqlite3_column_double(s, 0);
        // A time of midnight is read back as the date alone, as the log keeps it.
        const bool same = r.freqRx.value_or(-1) == rx && r.pr == text(s, 1) &&
                          r.data == exchange::logDate(text(s, 2)) && r.comment == text(s, 3);
        wrong += !same;
    });
    QCOMPARE(i, size_t(count));
    QCOMPARE(wrong, size_t(0));
    // The export tells its progress and stops when asked, leaving no file.
    const QStringList files = QDir(log.dir()).entryList(QDir::Files | QDir::Hidden);
    for (const exchange::Format format : {exchange::Format::Csv, exchange::Format::Sdrpp}) {
        const QString stopped = log.dir() + u("/stopped.list");
        std::atomic<int> asked = 0;
        std::atomic<qint64> progressed = 0;
        exchange::ExportOptions options;
        options.progress = [&](qint64 written) { progressed = written; };
        options.cancelRequested = [&] { return progressed >= 100000 && ++asked > 2; };
        QVERIFY_THROWS_EXCEPTION(exchange::Cancelled,
                                 exchange::exportList(big, {}, format, stopped, options));
        QCOMPARE(progressed.load(), 100000);
        QCOMPARE(QDir(log.dir()).entryList(QDir::Files | QDir::Hidden), files);
    }
    // Gqrx's tag section, read before the bookmarks, stands in front of many megabytes of them: the list
    // reads back whole, in the same order.
    const QString gqrx = log.dir() + u("/big.gqrx");
    QCOMPARE(exchange::exportList(big, {}, exchange::Format::Gqrx, gqrx).records, count);
    QVERIFY(QFileInfo(gqrx).size() > 4 << 20);
    const std::vector<exchange::Record> bookmarks =
        exchange::readRecords(exchange::Format::Gqrx, readFile(gqrx), u("big.gqrx"));
    QCOMPARE(qint64(bookmarks.size()), count);
    for (size_t b = 0; b < bookmarks.size(); ++b) {
        if (std::llround(*bookmarks[b].freqRx) != std::llround(*written[b].freqRx))
            QFAIL(qPrintable(u("bookmark %1 is out of place").arg(b)));
    }
}

// A sheet of a few megabytes, deflated as its rows come, half a megabyte at a time: the spreadsheet (and our
// reader, which checks the part's CRC) reads back every record in its place.
void TestExchange::sheetOfManyBlocksReadsBack()
{
    datatest::TempLog log;
    const QString path = log.dir() + u("/many.mdb");
    exchange::generateLog(path, 6000, 5);
    data::Connection many;
    many.setConnectionString(data::connectionStringFor(path));
    many.open();
    const QString out = log.dir() + u("/many.xlsx");
    QCOMPARE(exchange::exportList(many, {}, exchange::Format::Xlsx, out).records, 6000);
    OtherLog other(log.dir() + u("/other.mdb"));
    QCOMPARE(exchange::addRecords(other.connection(), out, exchange::Format::Xlsx).added, 6000);
    data::Query source(&many);
    source.setSql(u(kAllColumns));
    source.open();
    QCOMPARE(other.rows(u(kAllColumns)), datatest::TempLog::rowsText(source));
}

void TestExchange::receiverRoundTrip_data()
{
    QTest::addColumn<exchange::Format>("format");
    // freq_rx, pr, mode after the trip, in the order of the records below
    QTest::addColumn<QString>("back");
    QTest::addColumn<QByteArray>("locale");
    for (const char* locale : kLocales) {
        QTest::addRow("xlsx, %s", locale)
            << exchange::Format::Xlsx
            << u("66666.67,ВНИИФТРИ,AM;4996000,ВНИИФТРИ,CW;7050000,a,LSB;14200000,b,USB;"
                 "27000000,c,DSB;137100000,d,PSK;145500000,e,NFM;145500001,f,FM;103400000,g,WFM")
            << QByteArray(locale);
        QTest::addRow("sdrpp, %s", locale)
            << exchange::Format::Sdrpp
            << u("66666.67,ВНИИФТРИ,AM;4996000,ВНИИФТРИ RWM,CW;7050000,a,LSB;14200000,b,USB;"
                 "27000000,c,DSB;137100000,d,;145500000,e,NFM;145500001,f,NFM;103400000,g,WFM")
            << QByteArray(locale);
        QTest::addRow("sdrsharp, %s", locale)
            << exchange::Format::Sdrsharp
            << u("66667,ВНИИФТРИ,AM;4996000,ВНИИФТРИ RWM,CW;7050000,a,LSB;14200000,b,USB;"
                 "27000000,c,DSB;137100000,d,;145500000,e,NFM;145500001,f,NFM;103400000,g,WFM")
            << QByteArray(locale);
        QTest::addRow("gqrx, %s", locale)
            << exchange::Format::Gqrx
            << u("66667,ВНИИФТРИ,AM;4996000,ВНИИФТРИ RWM,CW;7050000,a,LSB;14200000,b,USB;"
                 "27000000,c,;137100000,d,;145500000,e,NFM;145500001,f,NFM;103400000,g,WFM")
            << QByteArray(locale);
        QTest::addRow("chirp, %s", locale)
            << exchange::Format::Chirp
            << u("66667,VNIIFTRI,AM;4996000,VNIIFTRI RWM,CW;7050000,a,LSB;14200000,b,USB;"
                 "27000000,c,;137100000,d,;145500000,e,NFM;145500001,f,FM;103400000,g,WFM")
            << QByteArray(locale);
    }
}

// Frequency, name and modulation come back as far as the format carries them: whole hertz where it
// keeps integers, the modulations of its own list; the name made from owner and call sign returns as
// the owner.
void TestExchange::receiverRoundTrip()
{
    QFETCH(exchange::Format, format);
    QFETCH(QString, back);
    QFETCH(QByteArray, locale);
    const testutil::ProgramLocale programLocale(locale.constData());
    QVERIFY(programLocale.ok());
    datatest::TempLog log;
    log.execute(
        u("insert into log (freq_rx, pr, call, mode) values (66666.67, 'ВНИИФТРИ', null, 'AM'), "
          "(4996000, 'ВНИИФТРИ', 'RWM' || char(13,10) || 'РВМ', 'CW'), (7050000, 'a', null, 'LSB'), "
          "(14200000, 'b', null, 'USB'), (27000000, 'c', null, 'DSB'), (137100000, 'd', null, 'PSK'), "
          "(145500000, 'e', null, 'NFM'), (145500001, 'f', null, 'FM'), (103400000, 'g', null, 'WFM')"));
    const QString out = log.dir() + u("/out.list");
    QCOMPARE(exchange::exportList(log.connection(), {}, format, out).records, 9);
    OtherLog other(log.dir() + u("/other.mdb"));
    QCOMPARE(exchange::addRecords(other.connection(), out, format).added, 9);
    QStringList got;
    for (const QString& expected : back.split(QLatin1Char(';'))) {
        const QString f = expected.section(QLatin1Char(','), 0, 0);
        got << other.rows(u("select freq_rx, pr, mode from log where abs(freq_rx - %1) < 0.5").arg(f));
    }
    QCOMPARE(got.join(QLatin1Char(';')), back);
}

// Gqrx has no escaping: a ';' or a line break in a name or a tag is replaced, and counted, so every line
// still has its five fields; commas separate the tags, as in Gqrx's own field. SDR++ keys its bookmarks by
// name: repeated names are numbered. A record without a receive frequency makes no bookmark, and is counted.
void TestExchange::namesTheFormatCannotCarry()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr, sl) values (1000000, 'A;B', 'морская, речная;ночная'), "
                  "(2000000, 'X' || char(10) || 'Y', null), (3000000, 'Z', null), (4000000, 'Z', null), "
                  "(null, 'без частоты', null)"));
    const QString gqrx = log.dir() + u("/bookmarks.csv");
    const exchange::WriteReport report =
        exchange::exportList(log.connection(), {}, exchange::Format::Gqrx, gqrx);
    QCOMPARE(report.renamed, 2);
    QCOMPARE(report.withoutFrequency, 1);
    QCOMPARE(report.records, 4);
    const QString sdrpp = log.dir() + u("/bookmarks.json");
    exchange::exportList(log.connection(), {}, exchange::Format::Sdrpp, sdrpp);
    OtherLog other(log.dir() + u("/other.mdb"));
    exchange::addRecords(other.connection(), gqrx, exchange::Format::Gqrx);
    QCOMPARE(other.rows(u("select freq_rx, pr, sl from log order by freq_rx")),
             u("1000000,A,B,морская, речная/ночная;2000000,X Y,;3000000,Z,;4000000,Z,"));
    OtherLog third(log.dir() + u("/third.mdb"));
    exchange::addRecords(third.connection(), sdrpp, exchange::Format::Sdrpp);
    QCOMPARE(third.rows(u("select pr from log where freq_rx > 2500000 order by freq_rx")), u("Z;Z (2)"));
}

// Every name given once, a repeated name numbered from 2 on, passing over numbers a name of the list
// already has.
void TestExchange::namesFromTheStoredBytes_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QString>("values"); // SQL for pr, call, qth, sl
    QTest::addColumn<QString>("name");   // as the file gives it back
    QTest::addColumn<QString>("service");
    QTest::newRow("blanks of every kind trimmed, the first line of the call signs")
        << exchange::Format::Sdrsharp
        << u("char(160) || 'Маяк' || char(12288), char(10) || '  ' || char(13, 10) || ' RBU ' || char(10) || "
             "'RWM', null, char(8195) || 'служба' || char(133) || 'времени '")
        << u("Маяк RBU") << u("служба времени");
    QTest::newRow("control characters, C0 and C1, as blanks")
        << exchange::Format::Sdrpp
        << u("'A' || char(133) || 'B' || char(127) || 'C' || char(1) || 'D', null, null, null")
        << u("A B C D") << QString();
    QTest::newRow("the place when there is no owner or call sign")
        << exchange::Format::Sdrpp << u("' ', '', ' Тула ', null") << u("Тула") << QString();
    QTest::newRow("the frequency when there is nothing else")
        << exchange::Format::Sdrpp << u("null, null, null, null") << u("7100 кГц") << QString();
    QTest::newRow("Gqrx's separator replaced, its tags each once")
        << exchange::Format::Gqrx << u("'X;Y', null, null, ' 70cm ; x, DMR,70cm,,DMR '") << u("X,Y")
        << u("70cm / x, DMR, 70cm");
    QTest::newRow("Gqrx pads in UTF-16 units")
        << exchange::Format::Gqrx << u("'Ж' || char(119808), null, null, 'DMR'") << u("Ж\U0001D400")
        << u("DMR");
    QTest::newRow("Latin letters by the letters beside them")
        << exchange::Format::Chirp << u("'Щукино', 'ЖA', null, null") << u("Shchukino ZHA") << QString();
    QTest::newRow("a character beyond 16 bits is no letter beside one")
        << exchange::Format::Chirp << u("'Ж' || char(119808) || 'б' || char(160) || 'в', null, null, null")
        << u("Zh?b v") << QString();
    QTest::newRow("no name on a radio when there is nothing to name it by")
        << exchange::Format::Chirp << u("null, ' ', null, null") << QString() << QString();
    QTest::newRow("the characters XML cannot hold, as blanks")
        << exchange::Format::Sdrsharp
        << u("'A' || char(65534) || 'B' || char(65535) || 'C', null, null, 'x' || char(65535) || 'y'")
        << u("A B C") << u("x y");
    QTest::newRow("bytes that are not UTF-8")
        << exchange::Format::Sdrsharp << u("cast(x'41ff42' as text), null, null, cast(x'c3' as text)")
        << u("A\uFFFDB") << u("\uFFFD");
}

// Receivers' names are made from the bytes the engine gives; the duplicate check makes the same names
// from the record it read: what the file says is what the check expects, so adding it back adds nothing.
void TestExchange::namesFromTheStoredBytes()
{
    QFETCH(exchange::Format, format);
    QFETCH(QString, values);
    QFETCH(QString, name);
    QFETCH(QString, service);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr, call, qth, sl) values (7100000, %1)").arg(values));
    const QString out = log.dir() + u("/out.list");
    QCOMPARE(exchange::exportList(log.connection(), {}, format, out).records, 1);
    const std::vector<exchange::Record> back = exchange::readRecords(format, readFile(out), u("out.list"));
    QCOMPARE(back.size(), size_t(1));
    QCOMPARE(back[0].pr, name);
    if (format == exchange::Format::Sdrsharp || format == exchange::Format::Gqrx)
        QCOMPARE(back[0].sl, service);
    if (format == exchange::Format::Gqrx) // Gqrx's own columns: the name padded to 24 characters of Qt's
        QVERIFY(QString::fromUtf8(readFile(out))
                    .contains(name + QString(24 - name.size(), QLatin1Char(' ')) + u("; ")));
    QCOMPARE(exchange::addRecords(log.connection(), out, format).added, 0);
}

void TestExchange::uniqueNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("given");
    QTest::newRow("distinct") << QStringList{u("a"), u("b")} << QStringList{u("a"), u("b")};
    QTest::newRow("repeated") << QStringList{u("a"), u("a"), u("a")}
                              << QStringList{u("a"), u("a (2)"), u("a (3)")};
    QTest::newRow("a name that looks numbered, first")
        << QStringList{u("a (2)"), u("a"), u("a"), u("a")}
        << QStringList{u("a (2)"), u("a"), u("a (3)"), u("a (4)")};
    QTest::newRow("a name that looks numbered, after")
        << QStringList{u("a"), u("a"), u("a (2)")} << QStringList{u("a"), u("a (2)"), u("a (2) (2)")};
    QTest::newRow("numbers not written as numbered")
        << QStringList{u("a"), u("a (02)"), u("a (1)"), u("a"), u("a (02)"), u("a (1)")}
        << QStringList{u("a"), u("a (02)"), u("a (1)"), u("a (2)"), u("a (02) (2)"), u("a (1) (2)")};
    // Enough names for the table to grow many times, against the rule as it reads: the lowest number from
    // 2 on that no name given before has.
    QStringList many, expected;
    QSet<QString> taken;
    for (int i = 0; i < 40000; ++i) {
        const int k = int((quint64(i) * 7919) % 15000);
        many << (k % 10 == 0 ? QStringLiteral("к%1 (%2)").arg(k / 10).arg(k % 7 + 2)
                             : QStringLiteral("к%1").arg(k));
        QString name = many.back();
        for (int n = 2; taken.contains(name); ++n)
            name = many.back() + QStringLiteral(" (%1)").arg(n);
        taken.insert(name);
        expected << name;
    }
    QTest::newRow("many names") << many << expected;
}

void TestExchange::uniqueNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, given);
    exchange::UniqueNames unique;
    QStringList got;
    for (const QString& name : names)
        got << unique.take(name);
    QCOMPARE(got, given);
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
    QTest::newRow("sdrpp, its export file")
        << exchange::Format::Sdrpp
        << QByteArray("{\"bookmarks\":{\"Аэропорт, ATIS\":{\"bandwidth\":10000.0,\"frequency\":127200000.0,"
                      "\"mode\":2},\"Маяк\":{\"bandwidth\":500,\"frequency\":4996000,\"mode\":99}}}")
        << u("4996000,,,,,Маяк,;127200000,,AM,,,Аэропорт, ATIS,");
    QTest::newRow("sdrpp, its settings, both layouts of a list")
        << exchange::Format::Sdrpp
        << QByteArray(
               "{\"lists\":{\"Авиация\":{\"showOnWaterfall\":true,\"bookmarks\":{\"Пулково\":"
               "{\"frequency\":118100000,\"bandwidth\":10000,\"mode\":2}}},\"Старый\":{\"showOnWaterfall\":"
               "false,\"R0\":{\"frequency\":145600000,\"bandwidth\":12500,\"mode\":0}}},"
               "\"selectedList\":\"Авиация\",\"bookmarkDisplayMode\":1}")
        << u("118100000,,AM,,Авиация,Пулково,;145600000,,NFM,,Старый,R0,");
    QTest::newRow("sdrsharp, with a BOM, an older detector name and elements of another version")
        << exchange::Format::Sdrsharp
        << QByteArray(
               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
               "<ArrayOfMemoryEntry xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
               "  <MemoryEntry><IsFavourite>false</IsFavourite><Name>Маяк &quot;RWM&quot;</Name>"
               "<GroupName>Точное время</GroupName><Frequency>4996000</Frequency><DetectorType>AM"
               "</DetectorType><Shift>0</Shift><FilterBandwidth>6000</FilterBandwidth></MemoryEntry>\r\n"
               "  <MemoryEntry><IsFavourite>true</IsFavourite><Name>Морзе</Name><GroupName></GroupName>"
               "<Frequency>7030000</Frequency><DetectorType>CWU</DetectorType><Shift>0</Shift>"
               "<FilterBandwidth>500</FilterBandwidth><CenterFrequency>7000000</CenterFrequency>"
               "<IsScanned>false</IsScanned></MemoryEntry>\r\n</ArrayOfMemoryEntry>\r\n")
        << u("4996000,,AM,,Точное время,Маяк \"RWM\",;7030000,,CW,,,Морзе,");
    const QByteArray gqrx =
        "# Tag name          ;  color\n"
        "Авиация             ; #ff0000\n"
        "Untagged            ; #c0c0c0\n"
        "\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
        "   127200000; ATIS                     ; AM                  ;      10000; Авиация\n"
        "     7030000; Морзе                    ; cw-l                ;        500; Untagged\n"
        "   145500000; Вызывной                 ; Narrow FM           ;      12500; Авиация,ЧМ\n";
    QTest::newRow("gqrx, LF") << exchange::Format::Gqrx << gqrx
                              << u("7030000,,CW,,,Морзе,;127200000,,AM,,Авиация,ATIS,;"
                                   "145500000,,NFM,,Авиация, ЧМ,Вызывной,");
    QTest::newRow("gqrx, CRLF") << exchange::Format::Gqrx << QByteArray(gqrx).replace("\n", "\r\n")
                                << u("7030000,,CW,,,Морзе,;127200000,,AM,,Авиация,ATIS,;"
                                     "145500000,,NFM,,Авиация, ЧМ,Вызывной,");
    QTest::newRow("chirp, a BOM, a comment, an empty memory, both shifts and a split")
        << exchange::Format::Chirp
        << QByteArray(
               "\xEF\xBB\xBFLocation,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,"
               "DtcsPolarity,RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,"
               "DVCODE\r\n"
               "# exported by hand\r\n"
               "0,,0.000000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,,,,,,\r\n"
               "1,R0 Msk,145.600000,-,0.600000,Tone,88.5,88.5,023,NN,023,Tone->Tone,FM,12.50,,50W,"
               "\"ретранслятор, Москва\",,,,\r\n"
               "2,UP,433.500000,+,1.600000,,88.5,88.5,023,NN,023,Tone->Tone,NFM,12.50,,,,,,,\r\n"
               "3,SAT,145.990000,split,435.250000,,88.5,88.5,023,NN,023,Tone->Tone,DV,5.00,,,,,,,\r\n")
        << u("145600000,145000000,FM,,,R0 Msk,ретранслятор, Москва;145990000,435250000,D-STAR,,,SAT,;"
             "433500000,435100000,NFM,,,UP,");
    QTest::newRow("eibi, Latin-1")
        << exchange::Format::Eibi
        << QByteArray("kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
                      "Start:60;Stop:60;\r\n"
                      "4996;0000-2400;;RUS;RWM Moscow;-TS;RUS;m;1;;\r\n"
                      "7850.25;1600-1700;Mo-Fr;B;R\xE1"
                      "dio Nacional, \"AM\";P;SAm;/USA;1;0107;3108[0127]\r\n")
        << u("4996000,,,RUS, m,радиовещание,RWM Moscow,время 0000-2400 UTC; ежедневно; язык -TS; зона RUS;"
             "7850250,,,B, /USA,радиовещание,Rádio Nacional, \"AM\",время 1600-1700 UTC; дни Mo-Fr; язык P; "
             "зона SAm");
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

void TestExchange::readsPeersFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("locale");
    for (const char* locale : kLocales) {
        for (const auto& [name, format] : kPeerFiles)
            QTest::addRow("%s, %s", name, locale) << peerFile(name) << format << QByteArray(locale);
    }
}

// Each real file of a peer's users, added to an empty log, gives every entry the peer's own rules find
// in it, with its frequency and name (duplicates kept: the file is the measure here), in both locales.
void TestExchange::readsPeersFiles()
{
    QFETCH(QString, file);
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, locale);
    const testutil::ProgramLocale programLocale(locale.constData());
    QVERIFY(programLocale.ok());
    const QByteArray bytes = readFile(file);
    QVERIFY2(!bytes.isEmpty(), qPrintable(file));
    const peerrules::Checked expected = checkFile(format, bytes);
    QVERIFY(expected.entries.size() > 3);
    datatest::TempLog log;
    exchange::AddOptions all;
    all.withDuplicates = true;
    const exchange::AddSummary s = exchange::addRecords(log.connection(), file, format, all);
    QCOMPARE(s.read, qint64(expected.entries.size()));
    QCOMPARE(s.added, s.read);
    QCOMPARE(frequencyAndOwner(log.connection()), expected.keys());
}

void TestExchange::formatFromTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<exchange::Format>("format");
    for (const auto& [name, format] : kPeerFiles)
        QTest::newRow(name) << readFile(peerFile(name)) << format;
    using F = exchange::Format;
    QTest::newRow("our table with a BOM") << QByteArray("\xEF\xBB\xBF"
                                                        "freq_rx,freq_tx,data\r\n1,2,\r\n")
                                          << F::Csv;
    QTest::newRow("a table that only names a frequency")
        << QByteArray("Frequency,Name\r\n145500000,x\r\n") << F::Csv;
    QTest::newRow("empty") << QByteArray() << F::Csv;
    QTest::newRow("CHIRP after its comments")
        << QByteArray("# from a radio\r\nLocation,Name,Frequency,Duplex\r\n") << F::Chirp;
    QTest::newRow("Gqrx without tags")
        << QByteArray("# Tag name ; color\n\n# Frequency ; Name ; Modulation ; Bandwidth; Tags\n") << F::Gqrx;
    QTest::newRow("EiBi re-saved with a BOM")
        << QByteArray("\xEF\xBB\xBFkHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;\r\n") << F::Eibi;
    QTest::newRow("SDR++ export, indented") << QByteArray("  \n{\"bookmarks\": {}}") << F::Sdrpp;
    QTest::newRow("a ZIP") << QByteArray("PK\x03\x04\x14\0\0\0") << F::Xlsx;
}

// The add reads the format a file holds, not the one its name suggests: Gqrx, CHIRP and EiBi files are
// .csv all three.
void TestExchange::formatFromTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(exchange::Format, format);
    QCOMPARE(exchange::formatOfContent(content), format);
    QTemporaryDir dir;
    const QString file = dir.filePath(u("list.csv"));
    writeFile(file, content);
    QCOMPARE(exchange::formatOfFile(file), format);
}

void TestExchange::peersFilesGoBackOut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("locale");
    for (const char* locale : kLocales) {
        for (const auto& [name, format] : kPeerFiles) {
            if (format != exchange::Format::Eibi) // read only
                QTest::addRow("%s, %s", name, locale) << peerFile(name) << format << QByteArray(locale);
        }
    }
}

// A peer's real list, added to a log and exported again to the same program, passes that program's rules
// and gives back every entry with its frequency and name; Gqrx's bookmarks keep each of their tags.
void TestExchange::peersFilesGoBackOut()
{
    QFETCH(QString, file);
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, locale);
    const testutil::ProgramLocale programLocale(locale.constData());
    QVERIFY(programLocale.ok());
    const peerrules::Checked original = checkFile(format, readFile(file));
    datatest::TempLog log;
    exchange::AddOptions all;
    all.withDuplicates = true;
    exchange::addRecords(log.connection(), file, format, all);
    const QString out = log.dir() + u("/out.list");
    const exchange::WriteReport report = exchange::exportList(log.connection(), {}, format, out);
    const peerrules::Checked exported = checkFile(format, readFile(out), report.records, &original);
    QVERIFY2(exported.faults.isEmpty(), qPrintable(exported.faults.join(QLatin1Char('\n'))));
    QCOMPARE(report.records, qint64(original.entries.size()));
    QCOMPARE(exported.keys(), original.keys());
    if (format != exchange::Format::Gqrx)
        return;
    const auto tagsOf = [](const peerrules::Checked& c) {
        QStringList lines;
        for (const peerrules::Entry& e : c.entries) {
            QStringList tags = e.tags;
            tags.removeAll(u("Untagged"));
            tags.sort();
            lines << QStringLiteral("%1|%2|%3").arg(e.hertz).arg(e.name, tags.join(QLatin1Char(',')));
        }
        lines.sort();
        return lines;
    };
    QCOMPARE(tagsOf(exported), tagsOf(original));
}

void TestExchange::peersFieldsComeBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<exchange::Format>("format");
    for (const auto& [name, format] : kPeerFiles) {
        if (format != exchange::Format::Eibi) // read only
            QTest::newRow(name) << peerFile(name) << format;
    }
}

// A peer's real list added to a log and exported again to the same program gives back every field its
// user wrote, as that program reads it: a table of the files by each field the file has (CHIRP's memory
// number aside, which an export gives anew in the list's order).
void TestExchange::peersFieldsComeBack()
{
    QFETCH(QString, file);
    QFETCH(exchange::Format, format);
    const peerrules::Checked original = checkFile(format, readFile(file));
    datatest::TempLog log;
    exchange::AddOptions all;
    all.withDuplicates = true;
    exchange::addRecords(log.connection(), file, format, all);
    const QString out = log.dir() + u("/out.list");
    const exchange::WriteReport report = exchange::exportList(log.connection(), {}, format, out);
    const peerrules::Checked exported = checkFile(format, readFile(out), report.records, &original);
    QVERIFY2(exported.faults.isEmpty(), qPrintable(exported.faults.join(QLatin1Char('\n'))));
    // Entries paired by frequency and name, in the order of each file.
    std::multimap<QString, const peerrules::Entry*> back;
    for (const peerrules::Entry& e : exported.entries)
        back.emplace(QStringLiteral("%1|%2").arg(e.hertz).arg(e.fields.value(u("name"), e.name)), &e);
    QStringList lost;
    QSet<QString> compared;
    for (const peerrules::Entry& e : original.entries) {
        const QString key = QStringLiteral("%1|%2").arg(e.hertz).arg(e.fields.value(u("name"), e.name));
        const auto found = back.find(key);
        if (found == back.end()) {
            lost << key + u(": no such entry");
            continue;
        }
        const peerrules::Entry& again = *found->second;
        back.erase(found);
        for (auto f = e.fields.begin(); f != e.fields.end(); ++f) {
            compared.insert(f.key());
            if (again.fields.value(f.key()) != f.value())
                lost << QStringLiteral("%1: %2 «%3» came back «%4»")
                            .arg(key, f.key(), f.value(), again.fields.value(f.key()));
        }
    }
    QStringList fields = compared.values();
    fields.sort();
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 entries, fields %3:\n%4")
                                            .arg(lost.size())
                                            .arg(original.entries.size())
                                            .arg(fields.join(u(", ")), lost.mid(0, 12).join(u("\n")))));
    QVERIFY(compared.size() >= 5);
}

void TestExchange::exportsFollowPeersRules_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("outOfRange");
    for (const char* locale : kLocales) {
        QTest::addRow("chirp, %s", locale) << exchange::Format::Chirp << QByteArray(locale) << qint64(4);
        QTest::addRow("gqrx, %s", locale) << exchange::Format::Gqrx << QByteArray(locale) << qint64(3);
        QTest::addRow("sdrpp, %s", locale) << exchange::Format::Sdrpp << QByteArray(locale) << qint64(3);
        QTest::addRow("sdrsharp, %s", locale)
            << exchange::Format::Sdrsharp << QByteArray(locale) << qint64(3);
    }
}

// A log of what the peers trip on: Cyrillic names, fractions of a hertz, shifts up, down, to nowhere and
// beyond the radio, frequencies below 1 Hz, negative, beyond CHIRP's 10 GHz and no frequency at all,
// several tags, a name longer than a radio takes, one name twice. Each export passes its peer's rules in
// every locale, and what it leaves out is counted.
void TestExchange::exportsFollowPeersRules()
{
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, locale);
    QFETCH(qint64, outOfRange);
    const testutil::ProgramLocale programLocale(locale.constData());
    QVERIFY(programLocale.ok());
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, freq_tx, pr, call, mode, sl) values "
                  "(66666.67, null, 'ВНИИФТРИ', 'РБУ', 'CW', 'служба времени'), "
                  "(145600000, 145000000, 'Щёлково «Эфир»', null, 'FM', '2m, репитеры'), "
                  "(433500000, 435100000, 'Тверь', null, 'NFM', '70cm, DMR'), "
                  "(145990000, 12000000000, 'Спутник', null, 'FM', null), "
                  "(145990000, -1, 'Спутник', null, 'FM', null), "
                  "(7050000.4, null, null, null, 'LSB', ''), "
                  "(12000000000, null, 'СВЧ', null, null, null), "
                  "(0.2, null, 'ниже 1 Гц', null, null, null), "
                  "(0, null, 'ноль', null, null, null), "
                  "(-5, null, 'отрицательная', null, null, null), "
                  "(null, null, 'без частоты', null, null, null), "
                  "(1000000, null, replace(hex(zeroblob(600)), '0', 'Ж'), null, 'AM', 'a;b, c')"));
    const QString out = log.dir() + u("/out.list");
    const exchange::WriteReport report = exchange::exportList(log.connection(), {}, format, out);
    QCOMPARE(report.withoutFrequency, 1);
    QCOMPARE(report.outOfRange, outOfRange);
    QCOMPARE(report.records, 12 - 1 - outOfRange);
    const QByteArray bytes = readFile(out);
    const peerrules::Checked checked = checkFile(format, bytes, report.records);
    QVERIFY2(checked.faults.isEmpty(), qPrintable(checked.faults.join(QLatin1Char('\n'))));
    QCOMPARE(qint64(checked.entries.size()), report.records);
    if (format == exchange::Format::Chirp) {
        QVERIFY2(bytes.contains("\r\n1,VNIIFTRI RBU,0.066667,off,0.000000,"), bytes.constData());
        QVERIFY2(bytes.contains(",\"Shchelkovo \"\"Efir\"\"\",145.600000,-,0.600000,"), bytes.constData());
        QVERIFY2(bytes.contains(",Tver,433.500000,+,1.600000,"), bytes.constData());
        QVERIFY2(bytes.contains(",Sputnik,145.990000,off,0.000000,"), bytes.constData());
        QCOMPARE(bytes.count(",Sputnik,145.990000,off,"), 2);
        // A memory without a name is a radio's own: no name is made from the frequency.
        QVERIFY2(bytes.contains(",,7.050000,off,"), bytes.constData());
    }
    if (format == exchange::Format::Gqrx) {
        QVERIFY2(bytes.contains("; 2m,репитеры\n"), bytes.constData());
        QVERIFY2(bytes.contains("; 70cm,DMR\n"), bytes.constData());
        QVERIFY2(bytes.contains("; a/b,c\n"), bytes.constData());
    }
}

void TestExchange::latinLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("latin");
    // ICAO Doc 9303's table, letter by letter, and its capitals.
    QTest::newRow("the alphabet") << u("абвгдеёжзийклмнопрстуфхцчшщъыьэюя")
                                  << u("abvgdeezhziiklmnoprstufkhtschshshchieyeiuia");
    QTest::newRow("capitals") << u("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")
                              << u("ABVGDEEZHZIIKLMNOPRSTUFKHTSCHSHSHCHIEYEIUIA");
    QTest::newRow("a capital before small letters")
        << u("Щукино, Юрьев, Ясенево, Жуковский") << u("Shchukino, Iurev, Iasenevo, Zhukovskii");
    QTest::newRow("a word in capitals") << u("ЩУКИНО ЮГ") << u("SHCHUKINO IUG");
    QTest::newRow("a capital alone") << u("Ж") << u("Zh");
    QTest::newRow("accents and ASCII look-alikes")
        << u("Fünfkirchen «Маяк» — 4,996 МГц, № 5") << u("Funfkirchen \"Maiak\" - 4,996 MGts, No 5");
    QTest::newRow("nothing like it in ASCII") << u("a\u2603b\U0001F4FBc") << u("a?b?c");
}

// Names for radios that show only Latin letters: printable ASCII, by a standard transliteration.
void TestExchange::latinLetters()
{
    QFETCH(QString, text);
    QFETCH(QString, latin);
    bool changed = false;
    QCOMPARE(exchange::asciiLatin(text, &changed), latin);
    QVERIFY(changed);
    changed = false;
    QCOMPARE(exchange::asciiLatin(u("R0 Msk, \"145.600\" ~"), &changed), u("R0 Msk, \"145.600\" ~"));
    QVERIFY(!changed);
}

// The service «70cm, DMR» is Gqrx's two tags 70cm and DMR, each listed once with its colour, and comes
// back as it was.
void TestExchange::gqrxTagsRoundTrip()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr, sl) values (439000000, 'R70', '70cm, DMR'), "
                  "(438000000, 'R71', 'DMR'), (145500000, 'R2', null)"));
    const QString out = log.dir() + u("/bookmarks.csv");
    exchange::exportList(log.connection(), {}, exchange::Format::Gqrx, out);
    const QByteArray bytes = readFile(out);
    const peerrules::Checked checked = peerrules::checkGqrx(bytes);
    QVERIFY2(checked.faults.isEmpty(), qPrintable(checked.faults.join(QLatin1Char('\n'))));
    QCOMPARE(bytes.count("\n70cm "), 1);
    QCOMPARE(bytes.count("\nDMR "), 1);
    QVERIFY2(bytes.contains("; 70cm,DMR\n"), bytes.constData());
    OtherLog other(log.dir() + u("/other.mdb"));
    exchange::addRecords(other.connection(), out, exchange::Format::Gqrx);
    QCOMPARE(other.rows(u("select freq_rx, pr, sl from log order by freq_rx")),
             u("145500000,R2,;438000000,R71,DMR;439000000,R70,70cm, DMR"));
}

void TestExchange::gqrxTagSection_data()
{
    QTest::addColumn<QString>("records"); // SQL values of freq_rx, sl
    QTest::addColumn<QString>("filter");  // its condition; empty: the whole log
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("in the order the list first shows them, not the order they were added")
        << u("(3000000, 'c, a'), (1000000, 'b'), (2000000, 'a, b'), (1000000, 'd')") << QString()
        << QStringList{u("b"), u("d"), u("a"), u("c")};
    QTest::newRow("tags of one frequency in the order of their records")
        << u("(1000000, 'y'), (1000000, 'x')") << QString() << QStringList{u("y"), u("x")};
    QTest::newRow("letter case makes another tag")
        << u("(1000000, 'ISM'), (2000000, 'ism'), (3000000, 'Авиация'), (4000000, 'авиация')") << QString()
        << QStringList{u("ISM"), u("ism"), u("Авиация"), u("авиация")};
    QTest::newRow("only the tags of the bookmarks written")
        << u("(null, 'без частоты'), (0.2, 'ниже 1 Гц'), (1000000, 'a'), (2000000, 'b')")
        << u("freq_rx < 1500000") << QStringList{u("a")};
    QTest::newRow("a tag that reads like a placeholder stays as it is")
        << u("(1000000, '%1'), (2000000, '%2 %1')") << QString() << QStringList{u("%1"), u("%2 %1")};
}

// Gqrx's tags stand before its bookmarks, each once with its colour: the tags of the bookmarks the file
// holds, in the order the list first shows them.
void TestExchange::gqrxTagSection()
{
    QFETCH(QString, records);
    QFETCH(QString, filter);
    QFETCH(QStringList, tags);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, sl) values ") + records);
    if (!filter.isEmpty())
        log.execute(u("insert into usl (npp, name, usl) values (1, 'Выборка', '%1')").arg(filter));
    const QString out = log.dir() + u("/bookmarks.csv");
    exchange::exportList(log.connection(), filter.isEmpty() ? QString() : u("Выборка"),
                         exchange::Format::Gqrx, out);
    const QStringList lines = QString::fromUtf8(readFile(out)).split(QLatin1Char('\n'));
    static const char* const kColours[] = {"#ff0000", "#00a000", "#0000ff", "#c08000"};
    QStringList expected{u("# Tag name          ;  color")};
    for (qsizetype n = 0; n < tags.size(); ++n)
        expected << tags[n].leftJustified(20) + u("; ") + QString::fromLatin1(kColours[n]);
    expected << QString();
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QVERIFY2(lines.value(expected.size()).startsWith(u("# Frequency ;")), qPrintable(lines.join(u("|"))));
    QVERIFY(peerrules::checkGqrx(readFile(out)).faults.isEmpty());
}

namespace {

const char* const kChirpHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";

// The field `column` of each memory of a CHIRP file, by the peer's own reading of it.
QStringList chirpColumn(const QByteArray& bytes, const char* column)
{
    bool crlf = true;
    QStringList faults;
    const auto rows = peerrules::csvRows(QString::fromUtf8(bytes), &crlf, faults);
    const qsizetype at = rows.front().second.indexOf(QString::fromLatin1(column));
    QStringList values;
    for (size_t i = 1; i < rows.size(); ++i)
        values << rows[i].second.value(at);
    return values;
}

} // namespace

// Only a transmit frequency equal to the receive one is simplex: a record without one goes to a radio as
// receive only (Duplex off), and comes back so; CHIRP's simplex comes back with the receive frequency.
void TestExchange::chirpTransmit_data()
{
    QTest::addColumn<QString>("freqTx"); // SQL
    QTest::addColumn<QString>("duplex");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("back"); // freq_tx read back
    QTest::newRow("none: receive only") << u("null") << u("off") << u("0.000000") << QString();
    QTest::newRow("the receive one: simplex")
        << u("162550000") << QString() << u("0.000000") << u("162550000");
    QTest::newRow("above") << u("163150000") << u("+") << u("0.600000") << u("163150000");
    QTest::newRow("below") << u("161950000") << u("-") << u("0.600000") << u("161950000");
    QTest::newRow("beyond the radio: receive only")
        << u("20000000000") << u("off") << u("0.000000") << QString();
}

void TestExchange::chirpTransmit()
{
    QFETCH(QString, freqTx);
    QFETCH(QString, duplex);
    QFETCH(QString, offset);
    QFETCH(QString, back);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, freq_tx, pr, mode) values (162550000, %1, 'NOAA WX1', 'FM')")
                    .arg(freqTx));
    const QString out = log.dir() + u("/out.csv");
    QCOMPARE(exchange::exportList(log.connection(), {}, exchange::Format::Chirp, out).records, 1);
    const QByteArray bytes = readFile(out);
    QCOMPARE(chirpColumn(bytes, "Duplex"), QStringList{duplex});
    QCOMPARE(chirpColumn(bytes, "Offset"), QStringList{offset});
    OtherLog other(log.dir() + u("/other.mdb"));
    QCOMPARE(exchange::addRecords(other.connection(), out, exchange::Format::Chirp).added, 1);
    QCOMPARE(other.rows(u("select freq_rx, freq_tx from log")), u("162550000,") + back);
    // And added back to its own log, the same record.
    QCOMPARE(exchange::addRecords(log.connection(), out, exchange::Format::Chirp).added, 0);
}

// Every mode of CHIRP's list comes back as it went (NAM, the log's AM, as the file had it); the log's FSK
// and C4FM go as CHIRP's FSK and DN.
void TestExchange::chirpModes_data()
{
    QTest::addColumn<QString>("chirp");
    QTest::addColumn<QString>("logMode");
    const char* const same[] = {"WFM", "FM",  "NFM",  "AM",  "USB",   "LSB", "CW",   "RTTY", "DIG",
                                "PKT", "NCW", "NCWR", "CWR", "RTTYR", "FSK", "FSKR", "DMR",  "NXDN"};
    for (const char* m : same)
        QTest::newRow(m) << QString::fromLatin1(m) << QString::fromLatin1(m);
    QTest::newRow("NAM") << u("NAM") << u("AM");
    QTest::newRow("DV") << u("DV") << u("D-STAR");
    QTest::newRow("P25") << u("P25") << u("APCO-25");
    QTest::newRow("DN") << u("DN") << u("C4FM");
}

void TestExchange::chirpModes()
{
    QFETCH(QString, chirp);
    QFETCH(QString, logMode);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, QByteArray(kChirpHeader) + "1,X,145.500000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone," +
                      chirp.toLatin1() + ",5.00,,50W,,,,,\r\n");
    QCOMPARE(exchange::addRecords(log.connection(), in, exchange::Format::Chirp).added, 1);
    QCOMPARE(log.rows(u("select mode from log")), logMode);
    const QString out = log.dir() + u("/out.csv");
    exchange::exportList(log.connection(), {}, exchange::Format::Chirp, out);
    QCOMPARE(chirpColumn(readFile(out), "Mode"), QStringList{chirp});
    // A record of the log's own goes by the log's name.
    log.execute(u("delete from log"));
    log.execute(u("insert into log (freq_rx, mode) values (145500000, '%1')").arg(logMode));
    const QString own = log.dir() + u("/own.csv");
    exchange::exportList(log.connection(), {}, exchange::Format::Chirp, own);
    QCOMPARE(chirpColumn(readFile(own), "Mode"), QStringList{chirp == u("NAM") ? u("AM") : chirp});
}

// As CHIRP reads them: a row with a field more than the header or its trailing empty fields left off (as
// spreadsheets save it), and RT Systems' table by the columns of its own header.
void TestExchange::chirpRowsAsCsvSavesThem_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("records"); // freq_rx, freq_tx, mode, pr, comment
    QTest::newRow("a field more")
        << QByteArray(kChirpHeader) +
               "1,A,145.500000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,x,,,,,extra\r\n"
               "2,B,145.600000,-,0.600000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,50W,,,,,\r\n"
        << u("145500000,145500000,FM,A,x;145600000,145000000,FM,B,");
    QTest::newRow("trailing fields left off")
        << QByteArray(kChirpHeader) + "1,A,145.500000,off,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,NFM\r\n"
                                      "2,B,146.520000\r\n"
        << u("145500000,,NFM,A,;146520000,146520000,,B,");
    QTest::newRow("RT Systems")
        << QByteArray("Channel Number,Receive Frequency,Transmit Frequency,Offset Frequency,Offset Direction,"
                      "Operating Mode,Name,Tone Mode,CTCSS,Rx CTCSS,DCS,DCS Polarity,Skip,Step,Comment\r\n"
                      "1,146.52000,146.52000,,Simplex,FM,CALL,None,88.5 Hz,88.5 Hz,023,Both N,,5 kHz,\r\n"
                      "2,147.33000,147.93000,600 kHz,Plus,FM,W1AW,Tone,100.0 Hz,100.0 Hz,023,Both N,,5 kHz,"
                      "repeater\r\n"
                      "3,162.55000,,,,NFM,WX1,None,88.5 Hz,88.5 Hz,023,Both N,,5 kHz,\r\n")
        << u("146520000,146520000,FM,CALL,;147330000,147930000,FM,W1AW,repeater;162550000,162550000,NFM,"
             "WX1,");
}

void TestExchange::chirpRowsAsCsvSavesThem()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, records);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, file);
    exchange::addRecords(log.connection(), in, exchange::Format::Chirp);
    QCOMPARE(log.rows(u("select freq_rx, freq_tx, mode, pr, comment from log order by freq_rx")), records);
}

// CHIRP's range ends below 10 GHz: exactly 10 GHz makes no memory and is counted.
void TestExchange::chirpRange()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr) values (10000000000, 'A'), (9999999999, 'B'), (1, 'C')"));
    const QString out = log.dir() + u("/out.csv");
    const exchange::WriteReport report =
        exchange::exportList(log.connection(), {}, exchange::Format::Chirp, out);
    QCOMPARE(report.outOfRange, 1);
    QCOMPARE(chirpColumn(readFile(out), "Frequency"), (QStringList{u("0.000001"), u("9999.999999")}));
    QVERIFY(peerrules::checkChirp(readFile(out)).faults.isEmpty());
}

// Old logs hold empty texts beside missing ones; the tables write both as nothing, and our own export
// added back adds nothing whichever the log holds.
void TestExchange::emptyTextsAddedBackAddNothing_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::newRow("csv") << exchange::Format::Csv;
    QTest::newRow("xlsx") << exchange::Format::Xlsx;
}

void TestExchange::emptyTextsAddedBackAddNothing()
{
    QFETCH(exchange::Format, format);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, qth, pr, mode, comment) values (4996000, '', '', 'AM', ''), "
                  "(4996000, 'Москва', '', '', null), (null, '', 'РВМ', null, '')"));
    const QString out = log.dir() + u("/out.list");
    QCOMPARE(exchange::exportList(log.connection(), {}, format, out).records, 3);
    const exchange::AddSummary s = exchange::addRecords(log.connection(), out, format);
    QCOMPARE(s.read, 3);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, 3);
}

// A record of the log whose frequency no radio has goes to our tables without it, said in the summary; the
// file stays one an add takes, and added back it adds nothing.
void TestExchange::frequencyNoRadioHas_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::newRow("csv") << exchange::Format::Csv;
    QTest::newRow("xlsx") << exchange::Format::Xlsx;
}

void TestExchange::frequencyNoRadioHas()
{
    QFETCH(exchange::Format, format);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, freq_tx, pr) values (-1000, null, 'A'), (4996000, 5e12, 'B'), "
                  "(7000000, 7000000, 'C')"));
    const QString out = log.dir() + u("/out.list");
    const exchange::WriteReport report = exchange::exportList(log.connection(), {}, format, out);
    QCOMPARE(report.records, 3);
    QCOMPARE(report.notRadio, 2);
    QVERIFY(
        exchange::exportSummaryText(u("out.list"), format, report)
            .endsWith(u(" Записей с частотой вне диапазона радиочастот (от 0 до 3000 ГГц) записано без этой "
                        "частоты: 2.")));
    exchange::AddSummary s = exchange::addRecords(log.connection(), out, format);
    QCOMPARE(s.read, 3);
    QCOMPARE(s.added, 0);
    OtherLog other(log.dir() + u("/other.mdb"));
    s = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(s.added, 3);
    QCOMPARE(other.rows(u("select freq_rx, freq_tx, pr from log order by pr")),
             u(",,A;4996000,,B;7000000,7000000,C"));
}

// What a peer's file says that the log has no column for is kept beside the record, by the peer's own
// names, in a table a file of an earlier release does not have until then; the log's tables are as before.
void TestExchange::keptFields_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kept"); // format, name, value of each record's fields, by record and name
    QTest::newRow("chirp")
        << exchange::Format::Chirp
        << QByteArray(kChirpHeader) +
               "1,R0,145.600000,-,0.600000,Tone,88.5,88.5,023,NN,023,Tone->Tone,FM,12.50,S,5.0W,,,,,\r\n"
               "2,R1,145.650000,-,0.600000,DTCS,67.0,88.5,754,RN,023,Tone->Tone,FM,12.50,,50W,,,,,\r\n"
        << u("chirp,CrossMode,Tone->Tone;chirp,DtcsCode,023;chirp,DtcsPolarity,NN;chirp,Mode,FM;chirp,Power,"
             "5.0W;"
             "chirp,RxDtcsCode,023;chirp,Skip,S;chirp,TStep,12.50;chirp,Tone,Tone;chirp,cToneFreq,88.5;"
             "chirp,rToneFreq,88.5;"
             "chirp,CrossMode,Tone->Tone;chirp,DtcsCode,754;chirp,DtcsPolarity,RN;chirp,Mode,FM;chirp,Power,"
             "50W;"
             "chirp,RxDtcsCode,023;chirp,TStep,12.50;chirp,Tone,DTCS;chirp,cToneFreq,88.5;"
             "chirp,rToneFreq,67.0");
    QTest::newRow("sdrsharp")
        << exchange::Format::Sdrsharp
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfMemoryEntry>\n"
                      "<MemoryEntry><IsFavourite>true</IsFavourite><Name>NOAA 19</Name><GroupName>Sat"
                      "</GroupName><Frequency>137100000</Frequency><DetectorType>WFM</DetectorType><Shift>"
                      "-125000000</Shift><FilterBandwidth>40000</FilterBandwidth></MemoryEntry>\n"
                      "</ArrayOfMemoryEntry>\n")
        << u("sdrsharp,DetectorType,WFM;sdrsharp,FilterBandwidth,40000;sdrsharp,IsFavourite,true;"
             "sdrsharp,Shift,-125000000");
    QTest::newRow("gqrx")
        << exchange::Format::Gqrx
        << QByteArray("# Tag name ; color\nAir ; #ff0000\nWX ; #00ff00\n\n"
                      "# Frequency ; Name ; Modulation ; Bandwidth; Tags\n"
                      "  127200000; ATIS ; AM ; 8000; Air,WX\n  168537500;  ; Narrow FM ; 12500; Untagged\n")
        << u("gqrx,Bandwidth,8000;gqrx,Colour Air,#ff0000;gqrx,Colour WX,#00ff00;gqrx,Modulation,AM;"
             "gqrx,Bandwidth,12500;gqrx,Modulation,Narrow FM;gqrx,Name,");
    QTest::newRow("sdrpp")
        << exchange::Format::Sdrpp
        << QByteArray("{\"lists\":{\"Air\":{\"showOnWaterfall\":false,\"bookmarks\":{\"ATIS\":{\"bandwidth\":"
                      "150000.0,\"frequency\":127200000.0,\"mode\":2}}}}}")
        << u("sdrpp,bandwidth,150000;sdrpp,list,Air;sdrpp,mode,2;sdrpp,showOnWaterfall,false");
}

void TestExchange::keptFields()
{
    QFETCH(exchange::Format, format);
    QFETCH(QByteArray, file);
    QFETCH(QString, kept);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.list");
    writeFile(in, file);
    const QStringList sound = data::checkLog(log.path());
    exchange::AddOptions dry;
    dry.dryRun = true;
    exchange::addRecords(log.connection(), in, format, dry);
    QCOMPARE(log.rows(u("select count(*) from sqlite_schema where name = 'peer_fields'")), u("0"));
    exchange::addRecords(log.connection(), in, format);
    QCOMPARE(log.rows(u("select format, name, value from peer_fields order by k, name")), kept);
    QCOMPARE(data::checkLog(log.path()), sound);
    // Written back with them, and that file added back is the same records.
    const QString out = log.dir() + u("/out.list");
    const qint64 records = exchange::exportList(log.connection(), {}, format, out).records;
    const exchange::AddSummary again = exchange::addRecords(log.connection(), out, format);
    QCOMPARE(again.read, records);
    QCOMPARE(again.added, 0);
    // A table of that name without its columns is told by the check.
    log.execute(u("drop table peer_fields"));
    log.execute(u("create table peer_fields (k integer, format text, name text)"));
    QCOMPARE(data::checkLog(log.path()),
             sound + QStringList{
                         u("в таблице peer_fields нет столбца value: поля других программ, сохранённые при "
                           "добавлении, не читаются и не записываются")});
}

void TestExchange::eibiEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    const QByteArray latin1 = readFile(peerFile("eibi_PebbleSDR_eibi.csv"));
    const QByteArray utf8 = QString::fromLatin1(latin1).toUtf8();
    // the station on 873 kHz that tells one reading from the other
    QTest::addColumn<QString>("station");
    const QString pecs = u("Radio Pecs Fünfkirchen");
    QTest::newRow("as published, Latin-1") << latin1 << u("Latin-1") << pecs;
    QTest::newRow("saved again in UTF-8") << utf8 << u("UTF-8") << pecs;
    QTest::newRow("UTF-8 with a BOM, CRLF")
        << QByteArray("\xEF\xBB\xBF") + QByteArray(utf8).replace("\n", "\r\n") << u("UTF-8") << pecs;
    // One line of Latin-1 in a file otherwise UTF-8: no longer UTF-8 as a whole, so read as Latin-1.
    QTest::newRow("mixed") << utf8 + "873;0800-1000;;HNG;Radio P\xE9"
                                     "cs;D;HNG;;2;;\n"
                           << u("Latin-1") << u("Radio Pécs");
}

// The same schedule in either encoding gives the same records; the summary says which was read.
void TestExchange::eibiEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, station);
    datatest::TempLog log;
    const QString in = log.dir() + u("/sked.csv");
    writeFile(in, bytes);
    exchange::AddOptions all;
    all.withDuplicates = true;
    const exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Eibi, all);
    QCOMPARE(s.encoding, encoding);
    QVERIFY(s.added >= 10812);
    QCOMPARE(log.rows(u("select count(*) from log where freq_rx = 873000 and pr = '%1'").arg(station)),
             u("1"));
    if (encoding == u("UTF-8"))
        QCOMPARE(log.rows(u("select count(*) from log where pr like '%Ã%'")), u("0"));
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
    const QByteArray gqrxTags = "# Tag name          ;  color\nАвиация ; #ff0000\n";
    QTest::newRow("gqrx, empty") << exchange::Format::Gqrx << QByteArray()
                                 << u("Файл in.list: файл пуст, добавлять нечего.");
    QTest::newRow("gqrx, no empty line before the bookmarks")
        << exchange::Format::Gqrx << gqrxTags + "127200000; ATIS; AM; 10000; Авиация\n"
        << u("Файл in.list: нет пустой строки, которой в файле закладок Gqrx теги отделены от закладок.");
    QTest::newRow("gqrx, a ';' in a name")
        << exchange::Format::Gqrx << gqrxTags + "\n127200000; ATIS; Пулково; AM; 10000; Авиация\n"
        << u("Файл in.list, строка 4: полей 6, а у закладки Gqrx их пять");
    QTest::newRow("gqrx, a line break in a name")
        << exchange::Format::Gqrx << gqrxTags + "\n127200000; ATIS\nПулково; AM; 10000; Авиация\n"
        << u("Файл in.list, строка 4: полей 2, а у закладки Gqrx их пять");
    QTest::newRow("sdrpp, empty") << exchange::Format::Sdrpp << QByteArray("\n")
                                  << u("Файл in.list: файл пуст, добавлять нечего.");
    QTest::newRow("sdrpp, truncated")
        << exchange::Format::Sdrpp << QByteArray("{\"bookmarks\":{\n\"ATIS\":{\"frequency\":127200000,\n")
        << u("Файл in.list, строка 3: файл не читается как JSON:");
    QTest::newRow("sdrpp, some other JSON")
        << exchange::Format::Sdrpp << QByteArray("[1, 2]") << u("Файл in.list: это не закладки SDR++");
    QTest::newRow("sdrpp, a bookmark without its frequency")
        << exchange::Format::Sdrpp << QByteArray("{\"bookmarks\":{\"ATIS\":{\"frequency\":\"127.2\"}}}")
        << u("Файл in.list: у закладки «ATIS» нет частоты числом.");
    QTest::newRow("sdrsharp, truncated")
        << exchange::Format::Sdrsharp
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfMemoryEntry>\n<MemoryEntry><Name>a"
                      "</Name><Frequency>1</Frequency></MemoryEntry>\n<MemoryEntry><Name>b</Na")
        << u("Файл in.list, строка 4: XML не читается:");
    QTest::newRow("sdrsharp, another root")
        << exchange::Format::Sdrsharp << QByteArray("<?xml version=\"1.0\"?><x/>")
        << u("Файл in.list, строка 1: это не список частот SDR#");
    QTest::newRow("sdrsharp, a frequency that is not a number")
        << exchange::Format::Sdrsharp
        << QByteArray("<ArrayOfMemoryEntry>\n<MemoryEntry><Frequency>4,996 MHz</Frequency></MemoryEntry>"
                      "</ArrayOfMemoryEntry>")
        << u("Файл in.list, строка 2: частота «4,996 MHz» — не число.");
    QTest::newRow("chirp, not its table") << exchange::Format::Chirp << QByteArray("a,b\r\n1,2\r\n")
                                          << u("Файл in.list, строка 1: в заголовке нет столбца Frequency");
    QTest::newRow("eibi, a field missing")
        << exchange::Format::Eibi
        << QByteArray("kHz:75;Time(UTC):93\r\n4996;0000-2400;;RUS;RWM;-TS;RUS;m;1;\r\n")
        << u("Файл in.list, строка 2: полей 10, а в строке расписания EiBi их 11.");
    QTest::newRow("eibi, no header") << exchange::Format::Eibi
                                     << QByteArray("4996;0000-2400;;RUS;RWM;-TS;RUS;m;1;;\r\n")
                                     << u("Файл in.list, строка 1: первая строка расписания EiBi");
    QTest::newRow("xlsx, empty") << exchange::Format::Xlsx << QByteArray()
                                 << u("Файл in.list: файл пуст, добавлять нечего.");
    QTest::newRow("xlsx, not an archive") << exchange::Format::Xlsx << QByteArray("freq_rx\r\n1\r\n")
                                          << u("Файл in.list: это не файл XLSX (не архив zip).");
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

// A record equal in every column to one in the log, or to a line above it in the file, is skipped and
// counted, unless asked for; one that differs in any column is added.
void TestExchange::duplicates()
{
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, pr) values (4996000, 'ВНИИФТРИ')"));
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, "freq_rx,pr,mode\r\n4996000,ВНИИФТРИ,\r\n4996000,ВНИИФТРИ,CW\r\n4996000,ВНИИФТРИ,AM\r\n"
                  "4996000,,AM\r\n9996000,ВНИИФТРИ,CW\r\n9996000,ВНИИФТРИ,CW\r\n,,\r\n,,\r\n");
    exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv);
    QCOMPARE(s.read, 8);
    QCOMPARE(s.added, 5);
    QCOMPARE(s.duplicates, 3);
    QCOMPARE(
        log.rows(u("select freq_rx, pr, mode from log order by k")),
        u("4996000,ВНИИФТРИ,;4996000,ВНИИФТРИ,CW;4996000,ВНИИФТРИ,AM;4996000,,AM;9996000,ВНИИФТРИ,CW;,,"));
    s = exchange::addRecords(log.connection(), in, exchange::Format::Csv);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, 8);
    exchange::AddOptions keep;
    keep.withDuplicates = true;
    s = exchange::addRecords(log.connection(), in, exchange::Format::Csv, keep);
    QCOMPARE(s.added, 8);
    QCOMPARE(s.duplicates, 0);
    QCOMPARE(log.rows(u("select count(*) from log")), u("14"));
}

namespace {

// Records each format writes its own way: a fraction of a hertz, a name from the call sign's first line,
// names an SDR++ export numbers, modulations a format has no name for or two names of, a transmit
// frequency, a service with a comma, a time of exactly midnight, control characters in a name.
const char* const kVariedLog =
    "insert into log (freq_rx, freq_tx, data, mode, qth, sl, pr, call, comment) values "
    "(66666.67, null, '2023-11-02 22:15:00', 'CW', 'Москва', 'служба времени', 'ВНИИФТРИ', null, 'RBU'),"
    "(4996000, null, '2023-05-09', 'AM', null, null, 'ВНИИФТРИ', 'RWM' || char(13,10) || 'РВМ', null),"
    "(4996000, null, '2023-05-10 00:00:00', 'AM', null, null, 'ВНИИФТРИ', 'RWM', 'другой день'),"
    "(145500000, 145500000, null, 'FM', null, 'любительская', 'Z', null, 'a'),"
    "(145500000, 145500000, null, 'FM', null, 'любительская', 'Z', null, 'b'),"
    "(145600000, 145000000, null, 'NFM', null, 'ретрансляторы, УКВ', 'R0', null, 'сдвиг'),"
    "(27000000, null, null, 'DSB', null, null, null, null, null),"
    "(137100000, null, null, 'PSK', 'Тула', null, null, null, null),"
    "(7050000, 7100000.4, null, 'LSB', null, null, 'a;b' || char(9) || 'c', null, 'x, \"y\"'),"
    "(null, null, '2024-01-01', null, null, null, 'без частоты', null, null)";

} // namespace

// Any export added back to the log it came from adds nothing, and neither does a second add of it to
// another log: every record written is found as the format gives it back.
void TestExchange::exportAddedBackAddsNothing_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<int>("written"); // the receiver formats leave the record without a frequency out
    // Added to an empty log: records that differ only in fields the format does not carry (the two «Z»
    // differ in the comment, the two «ВНИИФТРИ RWM» in the date and the comment) are equal lines there.
    QTest::addColumn<int>("distinct");
    QTest::newRow("csv") << exchange::Format::Csv << 10 << 10;
    QTest::newRow("xlsx") << exchange::Format::Xlsx << 10 << 10;
    QTest::newRow("sdrpp, names numbered") << exchange::Format::Sdrpp << 9 << 9;
    QTest::newRow("sdrsharp") << exchange::Format::Sdrsharp << 9 << 7;
    QTest::newRow("gqrx") << exchange::Format::Gqrx << 9 << 7;
    QTest::newRow("chirp") << exchange::Format::Chirp << 9 << 9;
}

void TestExchange::exportAddedBackAddsNothing()
{
    QFETCH(exchange::Format, format);
    QFETCH(int, written);
    QFETCH(int, distinct);
    datatest::TempLog log;
    log.execute(u(kVariedLog));
    const QString out = log.dir() + u("/out.list");
    QCOMPARE(exchange::exportList(log.connection(), {}, format, out).records, written);
    exchange::AddSummary s = exchange::addRecords(log.connection(), out, format);
    QCOMPARE(s.read, written);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, written);
    OtherLog other(log.dir() + u("/other.mdb"));
    s = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(s.added, distinct);
    QCOMPARE(s.duplicates, written - distinct);
    s = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, written);
}

// Records that differ in one field the format carries are all kept, also within one file; a field the
// format does not carry makes no difference.
void TestExchange::distinctRecordsAreKept_data()
{
    QTest::addColumn<exchange::Format>("format");
    QTest::addColumn<QString>("records"); // values for (freq_rx, freq_tx, data, mode, sl, pr, comment)
    QTest::addColumn<int>("added");       // of the records exported and added to an empty log
    const QString sameButDate = u("(7000000, null, '2024-01-01', 'CW', null, 'a', null),"
                                  "(7000000, null, '2024-01-02', 'CW', null, 'a', null)");
    const QString sameButMode = u("(7000000, null, null, 'CW', null, 'a', null),"
                                  "(7000000, null, null, 'AM', null, 'a', null)");
    const QString sameButService = u("(7000000, null, null, 'CW', 'x', 'a', null),"
                                     "(7000000, null, null, 'CW', 'y', 'a', null)");
    const QString sameButComment = u("(7000000, null, null, 'CW', null, 'a', 'x'),"
                                     "(7000000, null, null, 'CW', null, 'a', 'y')");
    QTest::newRow("csv, the date") << exchange::Format::Csv << sameButDate << 2;
    QTest::newRow("xlsx, the date") << exchange::Format::Xlsx << sameButDate << 2;
    QTest::newRow("csv, a fraction of a hertz") << exchange::Format::Csv
                                                << u("(7000000, null, null, null, null, 'a', null),"
                                                     "(7000000.5, null, null, null, null, 'a', null)")
                                                << 2;
    QTest::newRow("sdrpp, the modulation") << exchange::Format::Sdrpp << sameButMode << 2;
    QTest::newRow("sdrpp, the date is not carried") << exchange::Format::Sdrpp << sameButDate << 2;
    QTest::newRow("gqrx, the modulation") << exchange::Format::Gqrx << sameButMode << 2;
    QTest::newRow("gqrx, the tag") << exchange::Format::Gqrx << sameButService << 2;
    QTest::newRow("gqrx, the date is not carried") << exchange::Format::Gqrx << sameButDate << 1;
    QTest::newRow("sdrsharp, the group") << exchange::Format::Sdrsharp << sameButService << 2;
    QTest::newRow("sdrsharp, the comment is not carried")
        << exchange::Format::Sdrsharp << sameButComment << 1;
    QTest::newRow("chirp, the comment") << exchange::Format::Chirp << sameButComment << 2;
    QTest::newRow("chirp, the shift") << exchange::Format::Chirp
                                      << u("(7000000, 7100000, null, 'CW', null, 'a', null),"
                                           "(7000000, 7200000, null, 'CW', null, 'a', null)")
                                      << 2;
}

void TestExchange::distinctRecordsAreKept()
{
    QFETCH(exchange::Format, format);
    QFETCH(QString, records);
    QFETCH(int, added);
    datatest::TempLog log;
    log.execute(u("insert into log (freq_rx, freq_tx, data, mode, sl, pr, comment) values ") + records);
    const QString out = log.dir() + u("/out.list");
    exchange::exportList(log.connection(), {}, format, out);
    OtherLog other(log.dir() + u("/other.mdb"));
    const exchange::AddSummary s = exchange::addRecords(other.connection(), out, format);
    QCOMPARE(s.added, added);
    QCOMPARE(s.duplicates, 2 - added);
}

// One station on one frequency at many times of day: every slot is a record of its own; the same
// schedule added again adds nothing.
void TestExchange::everyEibiSlotIsKept()
{
    QByteArray sked = "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
                      "Start:60;Stop:60;\r\n";
    for (int slot = 0; slot < 46; ++slot)
        sked += QByteArray("9450;") +
                QByteArray::number(slot / 2 * 100 + slot % 2 * 30).rightJustified(4, '0') + "-2400;" +
                (slot % 3 ? "" : "Mo-Fr") + ";CHN;China Radio Int.;R;EEu;;1;;\r\n";
    datatest::TempLog log;
    const QString in = log.dir() + u("/sked-A26.csv");
    writeFile(in, sked);
    exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Eibi);
    QCOMPARE(s.added, 46);
    QCOMPARE(s.duplicates, 0);
    s = exchange::addRecords(log.connection(), in, exchange::Format::Eibi);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, 46);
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

namespace {

// A table of `lines` records after its header: frequency, date and owner, the record's number in `none`;
// `changed` replaces whole lines by their number in the file (the header is line 1).
QByteArray longTable(int lines, const std::map<int, QByteArray>& changed = {})
{
    QByteArray csv = "freq_rx,data,pr,none\r\n";
    for (int line = 2; line <= lines + 1; ++line) {
        const auto it = changed.find(line);
        csv += it != changed.end() ? it->second
                                   : QByteArray::number(1000 + line) + ",2024-01-01,станция " +
                                         QByteArray::number(line) + "," + QByteArray::number(line - 1);
        csv += "\r\n";
    }
    return csv;
}

} // namespace

// The file is read ahead of the adding: a fault thousands of records in is still the first fault in the
// file's order, whether the reader or the log finds it, and nothing is added.
void TestExchange::faultsFarIntoAFileComeInOrder_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");    // the line blamed
    QTest::addColumn<int>("handled"); // the records added (and rolled back) before the fault was found
    QTest::addColumn<QString>("message");
    QTest::newRow("a date the log refuses, then a stray quote")
        << longTable(3000, {{2500, "1,2024-02-30,a,"}, {2900, "1,\"a\"b,a,"}}) << 2500 << 2498
        << u("дата «2024-02-30» не читается");
    QTest::newRow("a stray quote, then a date the log refuses")
        << longTable(3000, {{2500, "1,\"a\"b,a,"}, {2900, "1,2024-02-30,a,"}}) << 2500 << 2498
        << u("кавычка не на своём месте");
    QTest::newRow("a frequency that is no number, on the last line")
        << longTable(3000, {{3001, "abc,,a,"}}) << 3001 << 2999
        << u("частота приёма freq_rx «abc» — не число.");
    QTest::newRow("a quote left open to the end")
        << longTable(3000, {{2000, "1,\"open,a,"}}) << 2000 << 1998
        << u("поле в кавычках открыто здесь и не закрыто до конца файла.");
    // The file is read a megabyte at a time: these lie beyond the first.
    QTest::newRow("a frequency that is no number, megabytes in")
        << longTable(60000, {{50000, "abc,,a,"}}) << 50000 << 49998
        << u("частота приёма freq_rx «abc» — не число.");
    QTest::newRow("a quote left open megabytes before the end")
        << longTable(60000, {{20000, "1,\"open,a,"}}) << 20000 << 19998
        << u("поле в кавычках открыто здесь и не закрыто до конца файла.");
    // The whole file is known to be text before a record is taken.
    QTest::newRow("a stray quote, then a byte that is no UTF-8 megabytes in")
        << longTable(60000, {{100, "1,\"a\"b,a,"}, {50000, "1,,\xFF,"}}) << 50000 << 0
        << u("текст не в кодировке UTF-8.");
}

void TestExchange::faultsFarIntoAFileComeInOrder()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(int, handled);
    QFETCH(QString, message);
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, file);
    qint64 added = 0;
    exchange::AddOptions options;
    options.added = [&](const exchange::Record&) { ++added; };
    const QString error =
        exchangeErrorOf([&] { exchange::addRecords(log.connection(), in, exchange::Format::Csv, options); });
    QVERIFY2(error.startsWith(u("Файл in.csv, строка %1: ").arg(line) + message), qPrintable(error));
    QVERIFY2(error.endsWith(u("Ничего не добавлено.")), qPrintable(error));
    QCOMPARE(log.rows(u("select count(*) from log")), u("0"));
    QCOMPARE(added, handled); // every record above the fault was added (and rolled back), none below
}

// A record whose quoted field runs from one megabyte read into the next, and a line longer than one, come
// whole, each with the line it starts on; the byte order mark is read past.
void TestExchange::csvReadInPieces()
{
    QByteArray csv = "\xEF\xBB\xBF"
                     "freq_rx,comment\r\n";
    int line = 1;
    while (csv.size() < (1 << 20) - 16)
        csv += QByteArray::number(1000 + ++line) + ",строка\r\n";
    const int straddling = ++line;
    csv += "2000000,\"первая\r\nвторая, \"\"в кавычках\"\"\r\nтретья\"\r\n";
    line += 2;
    QVERIFY(csv.size() > (1 << 20)); // it straddles the first megabyte's end
    const int longLine = ++line;
    csv += "3000000,начало" + QByteArray(3 << 20, 'x') + "конец\r\n";
    const int last = ++line;
    csv += "4000000,последняя"; // no line break at the end
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, csv);
    std::map<double, qint64> lines;
    exchange::AddOptions options;
    options.added = [&](const exchange::Record& r) { lines[*r.freqRx] = r.line; };
    const exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv, options);
    QCOMPARE(s.added, last - 3); // the quoted field spans three lines
    QCOMPARE(s.read, last - 3);
    QCOMPARE(lines[2000000], straddling);
    QCOMPARE(lines[3000000], longLine);
    QCOMPARE(lines[4000000], last);
    QCOMPARE(log.rows(u("select comment from log where freq_rx = 2000000")),
             u("первая\r\nвторая, \"в кавычках\"\r\nтретья"));
    QCOMPARE(log.rows(u("select length(comment), substr(comment, 1, 7), substr(comment, -6) from log "
                        "where freq_rx = 3000000")),
             u("%1,началоx,xконец").arg((3 << 20) + 11));
    QCOMPARE(log.rows(u("select comment from log where freq_rx = 4000000")), u("последняя"));
    QCOMPARE(log.rows(u("select count(*) from log where comment = 'строка' and freq_rx = k + 1001")),
             QString::number(straddling - 2));
}

// Into an empty log the repeats of a long file are found however far apart they stand, and the records
// its quick check cannot tell apart from ones before are asked the log and added; in file order.
void TestExchange::repeatsFarApartInALongFile()
{
    // Record i on frequency 1000 + i % 5000, owned by «s» i % 15000: the last 5000 repeat the first.
    QByteArray csv = "freq_rx,pr\r\n";
    for (int i = 0; i < 20000; ++i)
        csv += QByteArray::number(1000 + i % 5000) + ",s" + QByteArray::number(i % 15000) + "\r\n";
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, csv);
    QList<qint64> repeats;
    exchange::AddOptions options;
    options.duplicate = [&](const exchange::Record& r) { repeats << r.line; };
    exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv, options);
    QCOMPARE(s.added, 15000);
    QCOMPARE(s.duplicates, 5000);
    QCOMPARE(repeats.size(), 5000);
    QCOMPARE(repeats.first(), 15002);
    QCOMPARE(repeats.last(), 20001);
    QCOMPARE(log.rows(u("select count(*), count(distinct freq_rx || pr) from log where "
                        "cast(substr(pr, 2) as integer) + 1 is k")),
             u("15000,15000"));
    // Into the log that now holds them, every record is a repeat.
    s = exchange::addRecords(log.connection(), in, exchange::Format::Csv);
    QCOMPARE(s.added, 0);
    QCOMPARE(s.duplicates, 20000);
}

// An add stopped half way, by a cancel or by a fault of its caller, adds nothing and leaves nothing
// running: the same add then goes through, every record in the file's order.
void TestExchange::stoppedAddAddsNothing()
{
    datatest::TempLog log;
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, longTable(20000));
    exchange::AddOptions cancelled;
    int asked = 0;
    cancelled.cancelRequested = [&] { return ++asked == 3; };
    QVERIFY_THROWS_EXCEPTION(exchange::Cancelled,
                             exchange::addRecords(log.connection(), in, exchange::Format::Csv, cancelled));
    QCOMPARE(asked, 3);
    QCOMPARE(log.rows(u("select count(*) from log")), u("0"));
    exchange::AddOptions failing;
    failing.added = [](const exchange::Record& r) {
        if (r.line == 7000)
            throw std::runtime_error("the caller's fault");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             exchange::addRecords(log.connection(), in, exchange::Format::Csv, failing));
    QCOMPARE(log.rows(u("select count(*) from log")), u("0"));
    const exchange::AddSummary s = exchange::addRecords(log.connection(), in, exchange::Format::Csv);
    QCOMPARE(s.added, 20000);
    QCOMPARE(log.rows(u("select count(*) from log where cast(none as integer) is k")), u("20000"));
}

// A log that brings a trigger is only read: adding to it is refused with the connection's message, while
// exporting from it works.
void TestExchange::addRefusesAFileThatIsOnlyRead()
{
    datatest::TempLog log(false);
    const QString path = log.dir() + u("/trigger.mdb");
    testutil::makeLog(path);
    {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        data::DbHandle db(raw);
        data::exec(db.get(), u("insert into log (freq_rx, pr) values (1, 'a'); "
                               "create trigger wipe after insert on log begin delete from log; end"));
    }
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    const QString in = log.dir() + u("/in.csv");
    writeFile(in, "freq_rx,pr\r\n2,b\r\n");
    const QString error =
        exchangeErrorOf([&] { exchange::addRecords(connection, in, exchange::Format::Csv); });
    QVERIFY2(error.startsWith(u("Файл журнала trigger.mdb открыт только для чтения")), qPrintable(error));
    QVERIFY2(error.endsWith(u("Ничего не добавлено.")), qPrintable(error));
    const QString out = log.dir() + u("/out.csv");
    QCOMPARE(exchange::exportList(connection, {}, exchange::Format::Csv, out).records, 1);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"
