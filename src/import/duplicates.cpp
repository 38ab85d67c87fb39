/*
 * Finds incoming records that repeat the log or an earlier line. Each incoming record is reduced
 * to a key of the fields its format carries, and only the key's hash is kept, in a sorted list.
 * Stored records are fetched by frequency, passed through the losses of an export with
 * asWrittenBy, and looked up in that list by hash. A hash match only nominates a pair: the full
 * keys are made again and compared before a record is marked.
 */
#include "duplicates.h"

#include "connection.h"
#include "modes.h"
#include "names.h"
#include "sqlite.h"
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
    // SDR++ is not here: its frequencies are compared unrounded.
    return format == Format::Sdrsharp || format == Format::Gqrx || format == Format::Chirp;
}

// A number as libxlsxwriter writes it (16 significant digits) and read back.
double asSpreadsheetNumber(double value)
{
    char buf[64];
    // Sixteen digits do not always restore a double, so the stored value must go through the same
    // loss: 0.30000000000000004 comes back as 0.3. These functions ignore the locale.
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
    // Only a bare date or a date with hours, minutes and seconds is converted; other text is
    // compared as it stands.
    if (n != 3 && n != 6)
        return text;
    const QDate date(year, month, day);
    if (!date.isValid())
        return text;
    // Seconds are rounded and may carry into the next day: "2024-01-05 23:59:60" makes 86400
    // seconds and gives "2024-01-06", with no time because midnight is shown as a bare date.
    const qint64 secs = qint64(hour) * 3600 + qint64(minute) * 60 + std::llround(seconds);
    const QDateTime when = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(secs);
    return secs % 86400 ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : when.toString(QStringLiteral("yyyy-MM-dd"));
}

// The leading byte keeps a missing frequency apart from a frequency of 0.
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
    // Without the length, the fields "ab", "c" and "a", "bc" would run together into the same key.
    const auto size = uint32_t(text.size());
    char bytes[sizeof size];
    std::memcpy(bytes, &size, sizeof size);
    key.append(bytes, sizeof bytes);
    key.append(reinterpret_cast<const char*>(text.constData()), size_t(text.size()) * sizeof(QChar));
}

// A name SDR++'s export made unique: "name (2)" stands for "name".
std::optional<QString> withoutNumber(const QString& name)
{
    // Numbers start at 2 and have no leading zero, so "Name (1)" is left alone. Only the last
    // number goes: "A (2) (3)" gives "A (2)".
    static const QRegularExpression numbered(QStringLiteral("^(.+) \\(([2-9]|[1-9][0-9]+)\\)$"));
    const QRegularExpressionMatch m = numbered.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// One candidate for a match. It holds a place in the list instead of the key, which is rebuilt
// when needed.
struct Entry {
    uint64_t hash;
    uint32_t index;
    bool unnumbered; // the key of the record's name without its number, matched only against the log
    bool operator<(const Entry& o) const
    {
        // Within one hash, full names come before unnumbered ones and then follow file order. The
        // search inside the file relies on both.
        return std::tie(hash, unnumbered, index) < std::tie(o.hash, o.unnumbered, o.index);
    }
};

uint64_t hashOf(const std::string& key)
{
    return std::hash<std::string_view>()(key);
}

} // namespace

Record asWrittenBy(Format format, const Record& stored)
{
    // EiBi needs no conversion here because comparedFields picks out the few fields it compares.
    if (format == Format::Csv || format == Format::Eibi)
        return stored;
    if (format == Format::Xlsx) {
        Record r = stored;
        if (r.freqRx)
            r.freqRx = asSpreadsheetNumber(*r.freqRx);
        if (r.freqTx)
            r.freqTx = asSpreadsheetNumber(*r.freqTx);
        r.data = asSpreadsheetDate(r.data);
        return r;
    }
    Record r;
    if (!stored.freqRx)
        return r; // no bookmark: nothing read back can equal it
    bool renamed = false;
    r.freqRx = roundsToHertz(format) ? double(std::llround(*stored.freqRx)) : *stored.freqRx;
    r.pr = exportedName(format, stored, &renamed).trimmed();
    switch (format) {
    case Format::Sdrpp:
        // Going to the format's mode and back makes modes that the format cannot tell apart equal,
        // as they would be after a real export.
        r.mode = modeFromSdrpp(sdrppMode(stored.mode));
        break;
    case Format::Sdrsharp:
        r.mode = modeFromSdrsharp(sdrsharpMode(stored.mode));
        r.sl = replaceForbidden(stored.sl, {}, QLatin1Char(' '), &renamed).trimmed();
        break;
    case Format::Gqrx:
        r.mode = modeFromGqrx(gqrxMode(stored.mode));
        r.sl = serviceFromGqrxTags(gqrxTag(stored.sl, &renamed));
        break;
    case Format::Chirp:
        r.mode = modeFromChirp(chirpMode(stored.mode));
        r.comment = stored.comment;
        // Written as a duplex sign and a shift in whole hertz from the receive frequency.
        if (stored.freqTx && std::llround(*stored.freqTx) != std::llround(*stored.freqRx)) {
            // The shift is rounded, not the transmit frequency: 1000.4 and 1600.6 give 1000 and a
            // shift of 600, so 1600 comes back, although 1600.6 alone would round to 1601.
            const double shift = double(std::llround(std::fabs(*stored.freqTx - *stored.freqRx)));
            r.freqTx = *stored.freqTx > *stored.freqRx ? *r.freqRx + shift : *r.freqRx - shift;
        }
        break;
    default:
        break;
    }
    return r;
}

// Keys are comparable only within one format, since the format decides which fields go in and in
// what order.
std::string comparedFields(Format format, const Record& r)
{
    using Text = QString Record::*;
    static const Text kAll[] = {&Record::data,    &Record::qthRx, &Record::mode, &Record::qth,
                                &Record::sl,      &Record::pr,    &Record::type, &Record::call,
                                &Record::comment, &Record::none};
    static const Text kBookmark[] = {&Record::pr, &Record::mode};
    static const Text kGrouped[] = {&Record::pr, &Record::mode, &Record::sl};
    static const Text kMemory[] = {&Record::pr, &Record::mode, &Record::comment};
    static const Text kSchedule[] = {&Record::pr, &Record::comment};
    std::span<const Text> texts;
    switch (format) {
    case Format::Csv:
    case Format::Xlsx:
        texts = kAll;
        break;
    case Format::Sdrpp:
        texts = kBookmark;
        break;
    case Format::Sdrsharp:
    case Format::Gqrx:
        texts = kGrouped;
        break;
    case Format::Chirp:
        texts = kMemory;
        break;
    case Format::Eibi:
        texts = kSchedule;
        break;
    }
    std::string key;
    key.reserve(64);
    appendFrequency(key, r.freqRx);
    if (format == Format::Csv || format == Format::Xlsx || format == Format::Chirp)
        appendFrequency(key, r.freqTx);
    for (const Text text : texts)
        appendText(key, r.*text);
    return key;
}

std::vector<bool> findDuplicates(data::Connection& log, Format format, const std::vector<Record>& records)
{
    std::vector<bool> duplicate(records.size());
    std::vector<Entry> entries;
    entries.reserve(records.size());
    std::vector<double> frequencies;
    frequencies.reserve(records.size());
    bool withoutFrequency = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        entries.push_back({hashOf(comparedFields(format, r)), uint32_t(i), false});
        // "Name (2)" may stand for a stored "Name", so a numbered record gets a second entry under
        // the bare name. Its full name keeps its own entry, for a log that really holds the
        // number.
        if (format == Format::Sdrpp) {
            if (const std::optional<QString> name = withoutNumber(r.pr)) {
                Record unnumbered = r;
                unnumbered.pr = *name;
                entries.push_back({hashOf(comparedFields(format, unnumbered)), uint32_t(i), true});
            }
        }
        if (r.freqRx)
            frequencies.push_back(*r.freqRx);
        else
            withoutFrequency = true;
    }
    std::sort(entries.begin(), entries.end());
    const auto keyOf = [&](const Entry& e) {
        if (!e.unnumbered)
            return comparedFields(format, records[e.index]);
        Record unnumbered = records[e.index];
        // The name is known to match, because such an entry is made only when withoutNumber
        // succeeded.
        unnumbered.pr = *withoutNumber(unnumbered.pr);
        return comparedFields(format, unnumbered);
    };

    // Within the file: a record equal to an earlier one. Records of one hash are few; their keys are
    // made again only then.
    for (size_t from = 0; from < entries.size();) {
        size_t to = from + 1;
        // Takes the run of full-name entries with one hash. Unnumbered ones are kept out, or "Name
        // (2)" would count as a repeat of "Name" in the same file.
        while (to < entries.size() && entries[to].hash == entries[from].hash && !entries[to].unnumbered)
            ++to;
        if (!entries[from].unnumbered && to - from > 1) {
            std::vector<std::string> keys;
            for (size_t i = from; i < to; ++i) {
                keys.push_back(keyOf(entries[i]));
                for (size_t j = from; j < i; ++j) {
                    // Entries of a run are in file order, so the later record is marked and the
                    // first one stays.
                    if (keys[j - from] == keys.back()) {
                        duplicate[entries[i].index] = true;
                        break;
                    }
                }
            }
        }
        from = to;
        while (from < entries.size() && entries[from].unnumbered)
            ++from;
    }

    // In the log: the records on each frequency the file has (in whole hertz for the formats that round,
    // about the last digit of the sixteen a spreadsheet keeps), asked for through the list's index before
    // anything is added.
    sqlite3* db = log.handle();
    {
        // With an empty log only the repeats within the file remain to report.
        data::Statement any(db, QStringLiteral("select 1 from log limit 1"));
        if (!any.step())
            return duplicate;
    }
    const QString columns = columnList();
    const auto visitStored = [&](data::Statement& s) {
        while (s.step()) {
            const std::string key = comparedFields(format, asWrittenBy(format, Row(s.handle()).record()));
            const Entry probe{hashOf(key), 0, false};
            // Compares hashes alone, so the search lands on the first entry of that hash, of
            // either kind.
            auto it = std::lower_bound(entries.begin(), entries.end(), probe,
                                       [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
            for (; it != entries.end() && it->hash == probe.hash; ++it) {
                // The loop goes on after a match, as one stored record can answer for several
                // incoming ones.
                if (!duplicate[it->index] && keyOf(*it) == key)
                    duplicate[it->index] = true;
            }
        }
    };
    std::sort(frequencies.begin(), frequencies.end());
    // Each distinct frequency is asked for once, however many records share it.
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
    data::Statement near(db,
                         QStringLiteral("select %1 from log where freq_rx between ?1 and ?2").arg(columns));
    for (const double f : frequencies) {
        double from = f, to = f;
        if (roundsToHertz(format)) {
            // For 145500000 this asks from 145499999.5 to 145500000.5. Both ends are included; a
            // neighbour caught this way is still rejected by its key.
            from = f - 0.5;
            to = f + 0.5;
        } else if (format == Format::Xlsx) {
            from = f - std::fabs(f) * 1e-15;
            to = f + std::fabs(f) * 1e-15;
        }
        near.bind(1, from);
        near.bind(2, to);
        visitStored(near);
        near.reset();
    }
    if (withoutFrequency) {
        // BETWEEN is never true for NULL, so these records need their own query.
        data::Statement none(db, QStringLiteral("select %1 from log where freq_rx is null").arg(columns));
        visitStored(none);
    }
    return duplicate;
}

} // namespace exchange
