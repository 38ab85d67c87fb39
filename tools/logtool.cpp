/*
 * Builds SQLite log files (empty, demo or filled from a random seed) and checks or upgrades
 * existing ones. The three builders share buildLog, which opens a temporary file, runs a fill
 * callback inside one transaction, closes the database and only then commits the file to its final
 * name. Each callback has to create the schema first, since the lists, filters and observations go
 * into its tables. Generated rows come from one seeded generator, so the number and order of draws
 * decide the contents. checkLog works read-only and returns its findings as sentences, an empty
 * list meaning none, while upgradeLog changes the log in place.
 */
#include "logtool.h"

#include "connection.h"
#include "dberror.h"
#include "filtercheck.h"
#include "outputfile.h"
#include "query.h"
#include "schema.h"
#include "sqlite.h"
#include "textinput.h"
#include "utf8.h"

#include <QFile>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace logtool {

using data::utf8;

namespace {

// Opens a file that must already exist, because SQLITE_OPEN_CREATE is not given; buildLog passes
// the temporary file of its OutputFile.
data::DbHandle openForBuilding(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Takes ownership before rc is looked at: SQLite usually hands back a handle even when opening
    // fails, and it has to be closed. The handle is still open while fromEngine reads the error
    // from it.
    data::DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw data::DbError::fromEngine(raw, rc);
    // From here on errors carry extended codes, which say more than the primary code in their low
    // byte.
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

// Writes a new log at `path` through `fill`, which gets the open, empty file inside one transaction.
// The target name stays free until the log is complete, and on failure nothing is left.
template <typename Fill> void buildLog(const QString& path, Fill fill)
{
    exchange::OutputFile file(path, exchange::OutputFile::Content::Log);
    {
        // The inner block closes the database before file.commit() runs, so no connection is open
        // on the temporary file when it takes its final name.
        data::DbHandle db = openForBuilding(file.tempPath());
        // Nobody else can see the temporary file, and a failed build is thrown away whole: the rollback
        // journal may as well stay in memory.
        data::exec(db.get(), utf8("PRAGMA journal_mode = MEMORY"));
        data::exec(db.get(), utf8("BEGIN"));
        // If the callback throws, COMMIT and file.commit() are both skipped.
        fill(db.get());
        data::exec(db.get(), utf8("COMMIT"));
        data::exec(db.get(), utf8("PRAGMA journal_mode = DELETE"));
    }
    file.commit();
}

// Fills a list table in the order given, numbering npp from 1: the first default mode, AM, gets
// npp 1 and FM gets 2.
void insertList(sqlite3* db, const char* table, const QStringList& names)
{
    // A table name cannot be a bound parameter, so it is pasted into the SQL text. Pass only fixed
    // names from the code; the values themselves are bound.
    data::Statement insert(db, QStringLiteral("INSERT INTO %1 (npp, name) VALUES (?1, ?2)").arg(utf8(table)));
    qint64 npp = 0;
    for (const QString& name : names) {
        insert.bind(1, ++npp);
        insert.bind(2, name);
        insert.step();
        // A stepped statement has to be reset before it can take new values for the next row.
        insert.reset();
    }
}

// One row of usl. The struct owns neither string, so both must outlive it, as literals do; the
// filter's place in its list becomes its npp.
struct Filter {
    const char* name;
    const char* condition; // nullptr: every record
};

void insertFilters(sqlite3* db, const std::vector<Filter>& filters)
{
    data::Statement insert(db, utf8("INSERT INTO usl (npp, name, usl) VALUES (?1, ?2, ?3)"));
    qint64 npp = 0;
    for (const Filter& f : filters) {
        insert.bind(1, ++npp);
        insert.bind(2, utf8(f.name));
        // NULL is bound explicitly for a filter without a condition, so nothing depends on what
        // the previous filter left in parameter 3.
        if (f.condition)
            insert.bind(3, utf8(f.condition));
        else
            insert.bindNull(3);
        insert.step();
        insert.reset();
    }
}

// What every new log holds besides its observations.
void fillBasics(sqlite3* db, const std::vector<Filter>& filters)
{
    // The vars, modes, types and usl tables must exist by now, so the callers run createSchema
    // first.
    data::Statement unit(db, utf8("INSERT INTO vars (var_name, str_val) VALUES ('freq_in', ?1)"));
    unit.bind(1, utf8(kDefaultUnit));
    unit.step();
    insertList(db, "modes", defaultModes());
    insertList(db, "types", defaultTypes());
    insertFilters(db, filters);
}

// Stands first in the list of every new log and so gets npp 1. It has to stay defined above
// kDemoFilters, which copies it during static initialization.
const Filter kAllFilter = {kAllFilterName, nullptr};

// ---- The demo log

struct Observation {
    // In hertz, fractions allowed: 66666.67 is the 66,(6) kHz time signal.
    double freqRx;
    double freqTx; // 0: none
    // An ISO date, with or without the time, or nullptr when unknown. In this form the order of
    // the texts is the order in time, which the "С 2024 года" filter relies on.
    const char* data;
    const char* qthRx;
    const char* mode;
    const char* qth;
    const char* sl;
    const char* pr;
    const char* type;
    const char* call;
    const char* comment;
};

// Call signs of a station that uses several are one per line, as the editor's memo writes them.
const Observation kDemo[] = {
    {66666.67, 0, "2023-11-02 22:15:00", "Москва", "CW", "Москва (Таллдом)", "служба времени", "ВНИИФТРИ",
     "маяк", "RBU", "Сигналы точного времени, 66,(6) кГц"},
    {77500, 0, "2022-01-14", "Калининград", "AM", "Майнфлинген (Германия)", "служба времени", "PTB", "данные",
     "DCF77", "Код времени, слышен ночью по всей европейской части"},
    {198000, 0, "2019-02-03 01:40:00", "Калининград", "AM", "Дройтвич (Великобритания)", "радиовещание",
     "BBC", "голос", "BBC Radio 4", nullptr},
    {279000, 0, nullptr, "Смоленск", "AM", "Минск", "радиовещание", "Белтелерадиокомпания", "голос",
     "Радио Беларусь", "Длинные волны, вечером громко"},
    {340000, 0, "2021-09-18", "Санкт-Петербург", "CW", "Санкт-Петербург", "авиация", "Аэропорт Пулково",
     "маяк", "ПЛ\r\nPL", "Приводной радиомаяк, позывной азбукой Морзе"},
    {518000, 0, "2024-03-05 04:00:00", "Калининград", "FSK", "Калининград", "морская", "Росморречфлот",
     "телетайп", "NAVTEX\r\nстанция B", "Навигационные предупреждения"},
    {2130000, 0, "2020-06-11", "Тула", "AM", "Тула", "железнодорожная", "ОАО «РЖД»", "голос", nullptr,
     "Технологическая связь, коротковолновый канал"},
    {2182000, 0, nullptr, "Мурманск", "USB", "Баренцево море", "морская", "Росморречфлот", "голос", nullptr,
     "Аварийная и вызывная частота"},
    {4625000, 0, "2024-05-20 23:10:00", "Москва", "USB", "Московская обл.", "военная", "Минобороны России",
     "маяк", "UVB-76\r\nMDZhB\r\nЖужжалка", "Жужжание круглые сутки, изредка голосовые сообщения"},
    {4996000, 0, "2023-11-02 22:30:00", "Москва", "CW", "Москва (Таллдом)", "служба времени", "ВНИИФТРИ",
     "маяк", "RWM", nullptr},
    {6617000, 0, "2022-08-07 12:05:00", "Ростов-на-Дону", "USB", "Ростов-на-Дону", "авиация", "Росавиация",
     "голос", "Ростов VOLMET", "Погода аэродромов"},
    {7050000, 0, "2024-01-06", "Тула", "LSB", "Тула", "любительская", "радиолюбители", "голос",
     "RA3PAA\r\nRK3PWZ", "Круглый стол по выходным"},
    {9390000, 0, "2018-12-30", "Новосибирск", "AM", "Пекин (Китай)", "радиовещание", "Радио Китая", "голос",
     nullptr, "Передачи на русском языке"},
    {14200000, 0, "2024-02-11 09:45:00", "Новосибирск", "USB", "Екатеринбург", "любительская",
     "радиолюбители", "голос", "R9CAA", nullptr},
    {103400000, 0, "2023-04-01", "Москва", "WFM", "Москва", "радиовещание", "ВГТРК", "голос", "Радио Маяк",
     nullptr},
    {118100000, 0, "2021-09-18 14:20:00", "Санкт-Петербург", "AM", "Санкт-Петербург", "авиация",
     "Аэропорт Пулково", "голос", "Пулково-Вышка", nullptr},
    {121500000, 0, nullptr, "Москва", "AM", nullptr, "авиация", "Росавиация", "голос", nullptr,
     "Аварийная частота, слушать постоянно"},
    {127000000, 0, "2022-07-19", "Москва", "AM", "Москва", "авиация", "ГК по ОрВД", "голос",
     "Москва-Контроль", nullptr},
    {137100000, 0, "2024-06-01 10:12:00", "Москва", "PSK", "орбита", "метеорологическая", "Роскосмос",
     "данные", "Метеор-М № 2\r\nLRPT", "Изображения облачности"},
    {137620000, 0, "2019-07-23 18:40:00", "Тула", "FM", "орбита", "метеорологическая", "NOAA (США)", "факс",
     "NOAA-15\r\nAPT", nullptr},
    {144800000, 0, "2024-03-30", "Москва", "FM", "Москва", "любительская", "радиолюбители", "данные",
     "RA3ABC-9\r\nRA3ABC-10", "APRS, пакеты с координатами"},
    {145500000, 0, "2023-05-09 11:00:00", "Тула", "FM", "Тула", "любительская", "радиолюбители", "голос",
     nullptr, "Вызывной канал"},
    {145600000, 145000000, "2023-05-09 11:30:00", "Москва", "NFM", "Москва", "любительская", "радиолюбители",
     "голос", "R0\r\nRR3AAA", "Ретранслятор, сдвиг −600 кГц"},
    {149050000, 0, "2022-10-12", "Москва", "NFM", "Москва", "служба спасения", "МЧС России", "голос", nullptr,
     nullptr},
    {151725000, 0, "2020-06-11 07:50:00", "Тула", "NFM", "Тула", "железнодорожная", "ОАО «РЖД»", "голос",
     nullptr, "Поездная радиосвязь"},
    {156800000, 0, "2021-08-15", "Новороссийск", "FM", "Новороссийск", "морская",
     "Морская администрация порта", "голос", "Новороссийск-радио", "16-й канал, вызов и бедствие"},
    {433920000, 0, nullptr, "Москва", "FSK", nullptr, "ISM", "частные", "данные", nullptr,
     "Брелоки, датчики, метеостанции"},
    {446006250, 0, "2023-08-20", "Тверь", "NFM", "Тверь", "PMR", "частные", "голос", nullptr,
     "PMR446, 1-й канал"},
    {454275000, 0, "2024-04-17 16:05:00", "Москва", "DMR", "Москва", "служба спасения", "МЧС России", "голос",
     "ЦУКС\r\nДежурный", "Цифровая сеть, временной интервал 1"},
    {460125000, 0, "2017-11-25", "Нижний Новгород", "NFM", "Нижний Новгород", "транспорт",
     "мчс, пожарная часть 12", "голос", "Пожарная-12",
     "Записано в нижнем регистре: фильтр «МЧС» находит и так"},
    {935200000, 0, "2016-03-03", "Казань", "GMSK", "Казань", "сотовая", "МТС", "данные", nullptr,
     "GSM-900, BCCH"},
    {1090000000, 0, "2024-07-07 13:30:00", "Москва", "PPM", nullptr, "авиация", "воздушные суда", "данные",
     nullptr, "ADS-B, ответы бортовых ответчиков"},
    {1545000000, 0, "2020-02-29", "Владивосток", "PSK", "орбита", "спутниковая", "Inmarsat", "данные",
     "Inmarsat-C\r\nAOR-E", nullptr},
    {1575420000, 0, nullptr, "Москва", "PSK", "орбита", "навигация", "Минобороны США", "данные", "GPS L1",
     "Сигнал ниже шумов, виден только после корреляции"},
    {1602000000, 0, nullptr, "Москва", "PSK", "орбита", "навигация", "Роскосмос", "данные", "ГЛОНАСС L1",
     nullptr},
    {2800000000, 0, "2023-06-14", "Тула", "PSK", "Тула", "метеорологическая", "Росгидромет", "радиолокация",
     "ДМРЛ-С", "Метеорадиолокатор"},
    {9410000000, 0, "2021-08-15 21:00:00", "Новороссийск", nullptr, "Новороссийск", "морская", "суда в порту",
     "радиолокация", nullptr, "Судовые навигационные радары"},
    {10489500000, 0, "2024-08-01 20:15:00", "Москва", "CW", "орбита", "любительская", "радиолюбители (AMSAT)",
     "маяк", "QO-100\r\nEs'hail-2", "Маяк узкополосного транспондера"},
    {12226000000, 0, "2022-12-31 23:59:00", "Москва", "PSK", "орбита", "радиовещание", "Триколор",
     "телевидение", "Экспресс-АМУ1", "DVB-S2, пакет каналов"},
};

// Each condition is an SQL expression over the columns of log. For example, "2 метра" takes
// 145500000 but not 149050000, and "С 2024 года" takes "2024-01-06" by plain text comparison while
// leaving out records whose date is NULL.
const std::vector<Filter> kDemoFilters = {
    kAllFilter,
    {"2 метра", "freq_rx between 144000000 and 146000000"},
    {"Авиация", "sl='авиация'"},
    {"FM", "mode like '%FM%'"},
    {"МЧС", "pr like 'МЧС*'"},
    {"Без даты", "data is null"},
    {"Короткие волны", "freq_rx between 3000000 and 30000000"},
    {"Спутники", "qth='орбита'"},
    {"С 2024 года", "data >= '2024-01-01'"},
};

// Binds a zero-terminated text, or NULL for a null pointer. SQLITE_STATIC tells SQLite not to copy
// the bytes, so they must stay unchanged until the statement has run; the literals of kDemo live
// as long as the program.
void bindOptional(sqlite3_stmt* stmt, int index, const char* text)
{
    if (text)
        sqlite3_bind_text(stmt, index, text, -1, SQLITE_STATIC);
    else
        sqlite3_bind_null(stmt, index);
}

// ---- The synthetic log

// splitmix64: tiny, fast, and the same sequence on every platform and library (the standard
// distributions are not).
class Random {
public:
    // Any seed will do, zero included, because next() moves the state on before using it.
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        // Unsigned arithmetic wraps by definition. The step is odd, so the state passes through
        // all 2^64 values before it repeats; the lines below only scramble a copy of it.
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly. The largest result is (2^53 - 1) /
    // 2^53, still below 1.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; } // [0, 1)
    // Gives 0 to n - 1, and n must not be zero. The remainder favours small values slightly, which
    // does not matter for lists this short against a 64-bit range.
    size_t below(size_t n) { return size_t(next() % n); }
    // Uses up exactly one draw whatever p is; 0 never succeeds and 1 always does.
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t m_state;
};

// The places a log of a listener in Russia names most; common ones first, as real logs repeat them.
const char* const kPlaces[] = {
    "Москва",
    "Санкт-Петербург",
    "Новосибирск",
    "Екатеринбург",
    "Казань",
    "Нижний Новгород",
    "Челябинск",
    "Самара",
    "Омск",
    "Ростов-на-Дону",
    "Уфа",
    "Красноярск",
    "Воронеж",
    "Пермь",
    "Волгоград",
    "Краснодар",
    "Саратов",
    "Тюмень",
    "Тольятти",
    "Ижевск",
    "Барнаул",
    "Ульяновск",
    "Иркутск",
    "Хабаровск",
    "Ярославль",
    "Владивосток",
    "Махачкала",
    "Томск",
    "Оренбург",
    "Кемерово",
    "Новокузнецк",
    "Рязань",
    "Астрахань",
    "Набережные Челны",
    "Пенза",
    "Киров",
    "Липецк",
    "Чебоксары",
    "Калининград",
    "Тула",
    "Курск",
    "Ставрополь",
    "Сочи",
    "Тверь",
    "Магнитогорск",
    "Иваново",
    "Брянск",
    "Белгород",
    "Сургут",
    "Владимир",
    "Архангельск",
    "Чита",
    "Смоленск",
    "Калуга",
    "Курган",
    "Орёл",
    "Вологда",
    "Мурманск",
    "Петрозаводск",
    "Кострома",
    "Новороссийск",
    "Йошкар-Ола",
    "Псков",
    "Якутск",
    "Сыктывкар",
    "Петропавловск-Камчатский",
    "Южно-Сахалинск",
    "Норильск",
    "Салехард",
    "Анадырь",
    "Московская обл.",
    "Ленинградская обл.",
    "орбита",
    "Минск",
    "Хельсинки (Финляндия)",
    "Пекин (Китай)",
};

// Picked with equal chance, unlike kPlaces, so the order carries no weight. Still, adding,
// removing or moving an entry here or in the lists below changes what a given seed produces.
const char* const kOwners[] = {
    "радиолюбители",
    "МЧС России",
    "Росавиация",
    "ГК по ОрВД",
    "ОАО «РЖД»",
    "Росморречфлот",
    "Минобороны России",
    "МВД России",
    "Росгвардия",
    "ФСО России",
    "Росгидромет",
    "Роскосмос",
    "ВГТРК",
    "РТРС",
    "МТС",
    "Билайн",
    "МегаФон",
    "Ростелеком",
    "Газпром",
    "Транснефть",
    "Россети",
    "скорая помощь",
    "такси",
    "частные",
    "охранное предприятие",
    "аэропорт",
    "морской порт",
    "речной порт",
    "лесная охрана",
    "энергосбыт",
    "водоканал",
    "городской транспорт",
    "строительная компания",
    "Inmarsat",
    "Iridium",
    "NOAA (США)",
    "BBC",
    "Радио Китая",
    "неизвестно",
};

const char* const kServices[] = {
    "любительская", "авиация",     "морская",         "железнодорожная",   "служба спасения",
    "радиовещание", "телевидение", "служба времени",  "метеорологическая", "навигация",
    "спутниковая",  "сотовая",     "военная",         "полиция",           "транспорт",
    "PMR",          "ISM",         "технологическая", "неизвестная",
};

const char* const kListeningPosts[] = {
    "Москва", "Москва, дача", "Тула", "Санкт-Петербург", "Новосибирск", "Калининград", "Экспедиция, Карелия",
};

// One entry holds a CR LF pair, so generated logs also contain comments of more than one line.
const char* const kComments[] = {
    "Слышно только ночью",
    "Сильные замирания",
    "Передача по расписанию, каждый час",
    "Голосовые переговоры диспетчера",
    "Сигнал появился впервые",
    "Помеха от соседнего канала",
    "Принято на выносную антенну\r\nуровень 5 баллов",
    "Цифровой сигнал, не декодирован",
};

// syntheticCall indexes this with below(26), so the length and that number must agree.
const char* const kCallLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Takes the array by reference so that its length N is deduced and cannot drift from the list.
// Costs one draw and returns a reference into the list.
template <typename T, size_t N> const T& pick(Random& r, const T (&list)[N])
{
    return list[r.below(N)];
}

// Log-uniform over 10 kHz .. 10 GHz, rounded to five significant digits (and so always whole hertz),
// as frequencies are read off a receiver.
double syntheticFrequency(Random& r)
{
    // The exponent is uniform, so every tenfold range is equally likely: a draw of 0 gives 10 kHz,
    // 0.5 gives 10 MHz, and the top end approaches 10 GHz.
    const double f = 1e4 * std::pow(1e6, r.uniform());
    // The step is the unit of the fifth significant digit. For 145678901 the logarithm rounds down
    // to 8, the step is 10^4 and the result 145680000. At the low end, 12345.6 has a step of 1 and
    // becomes 12346.
    const double step = std::pow(10.0, std::floor(std::log10(f)) - 4);
    return std::round(f / step) * step;
}

// Month runs from 1 to 12 and is not checked. The century rule makes February 2000 29 days long
// but February 1900 only 28.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// An ISO date, a third of them with the time of day; `buf` needs 20 bytes. (Every draw is its own
// statement: the order in which function arguments are evaluated is up to the compiler, and the file
// must be the same for a seed whichever built the tool.)
int syntheticDate(Random& r, char* buf)
{
    // Years 1990 to 2024.
    const int year = 1990 + int(r.below(35));
    const int month = 1 + int(r.below(12));
    // Drawn after year and month because they set its upper limit; this is what keeps dates such
    // as 30 February out.
    const int day = 1 + int(r.below(size_t(daysInMonth(year, month))));
    // Two thirds of the dates end here, with 10 characters and no draws for the time. The long
    // form has 19 characters, which with the closing zero fills the 20 bytes. The length returned
    // is what makeRow uses for its view.
    if (!r.chance(1.0 / 3))
        return std::snprintf(buf, 20, "%04d-%02d-%02d", year, month, day);
    const int hour = int(r.below(24));
    const int minute = int(r.below(60));
    const int second = int(r.below(60));
    return std::snprintf(buf, 20, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// A call sign such as RA3ABC; `buf` needs 8 bytes.
int syntheticCall(Random& r, char* buf)
{
    // Seven in ten begin with R at once; the others draw a letter, which may turn out to be R
    // again.
    buf[0] = r.chance(0.7) ? 'R' : kCallLetters[r.below(26)];
    buf[1] = kCallLetters[r.below(26)];
    buf[2] = char('0' + r.below(10));
    for (int i = 3; i < 6; ++i)
        buf[i] = kCallLetters[r.below(26)];
    // The zero ends the text for C use; the returned length, 6, does not count it.
    buf[6] = 0;
    return 6;
}

// Has to match the column list in insertStatement, the bindings in bindRow and those in
// createDemoLog, in number and in order.
constexpr int kInsertColumns = 11;

// INSERT of `rows` observations at once; parameter (row * 11 + column + 1).
QString insertStatement(int rows)
{
    // For two rows the text ends in (?1, ..., ?11), (?12, ..., ?22). The count must be at least 1,
    // or nothing would follow VALUES.
    QString sql = utf8(
        "INSERT INTO log (freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, type, call, comment) VALUES ");
    for (int row = 0; row < rows; ++row) {
        sql += row ? utf8(", (") : utf8("(");
        // Both counters start at 0 and SQLite parameters at 1: column 2 of row 1 is 1 * 11 + 2 + 1
        // = ?14.
        for (int c = 0; c < kInsertColumns; ++c)
            sql += (c ? utf8(", ?") : utf8("?")) + QString::number(row * kInsertColumns + c + 1);
        sql += QLatin1Char(')');
    }
    return sql;
}

// One synthetic observation; a text whose data() is null is NULL.
struct SyntheticRow {
    // In hertz; makeRow sets it on every call.
    double rx = 0;
    double tx = 0; // 0: NULL
    // Storage for the date that the data view points into. A filled row must therefore not be
    // copied or moved: the view in the new one would still point into the old buffer.
    char dateBuf[20] = {};
    std::string_view data, qthRx, mode, qth, sl, pr, type, comment;
    // Owns its text, since the call signs are put together at run time, while the views above
    // refer to memory held elsewhere.
    std::string call;
    // Tells NULL from empty text: an empty std::string has a non-null data(), so bindText alone
    // would store an empty text.
    bool hasCall = false;
};

// Gives a view without data with the stated chance, otherwise a view of the text, which must not
// be null and must outlive the view. The draw for the value happens in the caller's argument, so
// it is used up even when the result is NULL.
std::string_view optional(Random& r, double nullChance, const char* text)
{
    return r.chance(nullChance) ? std::string_view() : std::string_view(text);
}

// Overwrites every field, so one row object can be used again and again. The views for mode and
// type point into the caller's byte arrays, which must be non-empty lists and stay alive until the
// row has been inserted.
void makeRow(Random& r, const std::vector<QByteArray>& modes, const std::vector<QByteArray>& types,
             SyntheticRow& row)
{
    row.rx = syntheticFrequency(r);
    // About 15% get a transmit frequency 0.4% above or below: 145680000 gives an offset of 582720,
    // so 145097280 or 146262720. The lowest frequency, 10000, gives 9960 at the least, so a real
    // value never meets the 0 that stands for NULL.
    row.tx = r.chance(0.15) ? row.rx + (r.chance(0.5) ? -1 : 1) * std::round(row.rx * 0.004) : 0;
    // When the date is left out, dateBuf may still hold that of an earlier row; only the view
    // decides what is stored.
    row.data = r.chance(0.1) ? std::string_view()
                             : std::string_view(row.dateBuf, size_t(syntheticDate(r, row.dateBuf)));
    row.qthRx = optional(r, 0.05, pick(r, kListeningPosts));
    const QByteArray& mode = modes[r.below(modes.size())];
    row.mode = r.chance(0.08) ? std::string_view() : std::string_view(mode.constData(), size_t(mode.size()));
    // Common places come up far more often than rare ones.
    const size_t places = std::size(kPlaces);
    // The smaller of two draws favours the front of the list: of n places the first comes up with
    // chance (2n - 1) / n², the last with 1 / n². The compiler may make the two draws in either
    // order, but the minimum is the same.
    row.qth = optional(r, 0.07, kPlaces[std::min(r.below(places), r.below(places))]);
    row.sl = optional(r, 0.1, pick(r, kServices));
    row.pr = optional(r, 0.07, pick(r, kOwners));
    const QByteArray& type = types[r.below(types.size())];
    row.type = r.chance(0.1) ? std::string_view() : std::string_view(type.constData(), size_t(type.size()));
    // Half the rows have no call sign, 40% have one, and 5% each have two or three. The later
    // draws are made only when they are needed.
    const int calls = r.chance(0.5) ? 0 : r.chance(0.8) ? 1 : 2 + int(r.below(2));
    row.hasCall = calls > 0;
    // The row is used again, and append would otherwise add to the signs of the previous
    // observation.
    row.call.clear();
    for (int c = 0; c < calls; ++c) {
        char buf[8];
        const int n = syntheticCall(r, buf);
        // The break goes between signs only, so a single sign has none at its end.
        if (c)
            row.call += "\r\n";
        row.call.append(buf, size_t(n));
    }
    row.comment = optional(r, 0.7, pick(r, kComments));
}

// Tests data() rather than the length, so empty text stays text and only a view without data
// becomes NULL. SQLite keeps the pointer, not a copy: the bytes must stay as they are until the
// step.
void bindText(sqlite3_stmt* s, int index, std::string_view text)
{
    if (text.data())
        sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, index);
}

// Base is the number of parameters taken by the rows before this one: the third row of a batch has
// base 22 and fills ?23 to ?33. The order of the calls follows the column list in insertStatement.
void bindRow(sqlite3_stmt* s, int base, const SyntheticRow& row)
{
    sqlite3_bind_double(s, base + 1, row.rx);
    if (row.tx != 0)
        sqlite3_bind_double(s, base + 2, row.tx);
    else
        sqlite3_bind_null(s, base + 2);
    bindText(s, base + 3, row.data);
    bindText(s, base + 4, row.qthRx);
    bindText(s, base + 5, row.mode);
    bindText(s, base + 6, row.qth);
    bindText(s, base + 7, row.sl);
    bindText(s, base + 8, row.pr);
    bindText(s, base + 9, row.type);
    bindText(s, base + 10, row.hasCall ? std::string_view(row.call) : std::string_view());
    bindText(s, base + 11, row.comment);
}

} // namespace

// The order becomes npp in the modes table. The generator also picks from this list by index, so a
// change here alters both new logs and what a given seed produces.
QStringList defaultModes()
{
    return {utf8("AM"),    utf8("FM"),      utf8("NFM"),  utf8("WFM"),    utf8("USB"),
            utf8("LSB"),   utf8("CW"),      utf8("DMR"),  utf8("D-STAR"), utf8("C4FM"),
            utf8("TETRA"), utf8("APCO-25"), utf8("NXDN"), utf8("RTTY"),   utf8("FSK"),
            utf8("PSK"),   utf8("GMSK"),    utf8("OFDM"), utf8("PPM")};
}

// As with the modes, the order sets npp and feeds the generator.
QStringList defaultTypes()
{
    return {utf8("голос"),      utf8("телеграф"),  utf8("данные"),      utf8("маяк"),
            utf8("факс"),       utf8("телетайп"),  utf8("телевидение"), utf8("радиолокация"),
            utf8("телеметрия"), utf8("навигация"), utf8("пейджинг"),    utf8("несущая"),
            utf8("шум")};
}

// An empty log is schema, unit, lists and the one filter that takes every record.
void createLog(const QString& path)
{
    buildLog(path, [](sqlite3* db) {
        data::createSchema(db);
        fillBasics(db, {kAllFilter});
    });
}

void createDemoLog(const QString& path)
{
    buildLog(path, [](sqlite3* db) {
        data::createSchema(db);
        fillBasics(db, kDemoFilters);
        // One prepared statement serves all the demo rows. The bindings go straight to the raw
        // handle because bindOptional can hand over the literals without converting them.
        data::Statement insert(db, insertStatement(1));
        sqlite3_stmt* s = insert.handle();
        for (const Observation& o : kDemo) {
            sqlite3_bind_double(s, 1, o.freqRx);
            // Zero means no transmit frequency and is stored as NULL.
            if (o.freqTx > 0)
                sqlite3_bind_double(s, 2, o.freqTx);
            else
                sqlite3_bind_null(s, 2);
            bindOptional(s, 3, o.data);
            bindOptional(s, 4, o.qthRx);
            bindOptional(s, 5, o.mode);
            bindOptional(s, 6, o.qth);
            bindOptional(s, 7, o.sl);
            bindOptional(s, 8, o.pr);
            bindOptional(s, 9, o.type);
            bindOptional(s, 10, o.call);
            bindOptional(s, 11, o.comment);
            insert.step();
            insert.reset();
        }
    });
}

void generateLog(const QString& path, qint64 count, uint64_t seed)
{
    // Tested before buildLog is called, so a bad count leaves the disk untouched. Zero is allowed
    // and gives a log with lists but no observations.
    if (count < 0 || count > kMaxGenerated)
        throw ToolError(
            utf8("Число наблюдений должно быть от 0 до %1, а указано %2.").arg(kMaxGenerated).arg(count));
    // Converted to UTF-8 once and kept here, outside the callback, because the rows only hold
    // views into these arrays.
    std::vector<QByteArray> modes, types;
    for (const QString& m : defaultModes())
        modes.push_back(m.toUtf8());
    for (const QString& t : defaultTypes())
        types.push_back(t.toUtf8());

    // Capturing by reference is fine, as buildLog runs the callback before it returns.
    buildLog(path, [&](sqlite3* db) {
        // A negative size is in KiB, so this is a 64 MiB page cache for this connection.
        data::exec(db, utf8("PRAGMA cache_size = -65536"));
        // Every generated date is valid by construction (and `check` proves it); testing each one
        // against the table's CHECK would cost a third of the load.
        data::exec(db, utf8("PRAGMA ignore_check_constraints = ON"));
        // Indexes are built once after the load: far cheaper than keeping them sorted row by row.
        data::createSchema(db, false);
        // The lists go in while CHECK constraints are ignored as well, so they have to be valid as
        // written.
        fillBasics(db, {kAllFilter});

        // Many rows per INSERT: the per-statement work (and the AUTOINCREMENT bookkeeping) is paid once
        // per batch.
        constexpr int kBatch = 64;
        // 64 rows of 11 columns make 704 parameters, which stays below even the limit of 999 that
        // older SQLite builds have by default. Check this before raising the batch size.
        data::Statement batchInsert(db, insertStatement(kBatch));
        data::Statement singleInsert(db, insertStatement(1));
        // One object for each row of a batch: bound texts are not copied, so all 64 must stay
        // intact until the step. The vector gets its full size here and must not grow later,
        // because moved rows would leave their date views behind.
        std::vector<SyntheticRow> rows(kBatch);
        Random r(seed);
        qint64 done = 0;
        // For a count of 150 this runs twice and inserts 128 rows; the loop below adds the other
        // 22 one at a time.
        for (; done + kBatch <= count; done += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                // Rows are drawn strictly one after another, so the batch size does not affect
                // which observations a seed gives.
                makeRow(r, modes, types, rows[size_t(i)]);
                bindRow(batchInsert.handle(), i * kInsertColumns, rows[size_t(i)]);
            }
            batchInsert.step();
            batchInsert.reset();
        }
        for (; done < count; ++done) {
            // A single slot is enough here, because each row is inserted before the next one
            // overwrites it.
            makeRow(r, modes, types, rows[0]);
            bindRow(singleInsert.handle(), 0, rows[0]);
            singleInsert.step();
            singleInsert.reset();
        }
        data::exec(db, utf8("PRAGMA ignore_check_constraints = OFF"));
        // Still inside the transaction of buildLog, so rows and indexes are committed together.
        data::createIndexes(db);
    });
}

// Records whose frequency no radio has: below zero or past 3000 GHz. An add before the readers checked
// the range stored 1e308 MHz as -9.2e18 Hz; such a log must not be called sound.
QString frequencyProblem(data::Connection& connection)
{
    // Returns an empty string when there is nothing to report. A NULL freq_tx makes its
    // comparisons NULL, so such a record counts only if its freq_rx is out of range.
    data::Query q(&connection);
    // The limit is printed with format 'f' and no decimals to get plain digits instead of an
    // exponent; one arg call fills both places of %1. The bounds themselves pass: 0 and the limit
    // are not reported.
    q.setSql(utf8("select count(*), min(k) from log where freq_rx < 0 or freq_rx > %1 or freq_tx < 0 or "
                  "freq_tx > %1")
                 .arg(QString::number(exchange::kMaxFrequencyHz, 'f', 0)));
    q.open();
    // The count is tested first because min(k) is NULL when no record matches.
    const qint64 count = q.field(0).asInteger();
    if (count == 0)
        return {};
    return utf8(
               "записей с частотой вне диапазона радиочастот (от 0 до 3000 ГГц): %1, первая — запись k = %2. "
               "Исправьте или удалите их в редакторе.")
        .arg(count)
        .arg(q.field(1).asInteger());
}

// Goes from the file as a whole to single records: opening, integrity and schema, saved filters,
// frequencies. Errors of the database are caught in the first two stages and in the last, and
// turned into findings.
QStringList checkLog(const QString& path)
{
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    // Set before open, so that a check does not alter the log it looks at.
    connection.setReadOnly(true);
    try {
        connection.open();
    } catch (const data::DbError& e) {
        return {e.message()}; // the program's own words for a missing, empty or foreign file
    }
    // What opening the file noticed comes first; the results of the database check are added to
    // it.
    QStringList found = connection.sideFindings();
    try {
        found += data::checkDatabase(connection.handle(), true, connection.statementTimeLimit());
    } catch (const data::DbError& e) {
        // Damage bad enough to stop the integrity check itself.
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            return {utf8("файл повреждён: проверка целостности прервана, файл не читается до конца (%1). "
                         "Восстановите журнал из резервной копии.")
                        .arg(QString::fromUtf8(sqlite3_errstr(e.code())))};
        // Any other error ends the check too, and its message replaces what was found so far.
        return {e.message()};
    }
    // The integrity check reports up to a hundred engine lines (and stops there); one sentence with the first
    // few says the same to a user.
    const QString integrityPrefix = utf8("проверка целостности: ");
    QStringList engineLines;
    QStringList problems;
    for (const QString& p : found) {
        // Findings without the prefix are passed on as they are; those with it are taken apart to
        // be counted and summed up below.
        if (!p.startsWith(integrityPrefix)) {
            problems << p;
            continue;
        }
        for (const QString& line :
             p.mid(integrityPrefix.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // SQLite begins heading lines with three asterisks. They name the place of the damage
            // and are not errors, so they must not be counted.
            if (!line.startsWith(utf8("***")))
                engineLines << line.trimmed();
        }
    }
    // With five lines the sentence gives the number 5, the first three joined by semicolons and
    // then an ellipsis; with three or fewer there is no ellipsis. Text and ellipsis go into one
    // arg call, so a percent sign in the engine's text is not taken for a placeholder.
    if (!engineLines.isEmpty())
        problems
            << utf8("файл повреждён: проверка целостности нашла ошибок: %1 (%2%3). Восстановите журнал из "
                    "резервной копии.")
                   .arg(engineLines.size() >= 100 ? utf8("100 и больше")
                                                  : QString::number(engineLines.size()))
                   .arg(engineLines.mid(0, 3).join(utf8("; ")),
                        engineLines.size() > 3 ? utf8("; …") : QString());
    // Saved conditions the engine will not run; not worth trying on a file that is damaged.
    if (engineLines.isEmpty()) {
        for (const FilterProblem& p : checkFilters(connection))
            problems << describeFilterProblem(p);
    }
    // The query needs a readable log table with the expected columns, so it waits until everything
    // before it has come out clear. A frequency finding is therefore the only one in the list.
    if (problems.isEmpty()) {
        try {
            if (const QString p = frequencyProblem(connection); !p.isEmpty())
                problems << p;
        } catch (const data::DbError& e) {
            problems << e.message();
        }
    }
    return problems;
}

// Returns true if the schema was upgraded and false if there was nothing to do. Unlike checkLog it
// lets errors through to the caller.
bool upgradeLog(const QString& path)
{
    data::Connection connection;
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
    // Comes before the index test, so it applies even to a log that turns out to need no upgrade.
    connection.requireWritable();
    // The old list indexes are the sign of a log to upgrade; without them the function returns
    // before any change to the schema.
    if (!data::hasOldListIndexes(connection.handle()))
        return false;
    data::upgradeSchema(connection.handle());
    return true;
}

} // namespace logtool
