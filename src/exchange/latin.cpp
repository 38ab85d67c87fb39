#include "latin.h"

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

const char* cyrillic(QChar upper)
{
    const char16_t c = upper.unicode();
    if (c >= u'А' && c <= u'Я')
        return kRussian[c - u'А'];
    for (const Extra& e : kExtra) {
        if (e.upper == c)
            return e.latin;
    }
    return nullptr;
}

// Punctuation that has a plain ASCII look-alike.
char punctuation(QChar c)
{
    switch (c.unicode()) {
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

bool isUpperAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && text[i].isLetter() && text[i].isUpper();
}

bool isLetterAt(const QString& text, qsizetype i)
{
    return i >= 0 && i < text.size() && text[i].isLetter();
}

} // namespace

QString asciiLatin(const QString& text, bool* changed)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            result += c;
            continue;
        }
        *changed = true;
        if (c.isLowSurrogate()) // the high one stood for the whole character
            continue;
        if (const char* latin = cyrillic(c.toUpper())) {
            QString l = QString::fromLatin1(latin);
            if (c.isLower())
                l = l.toLower();
            else if (l.size() > 1) {
                // ЩУКИНО → SHCHUKINO, but Щукино → Shchukino: the letter next to it decides.
                const qsizetype next = isLetterAt(text, i + 1) ? i + 1 : i - 1;
                if (!isUpperAt(text, next))
                    l = l.left(1) + l.mid(1).toLower();
            }
            result += l;
            continue;
        }
        if (const char p = punctuation(c)) {
            result += QLatin1Char(p);
            continue;
        }
        // Accented letters, ligatures and the like: what is left in ASCII of their decomposition.
        QString plain;
        for (const QChar d : QString(c).normalized(QString::NormalizationForm_KD)) {
            if (d.unicode() >= 0x20 && d.unicode() < 0x7F)
                plain += d;
        }
        result += plain.isEmpty() ? QStringLiteral("?") : plain;
    }
    return result;
}

} // namespace exchange
