/*
 * Makes the names and tags of exported bookmarks. exportedName() picks a name from the record's
 * fields, then replaces what the format cannot carry; where names must be distinct, the result
 * goes through UniqueNames, which remembers hashes of the names given and the next number for
 * repeated ones. The `changed` and `renamed` flags are set but never cleared, so the caller starts
 * them at false and can share one between a name and a tag.
 */
#include "names.h"

#include "query.h"

#include <QStringList>

namespace exchange {

namespace {

QString firstLine(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

QString bookmarkName(const Record& record)
{
    const QString owner = record.pr.trimmed();
    const QString call = firstLine(record.call);
    QString name;
    if (!owner.isEmpty() && !call.isEmpty())
        name = owner + QLatin1Char(' ') + call;
    else if (!owner.isEmpty())
        name = owner;
    else if (!call.isEmpty())
        name = call;
    else if (!record.qth.trimmed().isEmpty())
        name = record.qth.trimmed();
    else if (record.freqRx)
        name = data::formatReal(*record.freqRx / 1000) + QStringLiteral(" кГц");
    else
        name = QStringLiteral("без названия");
    return name;
}

QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed)
{
    QString result = text;
    for (QChar& c : result) {
        // Tested before `forbidden`, so a control character becomes a blank whatever `replacement`
        // is.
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
    // Gqrx has no escaping: its field separator is replaced too.
    const QStringView forbidden = format == Format::Gqrx ? QStringView(u";") : QStringView();
    const QChar replacement = format == Format::Gqrx ? QLatin1Char(',') : QLatin1Char(' ');
    return replaceForbidden(bookmarkName(record), forbidden, replacement, renamed);
}

QString gqrxTag(const QString& service, bool* renamed)
{
    return replaceForbidden(service.trimmed(), u";,", QLatin1Char('/'), renamed);
}

QString serviceFromGqrxTags(const QString& field)
{
    // "Air, untagged, ,Sea" gives "Air, Sea": blank tags and the placeholder are dropped.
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
    // Growing at three quarters full keeps empty slots, without which the probe below would never
    // end for a new hash. With 1024 slots and 768 used, the next call doubles the table: 769 * 4
    // is over 3072.
    if ((m_used + 1) * 4 > m_slots.size() * 3) {
        std::vector<uint64_t> old(m_slots.empty() ? 1024 : m_slots.size() * 2, 0);
        old.swap(m_slots);
        m_used = 0;
        for (const uint64_t h : old) {
            if (h)
                insert(h);
        }
    }
    // The size starts at 1024 and only doubles, so it stays a power of two and the mask wraps the
    // probe round.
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

// Taking "A", "A (2)" and "A" again gives "A", "A (2)" and "A (3)", and leaves 4 as the next
// number for "A".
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
    if (next < 2)
        next = 2;
    QString candidate;
    do
        candidate = name + QStringLiteral(" (%1)").arg(next++);
    while (!insert(hashOf(candidate)));
    return candidate;
}

} // namespace exchange
