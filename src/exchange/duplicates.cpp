#include "duplicates.h"

#include "connection.h"
#include "modes.h"
#include "names.h"
#include "schema.h"
#include "sqlite.h"
#include "tablerecords.h"
#include "writers.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <sqlite3.h>

namespace exchange {

namespace {

// The formats that write whole hertz.
bool roundsToHertz(Format format)
{
    return format == Format::Sdrsharp || format == Format::Gqrx || format == Format::Chirp;
}

// A number as libxlsxwriter writes it (16 significant digits) and read back.
double asSpreadsheetNumber(double value)
{
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    double back = value;
    std::from_chars(buf, written.ptr, back);
    return back;
}

// A date as the spreadsheet writer stores it (a day number) and the reader gives it back.
QString asSpreadsheetDate(const QString& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    const QByteArray bytes = text.toUtf8();
    const int n = std::sscanf(bytes.constData(), "%4d-%2d-%2d %2d:%2d:%lf", &year, &month, &day, &hour,
                              &minute, &seconds);
    if (n != 3 && n != 6)
        return text;
    const QDate date(year, month, day);
    if (!date.isValid())
        return text;
    const qint64 secs = qint64(hour) * 3600 + qint64(minute) * 60 + std::llround(seconds);
    const QDateTime when = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(secs);
    return secs % 86400 ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : when.toString(QStringLiteral("yyyy-MM-dd"));
}

void appendFrequency(std::string& key, const std::optional<double>& value)
{
    if (!value) {
        key.push_back('\0');
        return;
    }
    const double v = *value == 0 ? 0.0 : *value; // -0 is written as 0
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    key.push_back('\1');
    key.append(bytes, sizeof bytes);
}

// The text's UTF-16 as it is held, behind its length: equal exactly when the texts are, with no conversion.
void appendText(std::string& key, const QString& text)
{
    const auto size = uint32_t(text.size());
    char bytes[sizeof size];
    std::memcpy(bytes, &size, sizeof size);
    key.append(bytes, sizeof bytes);
    key.append(reinterpret_cast<const char*>(text.constData()), size_t(text.size()) * sizeof(QChar));
}

// A name SDR++'s export made unique: "name (2)" stands for "name".
std::optional<QString> withoutNumber(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(.+) \\(([2-9]|[1-9][0-9]+)\\)$"));
    const QRegularExpressionMatch m = numbered.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

} // namespace

std::optional<Record> asWrittenBy(Format format, const Record& stored)
{
    if (format == Format::Eibi)
        return stored;
    // A frequency no radio has goes to our tables as none.
    const auto radio = [](std::optional<double>& hz) {
        if (hz && !isRadioFrequency(*hz))
            hz.reset();
    };
    if (format == Format::Csv) {
        Record r = stored;
        r.data = logDate(r.data);
        radio(r.freqRx);
        radio(r.freqTx);
        return r;
    }
    if (format == Format::Xlsx) {
        Record r = stored;
        radio(r.freqRx);
        radio(r.freqTx);
        if (r.freqRx)
            r.freqRx = asSpreadsheetNumber(*r.freqRx);
        if (r.freqTx)
            r.freqTx = asSpreadsheetNumber(*r.freqTx);
        r.data = asSpreadsheetDate(r.data);
        return r;
    }
    if (!stored.freqRx || !inFrequencyRange(format, *stored.freqRx))
        return std::nullopt; // no bookmark
    Record r;
    bool renamed = false;
    r.freqRx = roundsToHertz(format) ? double(std::llround(*stored.freqRx)) : *stored.freqRx;
    r.pr = exportedName(format, stored, &renamed);
    if (format != Format::Sdrpp) // whose reader takes a name as it stands
        r.pr = r.pr.trimmed();
    switch (format) {
    case Format::Sdrpp:
        r.mode = modeFromSdrpp(sdrppMode(stored.mode));
        break;
    case Format::Sdrsharp:
        r.mode = modeFromSdrsharp(sdrsharpMode(stored.mode));
        r.sl = sdrsharpGroup(stored.sl, &renamed).trimmed();
        break;
    case Format::Gqrx:
        r.mode = modeFromGqrx(gqrxMode(stored.mode));
        r.sl = serviceFromGqrxTags(gqrxTags(stored.sl, &renamed).join(QLatin1Char(',')));
        break;
    case Format::Chirp:
        r.mode = modeFromChirp(chirpMode(stored.mode));
        r.comment = stored.comment;
        // Written as a duplex sign and a shift in whole hertz from the receive frequency, simplex when the
        // two are equal; none, or one the radio cannot reach, as receive only.
        if (stored.freqTx && inFrequencyRange(format, *stored.freqTx))
            r.freqTx = double(std::llround(*stored.freqTx));
        break;
    default:
        break;
    }
    return r;
}

namespace {

using Text = QString Record::*;

// The texts `format` compares, in order.
std::span<const Text> comparedTexts(Format format)
{
    static const Text kAll[] = {&Record::data,    &Record::qthRx, &Record::mode, &Record::qth,
                                &Record::sl,      &Record::pr,    &Record::type, &Record::call,
                                &Record::comment, &Record::none};
    static const Text kBookmark[] = {&Record::pr, &Record::mode};
    static const Text kGrouped[] = {&Record::pr, &Record::mode, &Record::sl};
    static const Text kMemory[] = {&Record::pr, &Record::mode, &Record::comment};
    // A slot of the same station at another site is another transmission.
    static const Text kSchedule[] = {&Record::pr, &Record::qth, &Record::comment};
    switch (format) {
    case Format::Csv:
    case Format::Xlsx:
        return kAll;
    case Format::Sdrpp:
        return kBookmark;
    case Format::Sdrsharp:
    case Format::Gqrx:
        return kGrouped;
    case Format::Chirp:
        return kMemory;
    case Format::Eibi:
    case Format::Adif: // written only
        break;
    }
    return kSchedule;
}

// Whether `format` compares the transmit frequency besides the receive one.
bool comparesTransmit(Format format)
{
    return format == Format::Csv || format == Format::Xlsx || format == Format::Chirp;
}

// comparedFields() into `key`, whose room is used again.
void makeComparedFields(Format format, const Record& r, std::string& key)
{
    key.clear();
    appendFrequency(key, r.freqRx);
    if (comparesTransmit(format))
        appendFrequency(key, r.freqTx);
    for (const Text text : comparedTexts(format))
        appendText(key, r.*text);
    // EiBi's description holds the hours, days, language and target; a slot of other dates or persistence
    // is another slot all the same.
    if (format == Format::Eibi) {
        for (const data::Slot& s : r.onAir)
            key += std::to_string(s.when.fromDay) + '-' + std::to_string(s.when.toDay) + '/' +
                   std::to_string(s.persistence) + ';';
    }
}

uint64_t hashFrequency(const std::optional<double>& value, uint64_t seed)
{
    if (!value)
        return hashBytes(nullptr, 0, seed);
    const double v = *value == 0 ? 0.0 : *value; // as appendFrequency()
    return hashBytes(&v, sizeof v, seed + 1);
}

// The columns of comparedTexts(), as textColumn() numbers them.
std::vector<int> comparedColumns(Format format)
{
    std::vector<int> columns;
    for (const Text text : comparedTexts(format)) {
        for (int c = 2; c < kColumnCount; ++c) {
            if (textColumn(c) == text)
                columns.push_back(c);
        }
    }
    return columns;
}

// A hash of comparedFields() without making them, from the texts in UTF-8 (`columns`: comparedColumns()):
// equal fields hash equal.
uint64_t comparedFieldsHash(Format format, const Record& r, const Utf8Texts& utf8,
                            const std::vector<int>& columns)
{
    uint64_t h = hashFrequency(r.freqRx, 0);
    if (comparesTransmit(format))
        h = hashFrequency(r.freqTx, h);
    for (const int c : columns)
        h = hashBytes(utf8[c].data(), utf8[c].size(), h);
    return h;
}

} // namespace

std::string comparedFields(Format format, const Record& r)
{
    std::string key;
    makeComparedFields(format, r, key);
    return key;
}

struct DuplicateCheck::Statements {
    data::Statement near;
    data::Statement none;
    std::optional<data::Statement> dates; // a stored record's slots, for EiBi
};

namespace {

// Our own tables carry the owner and the place as they are: the list's index (freq_rx, k, qth, pr) narrows
// the candidates to them. The engine compares these columns without case, so it finds the equal ones
// among others, and the keys decide.
bool carriesPlaceAndOwner(Format format)
{
    return format == Format::Csv || format == Format::Xlsx;
}

// The largest key of the log, none when it is empty.
std::optional<qint64> lastKey(sqlite3* db)
{
    data::Statement last(db, QStringLiteral("select max(k) from log"));
    if (last.step() && !last.isNull(0))
        return last.columnInt64(0);
    return std::nullopt;
}

} // namespace

DuplicateCheck::DuplicateCheck(data::Connection& log, Format format, qint64 inputBytes)
    : m_format(format), m_lastKey(lastKey(log.handle())), m_comparedColumns(comparedColumns(format)),
      m_added(m_lastKey ? 0 : uint64_t(std::max<qint64>(inputBytes, 0)))
{
    sqlite3* db = log.handle();
    const QString columns = QStringLiteral("select k, ") + columnList() + QStringLiteral(" from log where ");
    // An empty text and none are the same to the tables, which write both as nothing (old logs hold both).
    const QString narrowed = carriesPlaceAndOwner(format)
                                 ? QStringLiteral(" and ifnull(qth, '') = ?3 and ifnull(pr, '') = ?4")
                                 : QString();
    // A record without a frequency is no bookmark: in every format only our own tables and the file's own
    // records (whose owner is as read) can equal it.
    const QString owner =
        carriesPlaceAndOwner(format) ? narrowed : QStringLiteral(" and ifnull(pr, '') = ?4");
    m_statements.reset(
        new Statements{data::Statement(db, columns + QStringLiteral("freq_rx between ?1 and ?2") + narrowed),
                       data::Statement(db, columns +
                                               (carriesPlaceAndOwner(format)
                                                    // which our tables write without a frequency
                                                    ? QStringLiteral("(freq_rx is null or freq_rx < 0 "
                                                                     "or freq_rx > 3e12)")
                                                    : QStringLiteral("freq_rx is null")) +
                                               owner),
                       {}});
    if (format == Format::Eibi && data::hasScheduleTable(db))
        m_statements->dates.emplace(
            db, QStringLiteral("select from_day, to_day, coalesce(persistence, -1) from "
                               "schedule where k = ?1 order by start_min, end_min, rowid"));
}

Record DuplicateCheck::storedRecord(const Row& row, qint64 key)
{
    Record r = row.record();
    if (!m_statements->dates)
        return r;
    data::Statement& dates = *m_statements->dates;
    dates.bind(1, key);
    while (dates.step()) {
        data::Slot s;
        s.when.fromDay = int(dates.columnInt64(0));
        s.when.toDay = int(dates.columnInt64(1));
        s.persistence = int(dates.columnInt64(2));
        r.onAir.push_back(s);
    }
    dates.reset();
    return r;
}

DuplicateCheck::~DuplicateCheck() = default;

bool DuplicateCheck::mayBeDuplicate(const Record& record, const Utf8Texts& utf8)
{
    // Every record the log holds is then one of the file's, and each went through here.
    return m_lastKey || m_added.testAndAdd(comparedFieldsHash(m_format, record, utf8, m_comparedColumns));
}

bool DuplicateCheck::isDuplicate(const Record& record)
{
    m_timelessMatch.reset();
    makeComparedFields(m_format, record, m_key);
    const std::string& key = m_key;
    // A stored EiBi record without times (added before they were kept) equals the line in the rest.
    std::string timelessKey;
    if (m_format == Format::Eibi && m_lastKey && !record.onAir.isEmpty()) {
        Record timeless = record;
        timeless.onAir.clear();
        timelessKey = comparedFields(m_format, timeless);
    }
    // SDR++'s export numbers a repeated name: «a (2)» stands for the log's «a».
    std::string unnumberedKey;
    if (m_format == Format::Sdrpp && m_lastKey) {
        if (const std::optional<QString> name = withoutNumber(record.pr)) {
            Record unnumbered = record;
            unnumbered.pr = *name;
            unnumberedKey = comparedFields(m_format, unnumbered);
        }
    }
    data::Statement& s = record.freqRx ? m_statements->near : m_statements->none;
    if (record.freqRx) {
        // In whole hertz for the formats that round, about the last digit of the sixteen a spreadsheet
        // keeps.
        const double f = *record.freqRx;
        double from = f, to = f;
        if (roundsToHertz(m_format)) {
            from = f - 0.5;
            to = f + 0.5;
        } else if (m_format == Format::Xlsx) {
            from = f - std::fabs(f) * 1e-15;
            to = f + std::fabs(f) * 1e-15;
        }
        s.bind(1, from);
        s.bind(2, to);
    }
    // Never NULL, as ifnull() above makes the stored side.
    const auto bindText = [&s](int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        s.bindUtf8(index, utf8.isEmpty() ? std::string_view("", 0)
                                         : std::string_view(utf8.constData(), size_t(utf8.size())));
    };
    if (carriesPlaceAndOwner(m_format))
        bindText(3, record.qth);
    if (carriesPlaceAndOwner(m_format) || !record.freqRx)
        bindText(4, record.pr);
    bool found = false;
    while (!found && s.step()) {
        const Row row(s.handle(), 1);
        if (!m_lastKey || s.columnInt64(0) > *m_lastKey) {
            // A line above in the file, stored as it was read.
            found = comparedFields(m_format, storedRecord(row, s.columnInt64(0))) == key;
            continue;
        }
        const std::optional<Record> written = asWrittenBy(m_format, storedRecord(row, s.columnInt64(0)));
        if (!written)
            continue;
        const std::string stored = comparedFields(m_format, *written);
        found = stored == key || (!unnumberedKey.empty() && stored == unnumberedKey);
        if (!found && !timelessKey.empty() && written->onAir.isEmpty() && stored == timelessKey) {
            found = true;
            m_timelessMatch = s.columnInt64(0);
        }
        // A bookmark its Gqrx file left unnamed goes back so (see the Gqrx writer), where a record of the
        // log's own with nothing to name it by gets its frequency for a name.
        if (!found && m_format == Format::Gqrx && record.pr.isEmpty()) {
            const Record own = row.record();
            if (own.pr.trimmed().isEmpty() && own.call.trimmed().isEmpty() && own.qth.trimmed().isEmpty()) {
                Record unnamed = *written;
                unnamed.pr.clear();
                found = comparedFields(m_format, unnamed) == key;
            }
        }
    }
    s.reset();
    return found;
}

} // namespace exchange
