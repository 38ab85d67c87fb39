#include "names.h"

#include "latin.h"
#include "numbers.h"

#include <QStringList>
#include <algorithm>

namespace exchange {

namespace {

// The first line of the text that is not blank, trimmed.
QStringView firstLine(QStringView text)
{
    for (const QStringView line : text.split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

QString memoryName(const Record& record)
{
    const QString owner = record.pr.trimmed();
    const QStringView call = firstLine(record.call);
    if (!owner.isEmpty())
        return call.isEmpty() ? owner : owner + QLatin1Char(' ') + call.toString();
    if (!call.isEmpty())
        return call.toString();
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

// The two characters besides the control characters that XML cannot hold (U+FFFE, U+FFFF) as blanks.
QString replaceNotXml(QString text, bool* changed)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xFFFE; }))
        return text; // not copied
    for (QChar& c : text) {
        if (c.unicode() >= 0xFFFE)
            c = QLatin1Char(' ');
    }
    *changed = true;
    return text;
}

} // namespace

QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed)
{
    const auto replaced = [&](QChar c) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return QChar(QLatin1Char(' '));
        return u < 0x80 && forbidden.contains(c) ? replacement : c;
    };
    if (std::all_of(text.cbegin(), text.cend(), [&](QChar c) { return replaced(c) == c; }))
        return text; // most names: shared, not copied
    QString out = text;
    for (QChar& c : out)
        c = replaced(c);
    *changed = true;
    return out;
}

QString exportedName(Format format, const Record& record, bool* renamed)
{
    switch (format) {
    case Format::Chirp: {
        // A radio shows Latin letters only, and a memory may stay unnamed: the radio shows its frequency.
        QString name =
            asciiLatin(replaceForbidden(memoryName(record), {}, QLatin1Char(' '), renamed), renamed);
        if (name.size() > kLongestMemoryName) {
            name.truncate(kLongestMemoryName);
            *renamed = true;
        }
        return name;
    }
    case Format::Gqrx:
        // Gqrx has no escaping: its field separator is replaced too.
        return replaceForbidden(bookmarkName(record), u";", QLatin1Char(','), renamed);
    case Format::Sdrpp:
        // SDR++ knows a bookmark by its exact name: an owner's name goes as it stands.
        if (!record.pr.trimmed().isEmpty() && firstLine(record.call).isEmpty())
            return replaceForbidden(record.pr, {}, QLatin1Char(' '), renamed);
        return replaceForbidden(bookmarkName(record), {}, QLatin1Char(' '), renamed);
    case Format::Sdrsharp:
        return replaceNotXml(replaceForbidden(bookmarkName(record), {}, QLatin1Char(' '), renamed), renamed);
    default:
        return replaceForbidden(bookmarkName(record), {}, QLatin1Char(' '), renamed);
    }
}

QString sdrsharpGroup(const QString& service, bool* renamed)
{
    return replaceNotXml(replaceForbidden(service, {}, QLatin1Char(' '), renamed), renamed);
}

QStringList gqrxTags(const QString& service, bool* renamed)
{
    QStringList tags;
    for (const QStringView part : QStringView(service).split(u',')) {
        const QString tag =
            replaceForbidden(part.trimmed().toString(), u";", QLatin1Char('/'), renamed).trimmed();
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

namespace {

constexpr uint64_t kTagBits = 48;
constexpr uint64_t kGivenAsItCame = 0x8000;
constexpr uint64_t kNextMask = 0x7FFF; // all set: the number is in m_bigNext

uint64_t hashOf(std::string_view name)
{
    // Qt's hash of the bytes, its bits mixed (splitmix64's finish) so that the part and the tag are apart.
    uint64_t h = uint64_t(qHashBits(name.data(), name.size(), 0x9E3779B9u));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

uint64_t tagOf(uint64_t hash)
{
    const uint64_t tag = hash & ((uint64_t(1) << kTagBits) - 1);
    return tag ? tag : 1; // a cell of 0 is empty
}

size_t homeOf(uint64_t tag, size_t size)
{
    return size_t(((tag >> 16) * uint64_t(size)) >> 32);
}

// "X (k)" with k >= 2 written as the numbering writes it (no leading zero): X and k.
bool splitNumbered(std::string_view name, std::string_view& base, int& number)
{
    if (name.size() < 4 || name.back() != ')')
        return false;
    size_t open = name.size() - 1;
    while (open > 0 && name[open - 1] >= '0' && name[open - 1] <= '9')
        --open;
    const size_t digits = name.size() - 1 - open;
    if (digits == 0 || digits > 9 || name[open] == '0' || open < 2 || name[open - 1] != '(' ||
        name[open - 2] != ' ')
        return false;
    number = 0;
    for (size_t i = open; i < name.size() - 1; ++i)
        number = number * 10 + (name[i] - '0');
    base = name.substr(0, open - 2);
    return number >= 2;
}

} // namespace

uint64_t* UniqueNames::cell(uint64_t hash, bool add)
{
    Part& part = m_parts[hash >> 56];
    const uint64_t tag = tagOf(hash);
    if (add && (part.used + 1) * 20 > part.cells.size() * 17) {
        // Grown by half at 85% full: between 57% and 85% full, linear probing stays short.
        std::vector<uint64_t> old(part.cells.empty() ? 64 : part.cells.size() * 3 / 2, 0);
        old.swap(part.cells);
        const size_t size = part.cells.size();
        for (const uint64_t s : old) {
            if (!s)
                continue;
            size_t i = homeOf(s >> 16, size);
            while (part.cells[i])
                i = i + 1 == size ? 0 : i + 1;
            part.cells[i] = s;
        }
    }
    const size_t size = part.cells.size();
    if (!size)
        return nullptr;
    for (size_t i = homeOf(tag, size);; i = i + 1 == size ? 0 : i + 1) {
        uint64_t& s = part.cells[i];
        if (s >> 16 == tag)
            return &s;
        if (!s) {
            if (!add)
                return nullptr;
            s = tag << 16;
            ++part.used;
            return &s;
        }
    }
}

int UniqueNames::next(uint64_t cell, uint64_t hash) const
{
    const uint64_t n = cell & kNextMask;
    return n == kNextMask ? m_bigNext.value(hash) : int(n);
}

void UniqueNames::setNext(uint64_t& cell, uint64_t hash, int next)
{
    if (uint64_t(next) >= kNextMask)
        m_bigNext[hash] = next;
    cell = (cell & ~kNextMask) | std::min(uint64_t(next), kNextMask);
}

bool UniqueNames::given(std::string_view name, uint64_t hash)
{
    if (const uint64_t* s = cell(hash, false); s && (*s & kGivenAsItCame))
        return true;
    std::string_view base;
    int number = 0;
    if (!splitNumbered(name, base, number))
        return false;
    const uint64_t baseHash = hashOf(base);
    const uint64_t* s = cell(baseHash, false);
    return s && next(*s, baseHash) > number;
}

std::string_view UniqueNames::take(std::string_view name, std::string& storage)
{
    const uint64_t hash = hashOf(name);
    if (!given(name, hash)) {
        *cell(hash, true) |= kGivenAsItCame;
        return name;
    }
    uint64_t* s = cell(hash, true);
    // A number already given to this name, or a name that happens to look like one, is passed over; each
    // is passed over once, since the next number is remembered. Looking names up adds none, so `s` stays.
    for (int n = std::max(2, next(*s, hash));; ++n) {
        storage.assign(name);
        storage += " (";
        storage += std::to_string(n);
        storage += ')';
        if (!given(storage, hashOf(storage))) {
            setNext(*s, hash, n + 1);
            return storage;
        }
    }
}

QString UniqueNames::take(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    std::string storage;
    const std::string_view given = take(std::string_view(utf8.constData(), size_t(utf8.size())), storage);
    return QString::fromUtf8(given.data(), qsizetype(given.size()));
}

} // namespace exchange
