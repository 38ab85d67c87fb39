/*
 * Decides whether the order of a list query can be worked out outside the engine and, if so, finds
 * the place of a row in a list of keys. The evidence is what the authorizer reports during
 * prepare, the query plan and the opcodes of the compiled program; of() returns null as soon as
 * one of them does not fit. Otherwise it keeps the index's columns, the direction of the walk and
 * a statement that reads those columns by key. position() then searches the keys by halves, with
 * tuple() reading and caching each row's values and compare() ordering them as the walk would.
 */
#include "listorder.h"

#include "dberror.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace data {

namespace {

// What the engine asks permission for while it prepares the statement.
struct Reads {
    int selects = 0;
    QSet<QString> tables;
    bool unstable = false; // a function whose result may differ from one call to the next
};

int recordReads(void* self, int action, const char* a3, const char* a4, const char*, const char*)
{
    auto* r = static_cast<Reads*>(self);
    switch (action) {
    case SQLITE_SELECT:
        ++r->selects;
        return SQLITE_OK;
    case SQLITE_READ:
        if (a3)
            r->tables.insert(QString::fromUtf8(a3).toLower());
        return SQLITE_OK;
    case SQLITE_FUNCTION: {
        // The name is all that is looked at, not the arguments, so date() of a fixed day counts as
        // unstable just as date('now') does.
        static const QSet<QString> unstable = {QStringLiteral("random"),
                                               QStringLiteral("randomblob"),
                                               QStringLiteral("changes"),
                                               QStringLiteral("total_changes"),
                                               QStringLiteral("last_insert_rowid"),
                                               QStringLiteral("date"),
                                               QStringLiteral("time"),
                                               QStringLiteral("datetime"),
                                               QStringLiteral("julianday"),
                                               QStringLiteral("strftime"),
                                               QStringLiteral("unixepoch"),
                                               QStringLiteral("current_date"),
                                               QStringLiteral("current_time"),
                                               QStringLiteral("current_timestamp")};
        if (a4 && unstable.contains(QString::fromUtf8(a4).toLower()))
            r->unstable = true;
        return SQLITE_OK;
    }
    default:
        return SQLITE_DENY;
    }
}

// An error is not thrown but gives an empty handle, which callers take as a refusal. Text without
// a statement in it also ends up empty, since the engine then reports success with a null pointer.
StmtHandle prepareRaw(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    return StmtHandle(raw);
}

// Doubles the quotes inside the name, so a"b becomes "a""b". The name is copied first because
// replace() changes the string in place.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

bool readsOneTable(sqlite3* db, const QByteArray& sql, const QString& table, Reads& reads)
{
    sqlite3_set_authorizer(db, recordReads, &reads);
    StmtHandle stmt = prepareRaw(db, sql);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    // Each SELECT is reported separately, so a count of one rules out subqueries and unions, and
    // the set comparison rules out joins with other tables.
    return stmt && reads.selects == 1 && reads.tables == QSet<QString>{table.toLower()};
}

bool isWalk(const QString& step)
{
    return step.startsWith(QLatin1String("SCAN ")) || step.startsWith(QLatin1String("SEARCH "));
}

} // namespace

// Column 3 of the plan's rows is the readable text of the step. A statement that cannot be
// prepared gives an empty list, which fails the checks of both callers here.
QStringList planOf(sqlite3* db, const QByteArray& sql)
{
    QStringList steps;
    StmtHandle plan = prepareRaw(db, "EXPLAIN QUERY PLAN " + sql);
    if (!plan)
        return steps;
    while (sqlite3_step(plan.get()) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3)));
    return steps;
}

// Asks less than of(): the query may sort its rows or call unstable functions, as long as it walks
// one table once and `fetch` finds its row directly by the integer primary key.
bool ListOrder::rowsByKey(sqlite3* db, const QByteArray& sql, const QString& table, const QByteArray& fetch)
{
    Reads reads;
    if (!readsOneTable(db, sql, table, reads))
        return false;
    const QStringList steps = planOf(db, sql);
    // Only walks are counted, so an extra step such as a temporary B-tree for the order by does
    // not matter here.
    if (std::count_if(steps.begin(), steps.end(), isWalk) != 1)
        return false;
    const QStringList byKey = planOf(db, fetch);
    return byKey.size() >= 1 && byKey[0].contains(QLatin1String("USING INTEGER PRIMARY KEY"));
}

std::unique_ptr<ListOrder> ListOrder::of(sqlite3* db, const QByteArray& sql, const QString& table,
                                         const QString& key)
{
    Reads reads;
    if (!readsOneTable(db, sql, table, reads) || reads.unstable)
        return nullptr;

    // The plan: one walk of the table, or of one index of it, and nothing after it.
    const QStringList steps = planOf(db, sql);
    // From "SEARCH log USING INDEX i (a>?)" group 1 takes "i"; a walk of the table itself or by
    // its primary key leaves it empty. An automatic index does not match, and a separate sorting
    // step has already failed the size check.
    static const QRegularExpression walk(QStringLiteral(
        R"(^(?:SCAN|SEARCH) \S+(?: AS \S+)?(?: USING (?:COVERING )?INDEX (\S+)| USING INTEGER PRIMARY KEY)?(?: \(.*\))?$)"));
    const QRegularExpressionMatch m = steps.size() == 1 ? walk.match(steps[0]) : QRegularExpressionMatch();
    if (!m.hasMatch())
        return nullptr;
    const QString index = m.captured(1);

    std::unique_ptr<ListOrder> order(new ListOrder);
    StmtHandle program = prepareRaw(db, "EXPLAIN " + sql);
    if (!program)
        return nullptr;
    // Opcodes of sorters, aggregates, limits, coroutines and virtual tables. With any of them a
    // row's place does not follow from its own values alone: under a limit, for instance, an added
    // row can push another out.
    static const QSet<QString> refused = {
        QStringLiteral("SorterOpen"), QStringLiteral("OpenPseudo"),   QStringLiteral("AggStep"),
        QStringLiteral("AggStep1"),   QStringLiteral("AggFinal"),     QStringLiteral("AggValue"),
        QStringLiteral("AggInverse"), QStringLiteral("DecrJumpZero"), QStringLiteral("IfPos"),
        QStringLiteral("IfNotZero"),  QStringLiteral("OffsetLimit"),  QStringLiteral("InitCoroutine"),
        QStringLiteral("Yield"),      QStringLiteral("VOpen"),        QStringLiteral("VFilter")};
    while (sqlite3_step(program.get()) == SQLITE_ROW) {
        const QString op =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(program.get(), 1)));
        if (refused.contains(op))
            return nullptr;
        // Both opcodes belong to a walk from the end to the start, which turns the order of all
        // columns around, the key included.
        if (op == QLatin1String("Prev") || op == QLatin1String("Last"))
            order->m_backwards = true;
    }

    QStringList names;
    if (!index.isEmpty()) {
        // The index name was taken from plan text, so the schema is asked whether it really
        // belongs to this table before its columns are trusted as the order.
        StmtHandle owner =
            prepareRaw(db, "SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = ?1");
        if (!owner)
            return nullptr;
        const QByteArray indexName = index.toUtf8();
        sqlite3_bind_text(owner.get(), 1, indexName.constData(), int(indexName.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(owner.get()) != SQLITE_ROW ||
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(owner.get(), 0)))
                    .compare(table, Qt::CaseInsensitive) != 0)
            return nullptr;
        StmtHandle info = prepareRaw(db, "PRAGMA index_xinfo(" + quoted(index).toUtf8() + ")");
        if (!info)
            return nullptr;
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            if (sqlite3_column_int(info.get(), 5) == 0)
                continue; // the key, taken below
            if (sqlite3_column_int(info.get(), 1) < 0)
                return nullptr; // an expression
            Column c;
            c.descending = sqlite3_column_int(info.get(), 3) != 0;
            // compareValues() knows these three collations only. An index with another one is
            // refused, since its order could not be repeated here.
            const QByteArray coll = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 4));
            if (coll.compare("NOCASE", Qt::CaseInsensitive) == 0)
                c.collation = 1;
            else if (coll.compare("RTRIM", Qt::CaseInsensitive) == 0)
                c.collation = 2;
            else if (coll.compare("BINARY", Qt::CaseInsensitive) != 0)
                return nullptr;
            order->m_columns.push_back(c);
            names << quoted(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2))));
        }
    }
    // Entries equal in all index columns follow each other by key, so the key goes last and
    // settles ties. Without an index it is the only column. m_columns and names must grow
    // together: compare() pairs them by position.
    order->m_columns.push_back(Column{});
    names << quoted(key);
    // For an index on freq_rx and the key k this reads "freq_rx","k" by k. The arg() with several
    // arguments replaces them in one pass, so a "%2" inside a name stays as it is.
    order->m_read = prepareRaw(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                       .arg(names.join(QLatin1Char(',')), quoted(table), quoted(key))
                                       .toUtf8());
    if (!order->m_read)
        return nullptr;
    return order;
}

// A key already in m_tuples is answered without reading the row again, so a change to the row is
// not seen while its entry stays. A key with no row gets an entry too, its values left as
// constructed.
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
                // The text is fetched before its size is asked, so that the size counts the UTF-8
                // form. The bytes are copied because the engine's pointer does not outlive the
                // reset.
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
    // Ends the read, so that no lock is held between calls and the next key can be bound.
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
        // Two integers are compared as they are: as doubles, 9007199254740992 and 9007199254740993
        // would be equal.
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.i < b.i ? -1 : a.i > b.i;
        const long double x = a.type == SQLITE_INTEGER ? (long double)a.i : (long double)a.d;
        const long double y = b.type == SQLITE_INTEGER ? (long double)b.i : (long double)b.d;
        return x < y ? -1 : x > y;
    }
    qsizetype na = a.bytes.size(), nb = b.bytes.size();
    // RTRIM ignores trailing spaces, so "ab  " equals "ab". Blobs have no collation and keep every
    // byte.
    if (ra == 2 && collation == 2) {
        while (na > 0 && a.bytes[na - 1] == ' ')
            --na;
        while (nb > 0 && b.bytes[nb - 1] == ' ')
            --nb;
    }
    const int n = int(std::min(na, nb));
    // NOCASE folds only the ASCII letters, as the engine does; Cyrillic capitals and small letters
    // stay different.
    const int r = ra == 2 && collation == 1
                      ? sqlite3_strnicmp(a.bytes.constData(), b.bytes.constData(), n)
                      : (n ? std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(n)) : 0);
    if (r)
        return r < 0 ? -1 : 1;
    // Equal up to the shorter length, the shorter one comes first: "ab" before "abc".
    return na < nb ? -1 : na > nb;
}

int ListOrder::compare(const Tuple& a, const Tuple& b) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int r = compareValues(a[i], b[i], m_columns[i].collation);
        // A descending column walked backwards comes out ascending, so only one of the two flags
        // turns the result. Walked backwards, an ascending column with 5 and 7 gives -1, returned
        // as 1, and 7 comes first.
        if (r)
            return (m_columns[i].descending != m_backwards) ? -r : r;
    }
    return 0;
}

// Gives 0 for a refused program, 1 for a forward walk and -1 for a backward one. The opcodes are
// the same as in of(), which has its own list, so a change to one belongs in both.
int ListOrder::walkOf(const QStringList& opcodes)
{
    static const QSet<QString> refused = {
        QStringLiteral("SorterOpen"), QStringLiteral("OpenPseudo"),   QStringLiteral("AggStep"),
        QStringLiteral("AggStep1"),   QStringLiteral("AggFinal"),     QStringLiteral("AggValue"),
        QStringLiteral("AggInverse"), QStringLiteral("DecrJumpZero"), QStringLiteral("IfPos"),
        QStringLiteral("IfNotZero"),  QStringLiteral("OffsetLimit"),  QStringLiteral("InitCoroutine"),
        QStringLiteral("Yield"),      QStringLiteral("VOpen"),        QStringLiteral("VFilter")};
    int walk = 1;
    for (const QString& op : opcodes) {
        if (refused.contains(op))
            return 0;
        // The loop goes on after this, because a refused opcode may still follow and must win.
        if (op == QLatin1String("Prev") || op == QLatin1String("Last"))
            walk = -1;
    }
    return walk;
}

// Repeats the names in recordReads(), ignoring case. A null name or a function not listed counts
// as stable.
bool ListOrder::isStableFunction(const char* name)
{
    static const QSet<QString> unstable = {QStringLiteral("random"),
                                           QStringLiteral("randomblob"),
                                           QStringLiteral("changes"),
                                           QStringLiteral("total_changes"),
                                           QStringLiteral("last_insert_rowid"),
                                           QStringLiteral("date"),
                                           QStringLiteral("time"),
                                           QStringLiteral("datetime"),
                                           QStringLiteral("julianday"),
                                           QStringLiteral("strftime"),
                                           QStringLiteral("unixepoch"),
                                           QStringLiteral("current_date"),
                                           QStringLiteral("current_time"),
                                           QStringLiteral("current_timestamp")};
    return !(name && unstable.contains(QString::fromUtf8(name).toLower()));
}

bool ListOrder::isTestedEngine(int)
{
    return true;
}

// The keys must already be in this order. `skip` is the index of an entry to leave out, such as
// the row's own old place, or negative for none; the result then counts places without that entry.
// With a `skip` the list must not be empty, or the upper bound would wrap around.
size_t ListOrder::position(const KeyList& keys, int64_t key, ptrdiff_t skip)
{
    // A copy, so that the row's values do not hang on a reference into m_tuples while the search
    // adds to it.
    const Tuple row = tuple(key);
    size_t lo = 0, hi = keys.size() - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // Steps over the left-out entry: of four keys with skip 1, places 0, 1, 2 stand for
        // indexes 0, 2, 3.
        const size_t at = skip >= 0 && mid >= size_t(skip) ? mid + 1 : mid;
        if (compare(tuple(keys[at]), row) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace data
