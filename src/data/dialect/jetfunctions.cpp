#include "jetfunctions.h"

#include "dberror.h"
#include "numbers.h"
#include "sqltext.h"
#include "utf8.h"

#include <QDate>
#include <QLocale>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace data {

namespace {

// The old engine turned numbers into text without a trailing ".0": Len(freq_rx) of 145 MHz is 9.
QString textOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return formatReal(sqlite3_value_double(v));
    case SQLITE_NULL:
        return {};
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    }
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context* ctx, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

const char* functionName(sqlite3_context* ctx)
{
    return static_cast<const char*>(sqlite3_user_data(ctx));
}

// A number argument (a count or a position) as the old engine took it: numbers and numeric text, rounded
// to a whole number. NULL and anything else are errors there, and so they are here.
std::optional<qint64> wholeArg(sqlite3_context* ctx, sqlite3_value* v, const char* what)
{
    double d = 0;
    bool ok = true;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
    case SQLITE_FLOAT:
        d = sqlite3_value_double(v);
        break;
    case SQLITE_NULL:
        resultError(ctx, utf8("Функция %1: %2 не задано (NULL).").arg(utf8(functionName(ctx)), utf8(what)));
        return std::nullopt;
    default:
        d = QLocale::c().toDouble(textOf(v).trimmed(), &ok);
        break;
    }
    if (!ok || !std::isfinite(d) || std::fabs(d) > 1e15) {
        resultError(ctx, utf8("Функция %1: %2 должно быть числом, а передано «%3».")
                             .arg(utf8(functionName(ctx)), utf8(what), textOf(v)));
        return std::nullopt;
    }
    return qint64(std::nearbyint(d)); // halves to even, as the old engine rounded
}

std::optional<qint64> countArg(sqlite3_context* ctx, sqlite3_value* v, const char* what, qint64 least)
{
    const std::optional<qint64> n = wholeArg(ctx, v, what);
    if (n && *n < least) {
        resultError(ctx, utf8("Функция %1: %2 не может быть меньше %3, а передано %4.")
                             .arg(utf8(functionName(ctx)), utf8(what))
                             .arg(least)
                             .arg(*n));
        return std::nullopt;
    }
    return n;
}

// A position or count past the end means "to the end".
qsizetype clampSize(qint64 n)
{
    return qsizetype(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

void ucaseFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        resultText(ctx, textOf(argv[0]).toUpper());
}

void lcaseFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        resultText(ctx, textOf(argv[0]).toLower());
}

void lenFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        sqlite3_result_int64(ctx, textOf(argv[0]).size());
}

void leftFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<qint64> n = countArg(ctx, argv[1], "число символов", 0);
    if (n && !isNull(argv[0]))
        resultText(ctx, textOf(argv[0]).left(clampSize(*n)));
}

void rightFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<qint64> n = countArg(ctx, argv[1], "число символов", 0);
    if (n && !isNull(argv[0]))
        resultText(ctx, textOf(argv[0]).right(clampSize(*n)));
}

// Mid(text, start [, length]); start counts from 1.
void midFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const std::optional<qint64> start = countArg(ctx, argv[1], "начало", 1);
    if (!start)
        return;
    std::optional<qint64> length = std::numeric_limits<int>::max();
    if (argc == 3 && !(length = countArg(ctx, argv[2], "длина", 0)))
        return;
    if (isNull(argv[0]))
        return;
    const QString s = textOf(argv[0]);
    if (*start > s.size())
        resultText(ctx, QString());
    else
        resultText(ctx, s.mid(clampSize(*start - 1), clampSize(*length)));
}

// InStr([start,] text, sought [, compare]): the position of `sought` in `text` from 1, 0 when absent.
// compare 0 compares exactly; 1, or nothing, ignores case, as the old engine's queries did.
void instrFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    qint64 start = 1;
    int first = 0;
    if (argc >= 3) {
        const std::optional<qint64> s = countArg(ctx, argv[0], "начало", 1);
        if (!s)
            return;
        start = *s;
        first = 1;
    }
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (argc == 4) {
        const std::optional<qint64> compare = wholeArg(ctx, argv[3], "способ сравнения");
        if (!compare)
            return;
        if (*compare == 0)
            cs = Qt::CaseSensitive;
    }
    if (isNull(argv[first]) || isNull(argv[first + 1]))
        return;
    const QString text = textOf(argv[first]);
    const QString sought = textOf(argv[first + 1]);
    if (start > text.size()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (sought.isEmpty()) {
        sqlite3_result_int64(ctx, start);
        return;
    }
    sqlite3_result_int64(ctx, text.indexOf(sought, qsizetype(start - 1), cs) + 1);
}

// The old Trim family strips spaces only, not tabs or line breaks.
QString trimSpaces(const QString& s, bool leading, bool trailing)
{
    qsizetype from = 0, to = s.size();
    while (leading && from < to && s[from] == QLatin1Char(' '))
        ++from;
    while (trailing && to > from && s[to - 1] == QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

void trimFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        resultText(ctx, trimSpaces(textOf(argv[0]), true, true));
}

void ltrimFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        resultText(ctx, trimSpaces(textOf(argv[0]), true, false));
}

void rtrimFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        resultText(ctx, trimSpaces(textOf(argv[0]), false, true));
}

// IIf(condition, then, else). A NULL condition takes the else part; text must read as a number or as
// True/False, anything else is a type mismatch.
void iifFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool truth = false;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        truth = sqlite3_value_int64(argv[0]) != 0;
        break;
    case SQLITE_FLOAT:
        truth = sqlite3_value_double(argv[0]) != 0;
        break;
    default: {
        const QString s = textOf(argv[0]).trimmed();
        bool ok = false;
        const double d = QLocale::c().toDouble(s, &ok);
        if (ok) {
            truth = d != 0;
        } else if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            truth = true;
        } else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
            resultError(ctx, utf8("Функция IIf: условие «%1» не является ни числом, ни True/False.").arg(s));
            return;
        }
    }
    }
    sqlite3_result_value(ctx, argv[truth ? 1 : 2]);
}

// Nz(value [, instead]): without the second argument a NULL becomes the empty text, as in the old
// engine's queries.
void nzFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!isNull(argv[0]))
        sqlite3_result_value(ctx, argv[0]);
    else if (argc == 2)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// Val(text): the number at the start of the text, 0 when there is none. Blanks, tabs and line breaks
// are ignored wherever they stand ("1 615 198" is 1615198); only '.' is a decimal point; &H and &O start
// hexadecimal and octal numbers. NULL stays NULL so that a filter simply skips such rows.
void valFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL || type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    std::string s;
    for (const char c : textOf(argv[0]).toStdString()) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            s += c;
    }
    size_t i = 0;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H' || s[1] == 'o' || s[1] == 'O')) {
        const int base = (s[1] == 'h' || s[1] == 'H') ? 16 : 8;
        qint64 n = 0;
        const auto r = std::from_chars(s.data() + 2, s.data() + s.size(), n, base);
        sqlite3_result_int64(ctx, r.ec == std::errc() ? n : 0);
        return;
    }
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        number += s[i++];
    bool digits = false, fraction = false, exponent = false;
    while (i < s.size() && (std::isdigit(uchar(s[i])) || (s[i] == '.' && !fraction))) {
        fraction = fraction || s[i] == '.';
        digits = digits || s[i] != '.';
        number += s[i++];
    }
    if (digits && i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string e = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            e += s[j++];
        if (j < s.size() && std::isdigit(uchar(s[j]))) {
            while (j < s.size() && std::isdigit(uchar(s[j])))
                e += s[j++];
            number += e;
            exponent = true;
        }
    }
    if (!digits) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const char* b = number.data() + (number[0] == '+' ? 1 : 0);
    const char* e = number.data() + number.size();
    if (!fraction && !exponent) {
        qint64 n = 0;
        if (std::from_chars(b, e, n).ec == std::errc()) {
            sqlite3_result_int64(ctx, n);
            return;
        }
    }
    double d = 0;
    std::from_chars(b, e, d); // too big for a double gives an error and leaves d at 0
    sqlite3_result_double(ctx, d);
}

// The date of a value: the ISO text of column `data` (with or without the time), a date typed as
// dd.mm.yyyy, or a number of days in the old engine's count (day 0 is 1899-12-30).
std::optional<QDate> dateArg(sqlite3_context* ctx, sqlite3_value* v)
{
    QDate date;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double days = sqlite3_value_double(v);
        if (std::isfinite(days) && std::fabs(days) < 3e6)
            date = QDate(1899, 12, 30).addDays(qint64(std::trunc(days)));
    } else {
        const QString s = textOf(v).trimmed();
        if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-'))
            date = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        else
            date = QDate::fromString(s.section(QLatin1Char(' '), 0, 0), QStringLiteral("d.M.yyyy"));
    }
    if (!date.isValid()) {
        resultError(ctx, utf8("Функция %1: «%2» не является датой.").arg(utf8(functionName(ctx)), textOf(v)));
        return std::nullopt;
    }
    return date;
}

void yearFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return;
    if (const std::optional<QDate> d = dateArg(ctx, argv[0]))
        sqlite3_result_int(ctx, d->year());
}

void monthFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return;
    if (const std::optional<QDate> d = dateArg(ctx, argv[0]))
        sqlite3_result_int(ctx, d->month());
}

void dayFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return;
    if (const std::optional<QDate> d = dateArg(ctx, argv[0]))
        sqlite3_result_int(ctx, d->day());
}

struct JetFunction {
    const char* name; // as the error messages spell it; SQLite matches names without regard to case
    int argc;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool dollar; // the old engine also knew it as name$
};

const JetFunction kFunctions[] = {
    {"UCase", 1, ucaseFn, true},  {"LCase", 1, lcaseFn, true},  {"Len", 1, lenFn, false},
    {"Left", 2, leftFn, true},    {"Right", 2, rightFn, true},  {"Mid", 2, midFn, true},
    {"Mid", 3, midFn, true},      {"InStr", 2, instrFn, false}, {"InStr", 3, instrFn, false},
    {"InStr", 4, instrFn, false}, {"Trim", 1, trimFn, true},    {"LTrim", 1, ltrimFn, true},
    {"RTrim", 1, rtrimFn, true},  {"IIf", 3, iifFn, false},     {"Nz", 1, nzFn, false},
    {"Nz", 2, nzFn, false},       {"Val", 1, valFn, false},     {"Year", 1, yearFn, false},
    {"Month", 1, monthFn, false}, {"Day", 1, dayFn, false},
};

// The names live as long as the program: they are string literals.
void create(sqlite3* db, const char* name, const char* userName, int argc,
            void (*fn)(sqlite3_context*, int, sqlite3_value**))
{
    const int rc =
        sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   const_cast<char*>(userName), fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(db, rc);
}

} // namespace

void registerJetFunctions(sqlite3* db)
{
    // InStr, Trim, LTrim, RTrim and IIf replace SQLite's functions of the same name and argument count:
    // InStr must ignore case, and the others must treat numbers and odd conditions the old way.
    for (const JetFunction& f : kFunctions) {
        create(db, f.name, f.name, f.argc, f.fn);
        if (f.dollar)
            create(db, (std::string(f.name) + '$').c_str(), f.name, f.argc, f.fn);
    }
}

QStringList jetFunctionNames()
{
    QStringList names;
    for (const JetFunction& f : kFunctions) {
        names << QString::fromLatin1(f.name);
        if (f.dollar)
            names << QString::fromLatin1(f.name) + QLatin1Char('$');
    }
    names.removeDuplicates();
    return names;
}

QString withJetFunctionNames(const QString& sql)
{
    auto isIdStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isIdChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    QString out;
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    QChar previous; // the last character outside blanks and comments before the current token
    scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
        if (kind == SqlPart::Quoted)
            previous = sql[to - 1];
        if (kind != SqlPart::Code)
            return;
        qsizetype i = from;
        while (i < to) {
            const QChar c = sql[i];
            if (isIdStart(c)) {
                qsizetype j = i + 1;
                while (j < to && isIdChar(sql[j]))
                    ++j;
                const QStringView word = QStringView(sql).mid(i, j - i);
                if ((word.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0 ||
                     word.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0) &&
                    previous != QLatin1Char('.')) {
                    qsizetype k = j;
                    while (k < n && sql[k].isSpace())
                        ++k;
                    if (k < n && sql[k] == QLatin1Char('(')) {
                        out += QStringView(sql).mid(copied, i - copied);
                        out += QLatin1Char('"');
                        out += word;
                        out += QLatin1Char('"');
                        copied = j;
                    }
                }
                previous = sql[j - 1];
                i = j;
            } else if (c.isDigit()) {
                while (i < to && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.')))
                    ++i;
                previous = sql[i - 1];
            } else {
                if (!c.isSpace())
                    previous = c;
                ++i;
            }
        }
    });
    if (copied == 0)
        return sql;
    out += QStringView(sql).mid(copied);
    return out;
}

} // namespace data
