#include "latin.h"

#include <QList>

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

// A letter of the text: a character beyond 16 bits is none here.
bool isLetter(char32_t c)
{
    return c <= 0xFFFF && QChar::isLetter(c);
}

// What is left in ASCII of the character's compatibility decomposition (ü → u, ﬁ → fi), or '?'.
void appendDecomposed(char32_t c, QString& out)
{
    const qsizetype before = out.size();
    for (const QChar d : QString(QChar(char16_t(c))).normalized(QString::NormalizationForm_KD)) {
        if (d.unicode() >= 0x20 && d.unicode() < 0x7F)
            out.append(d);
    }
    if (out.size() == before)
        out.append(QLatin1Char('?'));
}

} // namespace

QString asciiLatin(const QString& text, bool* changed)
{
    const QList<uint> chars = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c >= 0x20 && c < 0x7F) {
            out.append(QChar(char16_t(c)));
            continue;
        }
        *changed = true;
        if (c > 0xFFFF) {
            out.append(QLatin1Char('?'));
            continue;
        }
        if (const char* latin = cyrillic(QChar::toUpper(c))) {
            QString letters = QString::fromLatin1(latin);
            if (QChar::isLower(c)) {
                letters = letters.toLower();
            } else if (letters.size() > 1) {
                // ЩУКИНО → SHCHUKINO, but Щукино → Shchukino: the letter next to it decides.
                char32_t beside = 0; // none, or no letter
                if (i + 1 < chars.size() && isLetter(chars[i + 1]))
                    beside = chars[i + 1];
                if (!beside && i > 0)
                    beside = chars[i - 1];
                if (!(isLetter(beside) && QChar::isUpper(beside)))
                    letters = letters.left(1) + letters.mid(1).toLower();
            }
            out.append(letters);
            continue;
        }
        if (const char p = punctuation(c)) {
            out.append(QLatin1Char(p));
            continue;
        }
        appendDecomposed(c, out);
    }
    return out;
}

} // namespace exchange
