#include "names.h"

#include "latin.h"
#include "numbers.h"
#include "utf8text.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace exchange {

namespace {

// The first line of the text that is not blank, trimmed.
std::string_view firstLine(std::string_view text)
{
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = utf8::trimmed(text.substr(from, end - from));
        if (!line.empty())
            return line;
        from = end + 1;
    }
    return {};
}

void appendMemoryName(const NameSource& record, std::string& out)
{
    const std::string_view owner = utf8::trimmed(record.pr);
    const std::string_view call = firstLine(record.call);
    if (!owner.empty()) {
        out.append(owner);
        if (!call.empty())
            out.append(" ").append(call);
    } else if (!call.empty()) {
        out.append(call);
    } else {
        out.append(utf8::trimmed(record.qth));
    }
}

void appendBookmarkName(const NameSource& record, std::string& out)
{
    const size_t start = out.size();
    appendMemoryName(record, out);
    if (out.size() > start)
        return;
    if (record.freqRx)
        out.append((data::formatReal(*record.freqRx / 1000) + QStringLiteral(" кГц")).toStdString());
    else
        out.append(reinterpret_cast<const char*>(u8"без названия"));
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

void appendReplaced(std::string_view text, std::string_view forbidden, char replacement, bool* changed,
                    std::string& out)
{
    size_t from = 0; // the run of bytes kept as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        char instead;
        if (c < 0x20 || c == 0x7F) {
            instead = ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            instead = ' '; // U+0080 to U+009F, the other control characters
            length = 2;
        } else if (c < 0x80 && forbidden.find(char(c)) != std::string_view::npos) {
            instead = replacement;
        } else {
            continue;
        }
        out.append(text.substr(from, i - from));
        out.push_back(instead);
        *changed = true;
        i += length - 1;
        from = i + 1;
    }
    out.append(text.substr(from));
}

void appendExportedName(Format format, const NameSource& record, bool* renamed, std::string& out)
{
    std::string name;
    switch (format) {
    case Format::Chirp: {
        // A radio shows Latin letters only, and a memory may stay unnamed: the radio shows its frequency.
        appendMemoryName(record, name);
        std::string plain;
        appendReplaced(name, {}, ' ', renamed, plain);
        const size_t start = out.size();
        appendAsciiLatin(plain, renamed, out);
        if (out.size() - start > size_t(kLongestMemoryName)) {
            out.resize(start + size_t(kLongestMemoryName));
            *renamed = true;
        }
        return;
    }
    case Format::Gqrx:
        // Gqrx has no escaping: its field separator is replaced too.
        appendBookmarkName(record, name);
        appendReplaced(name, ";", ',', renamed, out);
        return;
    default:
        appendBookmarkName(record, name);
        appendReplaced(name, {}, ' ', renamed, out);
        return;
    }
}

void appendGqrxTags(std::string_view service, bool* renamed, std::string& out)
{
    std::vector<std::string> tags;
    for (size_t from = 0; from <= service.size();) {
        size_t end = service.find(',', from);
        if (end == std::string_view::npos)
            end = service.size();
        std::string tag;
        appendReplaced(utf8::trimmed(service.substr(from, end - from)), ";", '/', renamed, tag);
        const std::string_view t = utf8::trimmed(tag);
        if (!t.empty() && std::find(tags.begin(), tags.end(), t) == tags.end())
            tags.emplace_back(t);
        from = end + 1;
    }
    for (size_t i = 0; i < tags.size(); ++i)
        out.append(i ? "," : "").append(tags[i]);
}

QString replaceForbidden(const QString& text, QStringView forbidden, QChar replacement, bool* changed)
{
    std::string out;
    appendReplaced(view(text.toUtf8()), view(forbidden.toLatin1()), replacement.toLatin1(), changed, out);
    return QString::fromStdString(out);
}

QString exportedName(Format format, const Record& record, bool* renamed)
{
    const QByteArray pr = record.pr.toUtf8(), call = record.call.toUtf8(), qth = record.qth.toUtf8();
    std::string out;
    appendExportedName(format, {record.freqRx, view(pr), view(call), view(qth)}, renamed, out);
    return QString::fromStdString(out);
}

QStringList gqrxTags(const QString& service, bool* renamed)
{
    std::string out;
    appendGqrxTags(view(service.toUtf8()), renamed, out);
    return out.empty() ? QStringList() : QString::fromStdString(out).split(QLatin1Char(','));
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
