/*
 * Parses bookmark and channel files of CHIRP, Gqrx, SDR++ and SDR#, and the EiBi schedule, into
 * one common shape, so that a test can compare them with the log whatever their format. A checker
 * turns the bytes into rows, lines, JSON objects or XML elements, tests the values and gathers
 * Entry objects and readable faults in a Checked. A broken rule is recorded, not thrown, and
 * reading goes on where the structure still allows it. An entry with a bad value can therefore
 * stand in the result beside its fault, so a caller has to look at both lists. The CHIRP check
 * builds on csvRows and hertzFromMegahertz; the functions keep no state between calls beyond
 * constant tables.
 */
#pragma once

// What the peers' own readers demand of a file, written down from their documented rules (interchange
// notes) and independent of our readers: each checker reads a whole file, lists the entries it finds and
// every rule a line breaks. Used on our exports, and to find in the peers' real files what adding them
// must give.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <vector>

namespace peerrules {

// The checkers fill this by position in braces (hertz, name, tags, fields), so reordering the
// members would break them or silently change their meaning.
struct Entry {
    qint64 hertz = 0;
    QString name;
    QStringList tags; // Gqrx's tags, SDR#'s group, SDR++'s list
    // Every field the file gives the entry, by the program's own names, as the program reads it.
    QMap<QString, QString> fields;
};

// An empty fault list says that the rules tested here hold; it does not say that any entry was
// found.
struct Checked {
    std::vector<Entry> entries;
    QStringList faults;
    // "hertz|name" of every entry, sorted: to compare with what the log holds.
    QStringList keys() const
    {
        // Repeated entries stay repeated, so a comparison also notices a wrong number of copies.
        // The order is that of text, not of numbers: "7100000|A" comes after "145500000|A", so the
        // other side must be sorted as strings too.
        QStringList k;
        for (const Entry& e : entries)
            k << QStringLiteral("%1|%2").arg(e.hertz).arg(e.name);
        k.sort();
        return k;
    }
};

// "145.500000" as whole hertz, from the digits; -1 when it is not a number of megahertz with a point.
inline qint64 hertzFromMegahertz(const QString& text)
{
    // The fraction may be left out, but a point needs one to six digits after it: "145" and
    // "145.5" match, while "145.", ".5", "145,5", a minus sign and a seventh decimal do not.
    static const QRegularExpression form(QStringLiteral("^(\\d+)(?:\\.(\\d{1,6}))?$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    // Integer arithmetic keeps every hertz exact. For "145.5" the fraction "5" is padded on the
    // right to "500000", giving 145000000 + 500000 = 145500000; a missing fraction pads to
    // "000000" and adds nothing.
    return m.captured(1).toLongLong() * 1000000 +
           m.captured(2).leftJustified(6, QLatin1Char('0')).toLongLong();
}

// RFC 4180 rows, each with the line it starts on; `crlf` is cleared when a line ends in LF alone.
inline std::vector<std::pair<int, QStringList>> csvRows(const QString& text, bool* crlf, QStringList& faults)
{
    std::vector<std::pair<int, QStringList>> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one, where commas and line ends are plain
    // text.
    bool quoted = false;
    // Stays set after the closing quote until the field ends, so that stray text behind the quote
    // can be told from an ordinary unquoted field.
    bool wasQuoted = false;
    int line = 1;
    int rowLine = 1;
    *crlf = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote stands for one quote character, and the extra step of the index
            // keeps the second from closing the field: "a""b" in quotes reads as a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Line ends inside quotes belong to the field but still count, so later rows
                // report their true line. They do not touch `crlf`, which concerns row ends.
                line += c == QLatin1Char('\n');
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field at the field's start; further in, as in 5"x, it falls
        // through to the last branch and is kept as an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
                *crlf = false;
            // The row is closed by the LF, so the CR of a CR LF pair is passed over here;
            // otherwise each pair would yield an extra empty row.
            if (c == QLatin1Char('\r'))
                continue;
            // An empty line comes out as a row with one empty field, not as no row, so checkChirp
            // sees it and reports its field count.
            row << field;
            rows.emplace_back(rowLine, row);
            row.clear();
            field.clear();
            wasQuoted = false;
            rowLine = ++line;
        } else {
            // Reported for each stray character, so two characters behind the quote give two
            // faults; the text is still added to the field.
            if (wasQuoted)
                faults << QStringLiteral("line %1: text after a closing quote").arg(line);
            field += c;
        }
    }
    // An open quote swallows the rest of the text, so the start of the row is a better pointer
    // than the current line, which by now is the last.
    if (quoted)
        faults << QStringLiteral("line %1: a quote left open").arg(rowLine);
    // The last row may lack a line end. After a final LF both are empty, and no extra row is made.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.emplace_back(rowLine, row);
    }
    return rows;
}

// CHIRP's generic CSV, as its driver since 2023 reads it. `ownPowers`: power levels a file of CHIRP's own
// users had, which go back as they came (CHIRP's own stock lists carry 5.0W), beside the generic radio's.
inline Checked checkChirp(const QByteArray& bytes, const QSet<QString>& ownPowers = {})
{
    Checked c;
    QByteArray body = bytes;
    // A UTF-8 byte order mark is accepted and must not become part of the first column's name.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    bool crlf = true;
    const auto rows = csvRows(QString::fromUtf8(body), &crlf, c.faults);
    if (!crlf)
        c.faults << QStringLiteral("a line ends in LF, not CR LF");
    if (rows.empty()) {
        c.faults << QStringLiteral("no header");
        return c;
    }
    const QStringList header = rows.front().second;
    const QStringList expected =
        QStringLiteral("Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
                       "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE")
            .split(QLatin1Char(','));
    // A wrong header does not stop the check: cells are looked up by column name, so the rows can
    // still be read and their own faults listed.
    if (header != expected)
        c.faults << QStringLiteral("the header is not CHIRP's: %1").arg(header.join(QLatin1Char(',')));
    // A column missing from the header reads as an empty string. That passes for Duplex, where
    // empty is a legal value, but is a fault for Power, Mode or TStep.
    const auto col = [&](const QStringList& row, const char* name) {
        const qsizetype i = header.indexOf(QString::fromLatin1(name));
        return i >= 0 && i < row.size() ? row[i] : QString();
    };
    static const QStringList duplexes = {QString(), QStringLiteral("+"), QStringLiteral("-"),
                                         QStringLiteral("split"), QStringLiteral("off")};
    static const QStringList modes =
        QStringLiteral(
            "WFM,FM,NFM,AM,NAM,USB,LSB,CW,DV,DMR,P25,NXDN,RTTY,DIG,PKT,NCW,NCWR,CWR,RTTYR,FSK,FSKR,DN,Auto")
            .split(QLatin1Char(','));
    // The first group takes the number without its unit, so "50", "50W" and "50.0 W" all compare
    // equal to the level 50.
    static const QRegularExpression power(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*W?$"));
    static const QList<double> levels = {0.1, 50, 1500}; // the generic radio's own
    static const QList<double> steps = {5.0, 6.25, 10.0, 12.5, 15.0, 20.0, 25.0, 30.0, 50.0, 100.0};
    constexpr qint64 lowest = 1;
    constexpr qint64 highest = 10000000000;
    const auto inRange = [&](qint64 hz) { return hz >= lowest && hz < highest; }; // 10 GHz itself is out
    QSet<QString> locations;
    for (size_t i = 1; i < rows.size(); ++i) {
        const auto& [line, row] = rows[i];
        // Comment rows are left out before the field count is tested, since they need not have the
        // header's number of fields.
        if (!row.isEmpty() && row.first().startsWith(QLatin1Char('#')))
            continue;
        const QString at = QStringLiteral("line %1: ").arg(line);
        // With a different number of fields the values can no longer be matched to their columns,
        // so the row gives no entry.
        if (row.size() != header.size()) {
            c.faults << at + QStringLiteral("%1 fields against %2 in the header")
                                 .arg(row.size())
                                 .arg(header.size());
            continue;
        }
        bool ok = false;
        const QString location = col(row, "Location");
        // The number itself is not needed; the call is made for `ok`.
        location.toInt(&ok);
        if (!ok || locations.contains(location))
            c.faults << at + QStringLiteral("Location «%1» is not a number of its own").arg(location);
        // Recorded before empty memories are dropped, so an empty memory still occupies its number
        // and a later row that reuses it is a fault.
        locations.insert(location);
        // Unreadable text gives -1, which is not an empty memory and goes on to fail the range
        // test; "0.000000" gives 0 and is dropped without a fault.
        const qint64 rx = hertzFromMegahertz(col(row, "Frequency"));
        if (rx == 0)
            continue; // an empty memory: CHIRP drops it
        if (!inRange(rx))
            c.faults << at + QStringLiteral("Frequency «%1» outside 1 Hz..10 GHz (10 GHz itself out)")
                                 .arg(col(row, "Frequency"));
        const QString duplex = col(row, "Duplex");
        if (!duplexes.contains(duplex))
            c.faults << at + QStringLiteral("Duplex «%1»").arg(duplex);
        // An empty Offset is a fault even without a shift, because the parser returns -1 for it;
        // "0.000000" passes.
        const qint64 offset = hertzFromMegahertz(col(row, "Offset"));
        if (offset < 0)
            c.faults << at + QStringLiteral("Offset «%1» is not megahertz").arg(col(row, "Offset"));
        // With "+" and "-" the offset is a distance, with "split" it is the transmit frequency
        // itself. Receiving on 145600000 with "-" and 0.600000 gives 145000000; "split" with
        // 433.000000 gives 433000000 whatever the receive frequency. The other values leave
        // transmit equal to receive.
        const qint64 tx = duplex == QStringLiteral("+")       ? rx + offset
                          : duplex == QStringLiteral("-")     ? rx - offset
                          : duplex == QStringLiteral("split") ? offset
                                                              : rx;
        if (!inRange(tx))
            c.faults << at + QStringLiteral("the transmit frequency %1 Hz is out of range").arg(tx);
        // A power passes either by its number, against the generic levels, or by its exact text in
        // `ownPowers`: "5.0W" listed there does not admit "5W".
        const auto p = power.match(col(row, "Power"));
        if (!p.hasMatch())
            c.faults << at + QStringLiteral("Power '%1' is not a power CHIRP accepts").arg(col(row, "Power"));
        else if (!levels.contains(p.captured(1).toDouble()) && !ownPowers.contains(col(row, "Power")))
            c.faults
                << at + QStringLiteral("power %1 is not a level of the generic radio").arg(col(row, "Power"));
        if (!modes.contains(col(row, "Mode")))
            c.faults << at + QStringLiteral("Mode «%1»").arg(col(row, "Mode"));
        // The conversion sets `ok` before the right side of || reads it, so the order of the two
        // tests matters.
        if (!steps.contains(col(row, "TStep").toDouble(&ok)) || !ok)
            c.faults << at + QStringLiteral("TStep «%1»").arg(col(row, "TStep"));
        const QString name = col(row, "Name");
        if (name.size() > 999)
            c.faults << at + QStringLiteral("a name of %1 characters").arg(name.size());
        for (const QChar ch : name) {
            // Printable ASCII, space to tilde, is accepted; the break keeps it to one fault per
            // name however many characters are outside.
            if (ch.unicode() < 0x20 || ch.unicode() > 0x7E) {
                c.faults << at + QStringLiteral("the name «%1» is not in Latin letters").arg(name);
                break;
            }
        }
        // Value faults above do not hold the entry back. Its name is trimmed for keys(), while the
        // fields below keep the cell's text as it stands.
        Entry e{rx, name.trimmed(), {}, {}};
        // This `i` counts columns and hides the row index of the outer loop.
        for (qsizetype i = 0; i < header.size(); ++i) {
            // The memory's number is its place in the radio, given anew by an export.
            if (header[i] != QStringLiteral("Location"))
                e.fields.insert(header[i], row.value(i));
        }
        c.entries.push_back(e);
    }
    // Reached with a bare header as well as with rows that were all comments, empty memories or of
    // the wrong length.
    if (c.entries.empty())
        c.faults << QStringLiteral("No channels found");
    return c;
}

// Letter case is ignored but the rest must match in full: "narrow fm" passes, plain "FM" does not.
inline bool isGqrxModulation(const QString& m)
{
    static const QStringList names = {
        QStringLiteral("AM"),         QStringLiteral("AM-Sync"),    QStringLiteral("LSB"),
        QStringLiteral("USB"),        QStringLiteral("CW-L"),       QStringLiteral("CW-U"),
        QStringLiteral("Narrow FM"),  QStringLiteral("WFM (mono)"), QStringLiteral("WFM (stereo)"),
        QStringLiteral("WFM (oirt)"), QStringLiteral("Raw I/Q"),    QStringLiteral("Demod Off")};
    return names.contains(m, Qt::CaseInsensitive);
}

// Gqrx's bookmarks.csv: tags, one empty line, bookmarks of five fields; every tag a bookmark carries is
// listed once in the tag section, and only those.
inline Checked checkGqrx(const QByteArray& bytes)
{
    Checked c;
    // A file that ends in a line end yields one more, empty, string at the end; the test for empty
    // lines among the bookmarks allows for it.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    QStringList listed;
    QMap<QString, QString> colours;
    QSet<QString> used;
    bool inBookmarks = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString at = QStringLiteral("line %1: ").arg(i + 1);
        // Applies in both sections and before the test for an empty line, so a comment does not
        // end the tag section. A tag line's colour also starts with '#', but it is the second
        // field.
        if (line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (!inBookmarks) {
            // The first empty line switches sections for good. Until then every line is judged as
            // a tag line, so a bookmark placed too early is a fault and gives no entry.
            if (line.trimmed().isEmpty()) {
                inBookmarks = true;
                continue;
            }
            const QStringList f = line.split(QLatin1Char(';'));
            // The size is tested first, which keeps f[1] from being read on a line without a
            // second field. A line refused here does not count as listing its tag, so bookmarks
            // using that tag cause another fault at the end.
            if (f.size() != 2 || !colour.match(f[1].trimmed()).hasMatch())
                c.faults << at + QStringLiteral("not a tag line «name; #rrggbb»");
            else if (listed.contains(f[0].trimmed()))
                c.faults << at + QStringLiteral("the tag «%1» listed again").arg(f[0].trimmed());
            else
                listed << f[0].trimmed();
            // Stored even when the line was faulted; for a repeated tag the last colour wins.
            if (f.size() == 2)
                colours.insert(f[0].trimmed(), f[1].trimmed());
            continue;
        }
        if (line.trimmed().isEmpty()) {
            if (i + 1 < lines.size())
                c.faults << at + QStringLiteral("an empty line among the bookmarks");
            continue;
        }
        const QStringList f = line.split(QLatin1Char(';'));
        // Nothing here escapes a ';', so one inside a name makes six fields and the bookmark is
        // lost.
        if (f.size() != 5) {
            c.faults << at + QStringLiteral("%1 fields, Gqrx ignores the line").arg(f.size());
            continue;
        }
        bool ok = false;
        const qint64 hz = f[0].trimmed().toLongLong(&ok);
        if (!ok || hz <= 0)
            c.faults << at + QStringLiteral("frequency «%1»").arg(f[0].trimmed());
        if (!isGqrxModulation(f[2].trimmed()))
            c.faults << at + QStringLiteral("modulation «%1»").arg(f[2].trimmed());
        // The value is dropped: the bandwidth has to be a whole number, with no range asked of it.
        f[3].trimmed().toLongLong(&ok);
        if (!ok)
            c.faults << at + QStringLiteral("bandwidth «%1»").arg(f[3].trimmed());
        Entry e{hz, f[1].trimmed(), {}, {}};
        e.fields.insert(QStringLiteral("frequency"), f[0].trimmed());
        e.fields.insert(QStringLiteral("name"), f[1].trimmed());
        e.fields.insert(QStringLiteral("modulation"), f[2].trimmed());
        e.fields.insert(QStringLiteral("bandwidth"), f[3].trimmed());
        // Splitting an empty string would give one empty piece, and a bookmark without tags would
        // be reported as having an empty tag.
        if (!f[4].trimmed().isEmpty()) {
            for (const QString& t : f[4].split(QLatin1Char(','))) {
                const QString tag = t.trimmed();
                if (tag.isEmpty())
                    c.faults << at + QStringLiteral("an empty tag");
                e.tags << tag;
                used.insert(tag);
            }
        }
        // The comparable field holds a sorted copy, so "b,a" and "a,b" are equal and "Untagged"
        // equals no tag. The entry's own `tags` keep the file's order and that name.
        QStringList tags = e.tags;
        tags.removeAll(QStringLiteral("Untagged")); // Gqrx's name for none
        tags.sort();
        e.fields.insert(QStringLiteral("tags"), tags.join(QLatin1Char(',')));
        c.entries.push_back(e);
    }
    // A tag's colour belongs to each of its bookmarks.
    for (Entry& e : c.entries) {
        // A tag that the tag section lacks gets an empty colour here and its fault below.
        for (const QString& tag : e.tags) {
            if (tag != QStringLiteral("Untagged"))
                e.fields.insert(QStringLiteral("colour of ") + tag, colours.value(tag));
        }
    }
    if (!inBookmarks)
        c.faults << QStringLiteral("no empty line before the bookmarks");
    // "Untagged" is not excepted: a bookmark that names it needs it listed as well. The set has no
    // fixed order, so neither do these faults.
    for (const QString& tag : used) {
        if (!listed.contains(tag))
            c.faults << QStringLiteral("the tag «%1» is not in the tag section").arg(tag);
    }
    return c;
}

// SDR++'s frequency manager file: its export ({"bookmarks": ...}) or its settings (every list, both
// layouts). Names are the keys: a repeated one would be skipped on import, so `written` (the number of
// bookmarks the writer says it wrote) must equal the keys found.
inline Checked checkSdrpp(const QByteArray& bytes, qint64 written = -1)
{
    Checked c;
    QJsonParseError error;
    // On a parse error the object is empty: the fault is recorded and the lookups below simply
    // find nothing.
    const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
    if (error.error != QJsonParseError::NoError)
        c.faults << QStringLiteral("not JSON: %1").arg(error.errorString());
    // Reads one map of bookmarks, name to object. A null `list` marks an export, whose bookmarks
    // belong to no list.
    const auto take = [&](const QJsonObject& bookmarks, const QString& list, const QJsonValue& shown) {
        for (auto it = bookmarks.begin(); it != bookmarks.end(); ++it) {
            // In the layout without an inner "bookmarks" object the list itself is walked, and a
            // plain value lying there, such as a flag, is no bookmark.
            if (!it->isObject())
                continue;
            const QJsonObject b = it->toObject();
            if (!b.value(QStringLiteral("frequency")).isDouble() ||
                !b.value(QStringLiteral("bandwidth")).isDouble() ||
                !b.value(QStringLiteral("mode")).isDouble())
                c.faults << QStringLiteral("«%1»: frequency, bandwidth and mode are not all numbers")
                                .arg(it.key());
            // A missing or non-numeric mode reads as 0, which is in range, so it is reported by
            // the type test above and not a second time here.
            const double mode = b.value(QStringLiteral("mode")).toDouble();
            if (mode != std::floor(mode) || mode < 0 || mode > 7)
                c.faults << QStringLiteral("«%1»: mode %2 is not one of SDR++'s").arg(it.key()).arg(mode);
            const double hz = b.value(QStringLiteral("frequency")).toDouble();
            if (!(hz > 0))
                c.faults << QStringLiteral("«%1»: frequency %2").arg(it.key()).arg(hz);
            // The file may hold a fractional number of hertz; it is rounded to the nearest whole
            // one for the key, while the field below keeps the value as given.
            Entry e{std::llround(hz), it.key(), list.isEmpty() ? QStringList() : QStringList{list}, {}};
            for (const char* name : {"frequency", "bandwidth", "mode"})
                e.fields.insert(QString::fromLatin1(name),
                                b.value(QString::fromLatin1(name)).toVariant().toString());
            e.fields.insert(QStringLiteral("name"), it.key());
            if (!list.isNull()) {
                e.fields.insert(QStringLiteral("list"), list);
                e.fields.insert(QStringLiteral("showOnWaterfall"), shown.toVariant().toString());
            }
            c.entries.push_back(e);
        }
    };
    // An object named "bookmarks" at the root means an export; otherwise the file is taken as
    // settings and its lists are walked one by one.
    if (root.value(QStringLiteral("bookmarks")).isObject()) {
        take(root.value(QStringLiteral("bookmarks")).toObject(), {}, {});
    } else {
        const QJsonObject lists = root.value(QStringLiteral("lists")).toObject();
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            const QJsonObject list = it->toObject();
            // In one layout the bookmarks sit in an inner object beside showOnWaterfall, in the
            // other directly under the list's name. In the latter the flag is absent and its field
            // becomes empty text.
            take(list.value(QStringLiteral("bookmarks")).isObject()
                     ? list.value(QStringLiteral("bookmarks")).toObject()
                     : list,
                 it.key(), list.value(QStringLiteral("showOnWaterfall")));
        }
    }
    // The parser keeps one value per key, so a repeated name shows up only as a shortfall: 12
    // written with two alike leaves 11 entries. The default of -1 skips the test.
    if (written >= 0 && qint64(c.entries.size()) != written)
        c.faults << QStringLiteral("%1 bookmarks written, %2 names in the file: names repeat")
                        .arg(written)
                        .arg(c.entries.size());
    return c;
}

// SDR#'s frequencies.xml: .NET's serialisation, the elements of each entry in its order.
inline Checked checkSdrsharp(const QByteArray& bytes)
{
    Checked c;
    QXmlStreamReader xml(bytes);
    // The checks below address values by position in this list, so a change here must be carried
    // over to the indices 0 to 6.
    static const QStringList order = {QStringLiteral("IsFavourite"),    QStringLiteral("Name"),
                                      QStringLiteral("GroupName"),      QStringLiteral("Frequency"),
                                      QStringLiteral("DetectorType"),   QStringLiteral("Shift"),
                                      QStringLiteral("FilterBandwidth")};
    static const QStringList detectors =
        QStringLiteral("NFM,WFM,AM,DSB,LSB,USB,CW,RAW,FM,CWL,CWU").split(QLatin1Char(','));
    static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
    // Also taken when there is no element at all, as with empty input; without the right root
    // nothing further can be read.
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("ArrayOfMemoryEntry")) {
        c.faults << QStringLiteral("the root is not ArrayOfMemoryEntry");
        return c;
    }
    QStringList prefixes;
    for (const QXmlStreamNamespaceDeclaration& d : xml.namespaceDeclarations())
        prefixes << d.prefix().toString();
    if (!prefixes.contains(QStringLiteral("xsi")) || !prefixes.contains(QStringLiteral("xsd")))
        c.faults << QStringLiteral("no xsi and xsd namespaces on the root");
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("MemoryEntry")) {
            c.faults << QStringLiteral("line %1: %2 in the list").arg(xml.lineNumber()).arg(xml.name());
            // Without this the next readNextStartElement would step into the unknown element's
            // children instead of moving on to its sibling.
            xml.skipCurrentElement();
            continue;
        }
        // Kept before the children are read, because the reader's line number moves on with them.
        const qint64 line = xml.lineNumber();
        QStringList names;
        QStringList values;
        while (xml.readNextStartElement()) {
            names << xml.name().toString();
            // Reads up to the element's end tag, which leaves the reader ready for the next
            // sibling. A nested element is an error for it, which ends the loops and is reported
            // after them.
            values << xml.readElementText();
        }
        const QString at = QStringLiteral("line %1: ").arg(line);
        // Equality of the whole list covers missing, extra, repeated and misplaced elements at
        // once, and guarantees the seven values indexed below.
        if (names != order) {
            c.faults << at + QStringLiteral("elements %1").arg(names.join(QLatin1Char(',')));
            continue;
        }
        if (values[0] != QStringLiteral("true") && values[0] != QStringLiteral("false"))
            c.faults << at + QStringLiteral("IsFavourite «%1»").arg(values[0]);
        // Frequency, Shift and FilterBandwidth. A minus sign passes here, as a shift may be
        // negative; the frequency's sign is tested separately.
        for (int i : {3, 5, 6}) {
            if (!integer.match(values[i]).hasMatch())
                c.faults << at + QStringLiteral("%1 «%2» is not whole").arg(order[i], values[i]);
        }
        if (values[3].toLongLong() <= 0)
            c.faults << at + QStringLiteral("Frequency %1").arg(values[3]);
        if (!detectors.contains(values[4]))
            c.faults << at + QStringLiteral("DetectorType «%1»").arg(values[4]);
        Entry e{values[3].toLongLong(),
                values[1].trimmed(),
                values[2].trimmed().isEmpty() ? QStringList() : QStringList{values[2].trimmed()},
                {}};
        for (qsizetype i = 0; i < names.size(); ++i)
            e.fields.insert(names[i], values[i]);
        c.entries.push_back(e);
    }
    // The loops end the same way at a closing tag and at malformed XML, so a truncated file is
    // told apart only here; the entries read before the break are kept.
    if (xml.hasError())
        c.faults << QStringLiteral("XML: %1").arg(xml.errorString());
    return c;
}

// The EiBi schedule: a header, then eleven ';'-separated fields a line; Latin-1 as published, UTF-8 as
// users save it again.
inline Checked checkEibi(const QByteArray& bytes, bool utf8)
{
    Checked c;
    const QString text = utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Starts at 1 to pass over the header, which is not checked.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        QStringList f = line.split(QLatin1Char(';'));
        // A ';' at the end of the line produces a twelfth, empty piece; it is dropped so that such
        // a line still counts as eleven fields.
        if (f.size() == 12 && f.last().isEmpty())
            f.removeLast();
        if (f.size() != 11) {
            c.faults << QStringLiteral("line %1: %2 fields").arg(i + 1).arg(f.size());
            continue;
        }
        // The first field is in kilohertz: "1386.5" becomes 1386500. Rounding matters because a
        // decimal fraction times 1000 can land just below the whole number, and cutting it off
        // would lose a hertz. The fifth field serves as the name; tags and fields stay empty.
        c.entries.push_back({std::llround(f[0].toDouble() * 1000), f[4].trimmed(), {}, {}});
    }
    return c;
}

} // namespace peerrules
