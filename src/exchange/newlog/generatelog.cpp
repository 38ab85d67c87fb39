#include "generatelog.h"

#include "exchangeerror.h"
#include "logbuild.h"
#include "newlog.h"
#include "query.h"
#include "schema.h"

#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace exchange {

using data::utf8;

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform and library (the standard
// distributions are not).
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; } // [0, 1)
    size_t below(size_t n) { return size_t(next() % n); }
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

const char* const kCallLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

template <typename T, size_t N> const T& pick(Random& r, const T (&list)[N])
{
    return list[r.below(N)];
}

// Log-uniform over 10 kHz .. 10 GHz, rounded to five significant digits (and so always whole hertz),
// as frequencies are read off a receiver.
double syntheticFrequency(Random& r)
{
    const double f = 1e4 * std::pow(1e6, r.uniform());
    const double step = std::pow(10.0, std::floor(std::log10(f)) - 4);
    return std::round(f / step) * step;
}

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
    const int year = 1990 + int(r.below(35));
    const int month = 1 + int(r.below(12));
    const int day = 1 + int(r.below(size_t(daysInMonth(year, month))));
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
    buf[0] = r.chance(0.7) ? 'R' : kCallLetters[r.below(26)];
    buf[1] = kCallLetters[r.below(26)];
    buf[2] = char('0' + r.below(10));
    for (int i = 3; i < 6; ++i)
        buf[i] = kCallLetters[r.below(26)];
    buf[6] = 0;
    return 6;
}

// One synthetic observation; a text whose data() is null is NULL.
struct SyntheticRow {
    double rx = 0;
    double tx = 0; // 0: NULL
    char dateBuf[20] = {};
    std::string_view data, qthRx, mode, qth, sl, pr, type, comment;
    std::string call;
    bool hasCall = false;
};

std::string_view optional(Random& r, double nullChance, const char* text)
{
    return r.chance(nullChance) ? std::string_view() : std::string_view(text);
}

void makeRow(Random& r, const std::vector<QByteArray>& modes, const std::vector<QByteArray>& types,
             SyntheticRow& row)
{
    row.rx = syntheticFrequency(r);
    row.tx = r.chance(0.15) ? row.rx + (r.chance(0.5) ? -1 : 1) * std::round(row.rx * 0.004) : 0;
    row.data = r.chance(0.1) ? std::string_view()
                             : std::string_view(row.dateBuf, size_t(syntheticDate(r, row.dateBuf)));
    row.qthRx = optional(r, 0.05, pick(r, kListeningPosts));
    const QByteArray& mode = modes[r.below(modes.size())];
    row.mode = r.chance(0.08) ? std::string_view() : std::string_view(mode.constData(), size_t(mode.size()));
    // Common places come up far more often than rare ones.
    const size_t places = std::size(kPlaces);
    row.qth = optional(r, 0.07, kPlaces[std::min(r.below(places), r.below(places))]);
    row.sl = optional(r, 0.1, pick(r, kServices));
    row.pr = optional(r, 0.07, pick(r, kOwners));
    const QByteArray& type = types[r.below(types.size())];
    row.type = r.chance(0.1) ? std::string_view() : std::string_view(type.constData(), size_t(type.size()));
    const int calls = r.chance(0.5) ? 0 : r.chance(0.8) ? 1 : 2 + int(r.below(2));
    row.hasCall = calls > 0;
    row.call.clear();
    for (int c = 0; c < calls; ++c) {
        char buf[8];
        const int n = syntheticCall(r, buf);
        if (c)
            row.call += "\r\n";
        row.call.append(buf, size_t(n));
    }
    row.comment = optional(r, 0.7, pick(r, kComments));
}

void bindText(sqlite3_stmt* s, int index, std::string_view text)
{
    if (text.data())
        sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_STATIC);
    else
        sqlite3_bind_null(s, index);
}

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

void generateLog(const QString& path, qint64 count, uint64_t seed)
{
    if (count < 0 || count > kMaxGenerated)
        throw ExchangeError(
            utf8("Число наблюдений должно быть от 0 до %1, а указано %2.").arg(kMaxGenerated).arg(count));
    std::vector<QByteArray> modes, types;
    for (const QString& m : defaultModes())
        modes.push_back(m.toUtf8());
    for (const QString& t : defaultTypes())
        types.push_back(t.toUtf8());

    buildLog(path, [&](sqlite3* db) {
        data::exec(db, utf8("PRAGMA cache_size = -65536"));
        // Every generated date is valid by construction (and `check` proves it); testing each one
        // against the table's CHECK would cost a third of the load.
        data::exec(db, utf8("PRAGMA ignore_check_constraints = ON"));
        // Indexes are built once after the load: far cheaper than keeping them sorted row by row.
        data::createSchema(db, false);
        fillBasics(db, {kAllFilter});

        // Many rows per INSERT: the per-statement work (and the AUTOINCREMENT bookkeeping) is paid once
        // per batch.
        constexpr int kBatch = 64;
        data::Statement batchInsert(db, insertStatement(kBatch));
        data::Statement singleInsert(db, insertStatement(1));
        std::vector<SyntheticRow> rows(kBatch);
        Random r(seed);
        qint64 done = 0;
        for (; done + kBatch <= count; done += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                makeRow(r, modes, types, rows[size_t(i)]);
                bindRow(batchInsert.handle(), i * kInsertColumns, rows[size_t(i)]);
            }
            batchInsert.step();
            batchInsert.reset();
        }
        for (; done < count; ++done) {
            makeRow(r, modes, types, rows[0]);
            bindRow(singleInsert.handle(), 0, rows[0]);
            singleInsert.step();
            singleInsert.reset();
        }
        data::exec(db, utf8("PRAGMA ignore_check_constraints = OFF"));
        data::createIndexes(db);
    });
}

} // namespace exchange
