/*
 * Turns the ORDER BY that ends a list statement into statements that read the list's keys in
 * parts, and into a comparison that places a single changed row. ListOrder::of splits the text
 * into top-level tokens, returns nullptr for an ending it can't follow, and keeps the pieces of
 * text from which partText builds its statements. position is a binary search over the keys; it
 * gets each row's values through tuple, which reads with m_read and keeps them in m_tuples. Those
 * values go stale with a write, so forget() belongs between a write and the next position.
 */
#include "listorder.h"

#include "dberror.h"
#include "sqltext.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace data {

using namespace Qt::StringLiterals;

namespace {

// What the engine asks permission for while it prepares the statement.
struct Reads {
    // One for each SELECT in the statement, so a sub-select or a compounded arm brings it above 1.
    int selects = 0;
    QSet<QString> tables;
    bool unstable = false; // a function whose result may differ from one call to the next
};

// SQLite calls this for each action it meets while compiling. For SQLITE_READ the table's name is
// in a3; for SQLITE_FUNCTION the function's name is in a4.
int recordReads(void* self, int action, const char* a3, const char* a4, const char*, const char*)
{
    auto* r = static_cast<Reads*>(self);
    switch (action) {
    case SQLITE_SELECT:
        ++r->selects;
        return SQLITE_OK;
    case SQLITE_READ:
        // Lower-cased to match readsOneTable, as table names ignore case. The set folds the reads
        // of a table's many columns into one entry.
        if (a3)
            r->tables.insert(QString::fromUtf8(a3).toLower());
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (!ListOrder::isStableFunction(a4))
            r->unstable = true;
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// An empty handle means the text did not compile; the error is not passed on. The caller owns the
// statement through the handle.
StmtHandle prepareRaw(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    return StmtHandle(raw);
}

// A quote inside the name is doubled: a"b becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The statement is compiled only for what the authorizer hears and is never stepped. `reads` has
// to come in fresh, as counts are added to it.
bool readsOneTable(sqlite3* db, const QByteArray& sql, const QString& table, Reads& reads)
{
    sqlite3_set_authorizer(db, recordReads, &reads);
    StmtHandle stmt = prepareRaw(db, sql);
    // The authorizer holds a pointer to the caller's `reads`, so it must be gone before that
    // object is. A connection has one authorizer at a time: one set before this call is not put
    // back.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return stmt && reads.selects == 1 && reads.tables == QSet<QString>{table.toLower()};
}

// The statement's words, names and signs outside parentheses, strings and comments, each with where it
// stands in the text.
struct Token {
    enum Kind { Word, Name, Punct } kind = Word;
    QString text; // a quoted name without its quotes
    // Half-open, and for a Name it takes in the quotes, so text cut out by these offsets stays
    // valid SQL.
    qsizetype from = 0, to = 0;
};

std::vector<Token> topLevelTokens(const QString& sql)
{
    std::vector<Token> tokens;
    // Lives outside the callback because a string or comment inside parentheses cuts the plain
    // text into several parts, and the depth must carry over from one to the next.
    int depth = 0;
    scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
        if (kind == SqlPart::Comment)
            return;
        if (kind == SqlPart::Quoted) {
            // A string becomes a lone ' sign, so that one standing as an ORDER BY term is refused
            // instead of being taken for a column's name.
            if (depth == 0 && sql[from] != u'\'')
                tokens.push_back({Token::Name, sql.mid(from + 1, to - from - 2), from, to});
            else if (depth == 0)
                tokens.push_back({Token::Punct, u"'"_s, from, to});
            return;
        }
        for (qsizetype i = from; i < to;) {
            const QChar c = sql[i];
            if (c.isSpace()) {
                ++i;
            } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
                qsizetype j = i;
                while (j < to && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                    ++j;
                if (depth == 0)
                    tokens.push_back({Token::Word, sql.mid(i, j - i), i, j});
                i = j;
            } else {
                if (c == u'(')
                    ++depth;
                else if (c == u')')
                    --depth;
                else if (depth == 0)
                    tokens.push_back({Token::Punct, QString(c), i, i + 1});
                ++i;
            }
        }
    });
    return tokens;
}

// Steps such as "USE TEMP B-TREE FOR ORDER BY" read no table and are not counted.
bool isWalk(const QString& step)
{
    return step.startsWith(QLatin1String("SCAN ")) || step.startsWith(QLatin1String("SEARCH "));
}

} // namespace

QStringList planOf(sqlite3* db, const QByteArray& sql)
{
    QStringList steps;
    StmtHandle plan = prepareRaw(db, "EXPLAIN QUERY PLAN " + sql);
    if (!plan)
        return steps;
    // Column 3 of EXPLAIN QUERY PLAN is the step's wording. The statement itself is not run, so
    // its parameters need no values.
    while (sqlite3_step(plan.get()) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3)));
    return steps;
}

bool ListOrder::rowsByKey(sqlite3* db, const QByteArray& sql, const QString& table, const QByteArray& fetch)
{
    Reads reads;
    if (!readsOneTable(db, sql, table, reads))
        return false;
    const QStringList steps = planOf(db, sql);
    // A self-join gives two such steps, for instance a SCAN and a SEARCH, and is turned away here.
    if (std::count_if(steps.begin(), steps.end(), isWalk) != 1)
        return false;
    const QStringList byKey = planOf(db, fetch);
    return byKey.size() >= 1 && byKey[0].contains(QLatin1String("USING INTEGER PRIMARY KEY"));
}

// `list` must be prepared from the same `sql`: the text gives the order, the prepared statement
// tells what each result column really is.
std::unique_ptr<ListOrder> ListOrder::of(sqlite3* db, sqlite3_stmt* list, const QByteArray& sql,
                                         const QString& table, const QString& key)
{
    const QString text = QString::fromUtf8(sql);
    const std::vector<Token> tokens = topLevelTokens(text);
    // An index past the end is simply no match, so callers may look ahead freely. A quoted "order"
    // is a Name and is never taken for the keyword.
    const auto word = [&](size_t i, const char* w) {
        return i < tokens.size() && tokens[i].kind == Token::Word &&
               tokens[i].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    const auto punct = [&](size_t i, char c) {
        return i < tokens.size() && tokens[i].kind == Token::Punct && tokens[i].text == QLatin1Char(c);
    };
    if (!word(0, "select"))
        return nullptr;
    // Grouped, windowed, limited or compounded rows are not one row of the table each in this order.
    size_t from = 0, where = 0, order = 0;
    // Token 0 is SELECT, so 0 can stand for "not found" in all three positions. A select in
    // parentheses leaves no token and is not refused here; readsOneTable counts it later and
    // m_placesRows stays false.
    for (size_t i = 1; i < tokens.size(); ++i) {
        for (const char* refused : {"group", "having", "window", "limit", "offset", "union", "intersect",
                                    "except", "values", "select"}) {
            if (word(i, refused))
                return nullptr;
        }
        if (!from && word(i, "from"))
            from = i;
        else if (from && !where && !order && word(i, "where"))
            where = i;
        else if (from && word(i, "order") && word(i + 1, "by"))
            order = i;
    }
    if (!from || !order)
        return nullptr;

    // The terms: a column of the table and the key, or the key alone, each a plain (maybe qualified)
    // name, ascending.
    struct Term {
        QString name;
        // Covers the qualifier too: for p.name the name is "name" and the span is "p.name".
        qsizetype from = 0, to = 0;
    };
    std::vector<Term> terms;
    size_t i = order + 2;
    while (i < tokens.size() && !punct(i, ';')) {
        Term t;
        t.from = tokens[i].from;
        if (tokens[i].kind != Token::Word && tokens[i].kind != Token::Name)
            return nullptr;
        // One qualifier is accepted. In main.t.id the second dot is neither a comma nor the end,
        // so the statement is refused below.
        if (punct(i + 1, '.')) {
            i += 2;
            if (i >= tokens.size() || (tokens[i].kind != Token::Word && tokens[i].kind != Token::Name))
                return nullptr;
        }
        t.name = tokens[i].text;
        // Taken before ASC is stepped over, so the span is the bare name and can be used in a
        // SELECT or a comparison.
        t.to = tokens[i].to;
        ++i;
        if (word(i, "asc"))
            ++i;
        terms.push_back(t);
        if (punct(i, ','))
            ++i;
        else if (i < tokens.size() && !punct(i, ';'))
            return nullptr; // DESC, COLLATE, NULLS, an expression
    }
    while (i < tokens.size() && punct(i, ';'))
        ++i;
    // The key has to come last, as it is what tells rows with equal first values apart. Text after
    // the closing semicolon, a third term, or the key named twice is refused as well.
    if (i != tokens.size() || terms.empty() || terms.size() > 2 ||
        terms.back().name.compare(key, Qt::CaseInsensitive) != 0 ||
        (terms.size() == 2 && terms[0].name.compare(key, Qt::CaseInsensitive) == 0))
        return nullptr;

    // The constructor is private, out of reach of std::make_unique.
    std::unique_ptr<ListOrder> o(new ListOrder);
    QStringList names;
    for (const Term& t : terms) {
        const QByteArray column = t.name.toUtf8();
        const char* collation = nullptr;
        // Proves the name is a column of the table and gives the collation it was declared with,
        // which is the one ORDER BY uses when it names none.
        if (sqlite3_table_column_metadata(db, nullptr, table.toUtf8().constData(), column.constData(),
                                          nullptr, &collation, nullptr, nullptr, nullptr) != SQLITE_OK)
            return nullptr;
        // A name in ORDER BY is first the result's column of that name, which may be something else.
        for (int c = 0; c < sqlite3_column_count(list); ++c) {
            // With "lower(name) AS name" there is no origin, and with "other AS name" the origin
            // is "other"; both are refused, while plain "name" passes.
            const char* origin = sqlite3_column_origin_name(list, c);
            if (qstricmp(sqlite3_column_name(list, c), column.constData()) == 0 &&
                (!origin || qstricmp(origin, column.constData()) != 0))
                return nullptr;
        }
        // Only the collations compareValues can repeat are accepted; under another one, rows would
        // be placed differently from how the engine sorts them.
        if (qstricmp(collation, "NOCASE") == 0)
            o->m_columns.push_back(1);
        else if (qstricmp(collation, "RTRIM") == 0)
            o->m_columns.push_back(2);
        else if (!collation || qstricmp(collation, "BINARY") == 0)
            o->m_columns.push_back(0);
        else
            return nullptr;
        names << quoted(t.name);
    }
    const auto span = [&](qsizetype a, qsizetype b) { return text.mid(a, b - a); };
    o->m_key = span(terms.back().from, terms.back().to);
    if (terms.size() == 2)
        o->m_column = span(terms[0].from, terms[0].to);
    o->m_order = span(tokens[order + 2].from, terms.back().to);
    // With no WHERE the condition is 1, so partText can append " AND ..." in either case.
    const QString condition = where ? span(tokens[where].to, tokens[order].from) : QStringLiteral("1");
    // The parentheses keep an OR in the condition from taking in the appended AND: (a = 1 OR b =
    // 2) AND id > ?1002. The newline ends a "--" comment at the condition's tail, which would
    // otherwise swallow the closing parenthesis.
    o->m_select = QStringLiteral("SELECT ") + o->m_key +
                  (o->m_column.isEmpty() ? QString() : u", "_s + o->m_column) + QStringLiteral(" FROM ") +
                  span(tokens[from].to, tokens[where ? where : order].from) + QStringLiteral(" WHERE (") +
                  condition + QStringLiteral("\n)");

    Reads reads;
    // A false here does not refuse the order: the list can still be read in parts.
    o->m_placesRows = readsOneTable(db, sql, table, reads) && !reads.unstable;
    // The columns come in the order of m_columns, so tuple's value i goes with collation i.
    o->m_read = prepareRaw(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                   .arg(names.join(QLatin1Char(',')), quoted(table), quoted(key))
                                   .toUtf8());
    if (!o->m_read)
        return nullptr;
    return o;
}

QByteArray ListOrder::partText(Part part) const
{
    // By the key alone there are no NULLs to step over.
    if (m_column.isEmpty() && (part == Part::AfterNull || part == Part::NotNull))
        part = Part::After;
    QString seek;
    switch (part) {
    case Part::First:
        break;
    // For rows (NULL, 3), (NULL, 7), ('a', 2) read up to key 3, AfterNull gives key 7 and NotNull
    // then gives key 2. Here ?1001 does not appear, only ?1002.
    case Part::AfterNull:
        seek = QStringLiteral(" AND %1 IS NULL AND %2 > ?1002").arg(m_column, m_key);
        break;
    case Part::NotNull:
        seek = QStringLiteral(" AND %1 IS NOT NULL").arg(m_column);
        break;
    case Part::After:
        // The pair compares the column first and the key on a tie: after ('a', 2) comes ('a', 5),
        // but not ('a', 1).
        seek = m_column.isEmpty() ? QStringLiteral(" AND %1 > ?1002").arg(m_key)
                                  : QStringLiteral(" AND (%1, %2) > (?1001, ?1002)").arg(m_column, m_key);
        break;
    }
    return (m_select + seek + QStringLiteral(" ORDER BY ") + m_order).toUtf8();
}

// The reference stays good until forget(), since an unordered_map does not move its elements when
// it grows. A key with no row is kept too, its values left at their defaults.
const ListOrder::Tuple& ListOrder::tuple(int64_t key)
{
    const auto found = m_tuples.find(key);
    if (found != m_tuples.end())
        return found->second;
    Tuple t(m_columns.size());
    sqlite3_stmt* s = m_read.get();
    sqlite3_bind_int64(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // Refused (the file locked, a read error): no place can be judged from it, and nothing is kept.
        sqlite3_reset(s);
        throw DbError::fromEngine(sqlite3_db_handle(s), rc);
    }
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < int(t.size()); ++i) {
            Value& v = t[size_t(i)];
            // Asked before the value is fetched, because fetching may convert it and the type is
            // then undefined.
            v.type = sqlite3_column_type(s, i);
            switch (v.type) {
            case SQLITE_INTEGER:
                v.i = sqlite3_column_int64(s, i);
                break;
            case SQLITE_FLOAT:
                v.d = sqlite3_column_double(s, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                // The length is asked for after the pointer, so that for text it counts the UTF-8
                // bytes. QByteArray copies them, as the pointer dies with the reset.
                const void* p = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, i))
                                                      : sqlite3_column_blob(s, i);
                v.bytes = QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(s, i));
                break;
            }
            default:
                v.type = SQLITE_NULL;
            }
        }
    }
    // Without the reset the next bind would fail, and the statement would go on holding its read
    // of the database.
    sqlite3_reset(s);
    return m_tuples.emplace(key, std::move(t)).first->second;
}

int ListOrder::compareValues(const Value& a, const Value& b, int collation)
{
    // The engine's order of types: NULL, numbers, text, blobs.
    const auto rank = [](int type) {
        switch (type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
        }
    };
    const int ra = rank(a.type), rb = rank(b.type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        // Compared as integers, since as doubles 9007199254740992 and 9007199254740993 would be
        // equal.
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.i < b.i ? -1 : a.i > b.i;
        const long double x = a.type == SQLITE_INTEGER ? (long double)a.i : (long double)a.d;
        const long double y = b.type == SQLITE_INTEGER ? (long double)b.i : (long double)b.d;
        return x < y ? -1 : x > y;
    }
    qsizetype na = a.bytes.size(), nb = b.bytes.size();
    // RTRIM ignores trailing spaces, and no other white space: "ab  " equals "ab".
    if (ra == 2 && collation == 2) {
        while (na > 0 && a.bytes[na - 1] == ' ')
            --na;
        while (nb > 0 && b.bytes[nb - 1] == ' ')
            --nb;
    }
    // The common length is compared first, and on a tie the shorter value goes first: "ab" before
    // "abc". NOCASE folds ASCII letters only; with it 'a' comes before 'B', while by bytes (97 and
    // 66) it comes after.
    const int n = int(std::min(na, nb));
    const int r = ra == 2 && collation == 1
                      ? sqlite3_strnicmp(a.bytes.constData(), b.bytes.constData(), n)
                      : (n ? std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(n)) : 0);
    if (r)
        return r < 0 ? -1 : 1;
    return na < nb ? -1 : na > nb;
}

// The first column that differs decides; the key, being last, is reached only when the values
// before it are equal.
int ListOrder::compare(const Tuple& a, const Tuple& b) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (const int r = compareValues(a[i], b[i], m_columns[i]))
            return r;
    }
    return 0;
}

bool ListOrder::isStableFunction(const char* name)
{
    // The engine's functions whose result follows from their arguments alone, and the program's own
    // (all registered as deterministic). Anything else (the clock, random(), changes(), a function of a
    // later engine) may give a row that was not written another result.
    static const QSet<QString> stable = {
        u"abs"_s, u"char"_s, u"coalesce"_s, u"glob"_s, u"hex"_s, u"ifnull"_s, u"iif"_s, u"instr"_s,
        u"length"_s, u"like"_s, u"likelihood"_s, u"likely"_s, u"lower"_s, u"ltrim"_s, u"max"_s, u"min"_s,
        u"nullif"_s, u"printf"_s, u"format"_s, u"quote"_s, u"replace"_s, u"round"_s, u"rtrim"_s, u"sign"_s,
        u"substr"_s, u"substring"_s, u"trim"_s, u"typeof"_s, u"unicode"_s, u"unlikely"_s, u"upper"_s,
        // The program's.
        u"ucase"_s, u"lcase"_s, u"len"_s, u"left"_s, u"right"_s, u"mid"_s, u"nz"_s, u"val"_s, u"year"_s,
        u"month"_s, u"day"_s, u"ucase$"_s, u"lcase$"_s, u"left$"_s, u"right$"_s, u"mid$"_s, u"trim$"_s,
        u"ltrim$"_s, u"rtrim$"_s};
    // Lower-cased because function names ignore case in SQL. A missing name counts as unstable.
    return name && stable.contains(QString::fromUtf8(name).toLower());
}

// Fills m_tuples, so a later position finds this row's values without going to the database.
void ListOrder::read(int64_t key)
{
    tuple(key);
}

// The keys other than the one at `skip` must already stand in this order. The result counts
// positions with that entry taken out, which is what KeyList::move expects of `to`. When the row
// at 1 of {10, 20, 30, 40} now sorts last, the result is 3 and move(1, 3) gives {10, 30, 40, 20}.
size_t ListOrder::position(const KeyList& keys, int64_t key, ptrdiff_t skip)
{
    const Tuple row = tuple(key);
    // The skipped entry still stands at its old place but has its new values, which would mislead
    // the search.
    size_t lo = 0, hi = keys.size() - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // Steps over the gap: with skip 1, mid 0 is entry 0, mid 1 is entry 2 and mid 2 is entry
        // 3.
        const size_t at = skip >= 0 && mid >= size_t(skip) ? mid + 1 : mid;
        if (compare(tuple(keys[at]), row) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace data
