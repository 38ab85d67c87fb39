/*
 * Turns a record's fields into the name its bookmark or radio memory carries on export, and
 * converts service lists to Gqrx tags and back. exportedName picks memoryName or bookmarkName by
 * format and passes the result through replaceForbidden. The flags passed along are only ever
 * raised, so a caller starts them at false. UniqueNames keeps state between calls, so its
 * numbering depends on the order in which names arrive.
 */
#include "names.h"

#include "latin.h"
#include "query.h"

#include <QStringList>

namespace exchange {

namespace {

QString firstLine(const QString& text)
{
    // Trimming also drops the '\r' of a "\r\n" break, and blank lines are passed over:
    // "\r\nRA3ABC\r\nR1AB" gives "RA3ABC".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

QString memoryName(const Record& record)
{
    const QString owner = record.pr.trimmed();
    const QString call = firstLine(record.call);
    if (!owner.isEmpty() && !call.isEmpty())
        return owner + QLatin1Char(' ') + call;
    if (!owner.isEmpty())
        return owner;
    if (!call.isEmpty())
        return call;
    return record.qth.trimmed();
}

QString bookmarkName(const Record& record)
{
    const QString name = memoryName(record);
    if (!name.isEmpty())
        return name;
    if (record.freqRx)
        return data::formatReal(*record.freqRx / 1000) + QStringLiteral(" кГц");
    return QStringLiteral("без названия");
}

QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed)
{
    QString result = text;
    for (QChar& c : result) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
            *changed = true;
        } else if (forbidden.contains(c)) {
            c = replacement;
            *changed = true;
        }
    }
    return result;
}

QString exportedName(Format format, const Record& record, bool* renamed)
{
    switch (format) {
    case Format::Chirp: {
        // A radio shows Latin letters only, and a memory may stay unnamed: the radio shows its frequency.
        QString latin =
            asciiLatin(replaceForbidden(memoryName(record), {}, QLatin1Char(' '), renamed), renamed);
        // Cut only after transliteration, which can lengthen the text: one Щ becomes SHCH.
        if (latin.size() > kLongestMemoryName) {
            latin.truncate(kLongestMemoryName);
            *renamed = true;
        }
        return latin;
    }
    case Format::Gqrx:
        // Gqrx has no escaping: its field separator is replaced too.
        return replaceForbidden(bookmarkName(record), u";", QLatin1Char(','), renamed);
    default:
        return replaceForbidden(bookmarkName(record), {}, QLatin1Char(' '), renamed);
    }
}

QStringList gqrxTags(const QString& service, bool* renamed)
{
    QStringList tags;
    for (const QString& part : service.split(QLatin1Char(','))) {
        // Duplicates are looked for after the replacement, so "a;b, a/b" yields the single tag
        // "a/b".
        const QString tag = replaceForbidden(part.trimmed(), u";", QLatin1Char('/'), renamed).trimmed();
        if (!tag.isEmpty() && !tags.contains(tag))
            tags << tag;
    }
    return tags;
}

QString serviceFromGqrxTags(const QString& field)
{
    QStringList tags;
    for (const QString& tag : field.split(QLatin1Char(','))) {
        const QString t = tag.trimmed();
        if (!t.isEmpty() && t.compare(QStringLiteral("Untagged"), Qt::CaseInsensitive) != 0)
            tags << t;
    }
    return tags.join(QStringLiteral(", "));
}

bool UniqueNames::insert(uint64_t hash)
{
    hash |= 1; // 0 marks an empty slot
    // At least a quarter of the slots stays empty, so the probe below always ends. The first call
    // makes 1024 slots; once 768 are used, the next call doubles them and inserts the old hashes
    // anew, since a hash's place depends on the table size.
    if ((m_used + 1) * 4 > m_slots.size() * 3) {
        std::vector<uint64_t> old(m_slots.empty() ? 1024 : m_slots.size() * 2, 0);
        old.swap(m_slots);
        m_used = 0;
        for (const uint64_t h : old) {
            if (h)
                insert(h);
        }
    }
    // Works as a remainder only because the size is a power of two.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = size_t(hash * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
        if (m_slots[i] == hash)
            return false;
        if (!m_slots[i]) {
            m_slots[i] = hash;
            ++m_used;
            return true;
        }
    }
}

QString UniqueNames::take(const QString& name)
{
    const auto hashOf = [](const QString& s) {
        return uint64_t(qHash(s, 0)) ^ (uint64_t(qHash(s, 0x5bd1e995)) << 32);
    };
    if (insert(hashOf(name)))
        return name;
    // A number already given to this name, or a name that happens to look like one, is passed over; each
    // is passed over once, since the next number is remembered.
    int& next = m_next[name];
    // A new entry starts at 0, and the plain name counts as the first. After "A" and "A (2)",
    // another "A" finds 2 taken, becomes "A (3)" and leaves 4 as the next number.
    if (next < 2)
        next = 2;
    QString candidate;
    do
        candidate = name + QStringLiteral(" (%1)").arg(next++);
    while (!insert(hashOf(candidate)));
    return candidate;
}

} // namespace exchange
