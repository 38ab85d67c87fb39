#include "latin.h"

#include "utf8text.h"

#include <cctype>

namespace exchange {

namespace {

// ICAO Doc 9303, Part 3: the Cyrillic letters from А (U+0410) to я (U+044F), upper case.
const char* const kRussian[32] = {"A",  "B",  "V",  "G",    "D",  "E", "ZH", "Z", "I",  "I", "K",
                                  "L",  "M",  "N",  "O",    "P",  "R", "S",  "T", "U",  "F", "KH",
                                  "TS", "CH", "SH", "SHCH", "IE", "Y", "",   "E", "IU", "IA"};

// Letters outside that range that the same table gives.
struct Extra {
    char16_t upper;
    const char* latin;
};
const Extra kExtra[] = {{u'Ё', "E"}, {u'Є', "IE"}, {u'І', "I"}, {u'Ї', "I"}, {u'Ґ', "G"}, {u'Ў', "U"}};

const char* cyrillic(char32_t upper)
{
    if (upper >= u'А' && upper <= u'Я')
        return kRussian[upper - u'А'];
    for (const Extra& e : kExtra) {
        if (e.upper == upper)
            return e.latin;
    }
    return nullptr;
}

// Punctuation that has a plain ASCII look-alike.
char punctuation(char32_t c)
{
    switch (c) {
    case u'«':
    case u'»':
    case u'„':
    case u'“':
    case u'”':
        return '"';
    case u'‘':
    case u'’':
    case u'‚':
        return '\'';
    case u'‐':
    case u'‑':
    case u'‒':
    case u'–':
    case u'—':
    case u'−':
        return '-';
    default:
        return 0;
    }
}

// A letter of the text as a QString holds it: a character beyond 16 bits is two units there, neither a
// letter.
bool isLetter(char32_t c)
{
    return c <= 0xFFFF && QChar::isLetter(c);
}

// What is left in ASCII of the character's compatibility decomposition (ü → u, ﬁ → fi), or '?'.
void appendDecomposed(char32_t c, std::string& out)
{
    const size_t before = out.size();
    for (const QChar d : QString(QChar(char16_t(c))).normalized(QString::NormalizationForm_KD)) {
        if (d.unicode() >= 0x20 && d.unicode() < 0x7F)
            out.push_back(char(d.unicode()));
    }
    if (out.size() == before)
        out.push_back('?');
}

} // namespace

void appendAsciiLatin(std::string_view utf8, bool* changed, std::string& out)
{
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = utf8::next(utf8, i);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(char(c));
            continue;
        }
        *changed = true;
        if (c > 0xFFFF) {
            out.push_back('?');
            continue;
        }
        if (const char* latin = cyrillic(QChar::toUpper(c))) {
            const size_t start = out.size();
            out.append(latin);
            const auto lower = [&](size_t from) {
                for (size_t k = from; k < out.size(); ++k)
                    out[k] = char(std::tolower(static_cast<unsigned char>(out[k])));
            };
            if (QChar::isLower(c)) {
                lower(start);
            } else if (out.size() - start > 1) {
                // ЩУКИНО → SHCHUKINO, but Щукино → Shchukino: the letter next to it decides.
                char32_t beside = 0; // none, or no letter
                if (size_t after = i; after < utf8.size()) {
                    const char32_t n = utf8::next(utf8, after);
                    if (isLetter(n))
                        beside = n;
                }
                if (!beside && at > 0) {
                    size_t before = at;
                    beside = utf8::previous(utf8, before);
                }
                if (!(isLetter(beside) && QChar::isUpper(beside)))
                    lower(start + 1);
            }
            continue;
        }
        if (const char p = punctuation(c)) {
            out.push_back(p);
            continue;
        }
        appendDecomposed(c, out);
    }
}

QString asciiLatin(const QString& text, bool* changed)
{
    std::string latin;
    const QByteArray utf8 = text.toUtf8();
    appendAsciiLatin(std::string_view(utf8.constData(), size_t(utf8.size())), changed, latin);
    return QString::fromLatin1(latin.data(), qsizetype(latin.size()));
}

} // namespace exchange
