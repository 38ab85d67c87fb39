#include "listorder.h"

#include "dberror.h"

#include <QRegularExpression>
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
    case SQLITE_FUNCTION:
        if (!ListOrder::isStableFunction(a4))
            r->unstable = true;
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

StmtHandle prepareRaw(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {};
    }
    return StmtHandle(raw);
}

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
    return stmt && reads.selects == 1 && reads.tables == QSet<QString>{table.toLower()};
}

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
    if (std::count_if(steps.begin(), steps.end(), isWalk) != 1)
        return false;
    const QStringList byKey = planOf(db, fetch);
    return byKey.size() >= 1 && byKey[0].contains(QLatin1String("USING INTEGER PRIMARY KEY"));
}

std::unique_ptr<ListOrder> ListOrder::of(sqlite3* db, const QByteArray& sql, const QString& table,
                                         const QString& key)
{
    if (!isTestedEngine(sqlite3_libversion_number()))
        return nullptr;
    Reads reads;
    if (!readsOneTable(db, sql, table, reads) || reads.unstable)
        return nullptr;

    // The plan: one walk of the table, or of one index of it, and nothing after it.
    const QStringList steps = planOf(db, sql);
    static const QRegularExpression walkStep(QStringLiteral(
        R"(^(?:SCAN|SEARCH) \S+(?: AS \S+)?(?: USING (?:COVERING )?INDEX (\S+)| USING INTEGER PRIMARY KEY)?(?: \(.*\))?$)"));
    const QRegularExpressionMatch m =
        steps.size() == 1 ? walkStep.match(steps[0]) : QRegularExpressionMatch();
    if (!m.hasMatch())
        return nullptr;
    const QString index = m.captured(1);

    std::unique_ptr<ListOrder> order(new ListOrder);
    StmtHandle program = prepareRaw(db, "EXPLAIN " + sql);
    if (!program)
        return nullptr;
    QStringList opcodes;
    while (sqlite3_step(program.get()) == SQLITE_ROW)
        opcodes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(program.get(), 1)));
    const int direction = walkOf(opcodes);
    if (direction == 0)
        return nullptr;
    order->m_backwards = direction < 0;

    QStringList names;
    if (!index.isEmpty()) {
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
    order->m_columns.push_back(Column{});
    names << quoted(key);
    order->m_read = prepareRaw(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                       .arg(names.join(QLatin1Char(',')), quoted(table), quoted(key))
                                       .toUtf8());
    if (!order->m_read)
        return nullptr;
    return order;
}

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
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.i < b.i ? -1 : a.i > b.i;
        const long double x = a.type == SQLITE_INTEGER ? (long double)a.i : (long double)a.d;
        const long double y = b.type == SQLITE_INTEGER ? (long double)b.i : (long double)b.d;
        return x < y ? -1 : x > y;
    }
    qsizetype na = a.bytes.size(), nb = b.bytes.size();
    if (ra == 2 && collation == 2) {
        while (na > 0 && a.bytes[na - 1] == ' ')
            --na;
        while (nb > 0 && b.bytes[nb - 1] == ' ')
            --nb;
    }
    const int n = int(std::min(na, nb));
    const int r = ra == 2 && collation == 1
                      ? sqlite3_strnicmp(a.bytes.constData(), b.bytes.constData(), n)
                      : (n ? std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(n)) : 0);
    if (r)
        return r < 0 ? -1 : 1;
    return na < nb ? -1 : na > nb;
}

int ListOrder::compare(const Tuple& a, const Tuple& b) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int r = compareValues(a[i], b[i], m_columns[i].collation);
        if (r)
            return (m_columns[i].descending != m_backwards) ? -r : r;
    }
    return 0;
}

int ListOrder::walkOf(const QStringList& opcodes)
{
    // The opcodes of a plain walk of one b-tree that tests and computes values of each row and hands it
    // out, as the engine writes them for the lists it was tested with. Anything else (a sorter, an
    // aggregate, a limit, a co-routine, an ephemeral table, a virtual table, an opcode of a later engine)
    // is not known to keep the walk's order.
    static const QSet<QString> known = {
        u"Init"_s,      u"Transaction"_s, u"Goto"_s,         u"OpenRead"_s,  u"Rewind"_s,   u"Last"_s,
        u"SeekGE"_s,    u"SeekGT"_s,      u"SeekLE"_s,       u"SeekLT"_s,    u"IdxGT"_s,    u"IdxGE"_s,
        u"IdxLT"_s,     u"IdxLE"_s,       u"Column"_s,       u"Rowid"_s,     u"IdxRowid"_s, u"DeferredSeek"_s,
        u"SeekRowid"_s, u"NotExists"_s,   u"RealAffinity"_s, u"Affinity"_s,  u"Function"_s, u"PureFunc"_s,
        u"Eq"_s,        u"Ne"_s,          u"Lt"_s,           u"Le"_s,        u"Gt"_s,       u"Ge"_s,
        u"ElseEq"_s,    u"IsNull"_s,      u"NotNull"_s,      u"If"_s,        u"IfNot"_s,    u"IsTrue"_s,
        u"And"_s,       u"Or"_s,          u"Not"_s,          u"BitAnd"_s,    u"BitOr"_s,    u"BitNot"_s,
        u"ShiftLeft"_s, u"ShiftRight"_s,  u"Add"_s,          u"Subtract"_s,  u"Multiply"_s, u"Divide"_s,
        u"Remainder"_s, u"Concat"_s,      u"Cast"_s,         u"Integer"_s,   u"Int64"_s,    u"Real"_s,
        u"String8"_s,   u"String"_s,      u"Null"_s,         u"Blob"_s,      u"Variable"_s, u"Copy"_s,
        u"SCopy"_s,     u"Move"_s,        u"ResultRow"_s,    u"Next"_s,      u"Prev"_s,     u"Halt"_s,
        u"Noop"_s,      u"Once"_s,        u"Explain"_s,      u"MustBeInt"_s, u"CollSeq"_s,  u"ColumnsUsed"_s};
    bool forward = false, backward = false;
    for (const QString& op : opcodes) {
        if (!known.contains(op))
            return 0;
        forward = forward || op == u"Next"_s;
        backward = backward || op == u"Prev"_s;
    }
    // One walk, one way.
    return forward == backward ? 0 : forward ? 1 : -1;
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
    return name && stable.contains(QString::fromUtf8(name).toLower());
}

bool ListOrder::isTestedEngine(int version)
{
    // 3.40.x: the plans' wording, the programs' opcodes and the order of a walk were checked on these.
    return version / 1000 == 3040;
}

void ListOrder::read(int64_t key)
{
    tuple(key);
}

size_t ListOrder::position(const KeyList& keys, int64_t key, ptrdiff_t skip)
{
    const Tuple row = tuple(key);
    size_t lo = 0, hi = keys.size() - (skip >= 0 ? 1 : 0);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const size_t at = skip >= 0 && mid >= size_t(skip) ? mid + 1 : mid;
        if (compare(tuple(keys[at]), row) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace data
