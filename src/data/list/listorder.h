#pragma once

#include "keylist.h"
#include "sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace data {

// The steps of the engine's plan for a statement, as EXPLAIN QUERY PLAN words them (none when it cannot
// be prepared).
QStringList planOf(sqlite3* db, const QByteArray& sql);

// The order of a list statement whose rows come, one row of one table each, from a plain walk of that
// table or of one of its indexes, with nothing sorted, grouped, counted or limited afterwards. The list
// is then in the order of the walk (the index's columns with their collations, then the key), so a row
// that changed can be put exactly where a full re-read would put it, and whether a row belongs depends
// on that row alone.
class ListOrder {
public:
    // nullptr when the statement is not such a list (a sub-select, a join, a view, a sort, an aggregate,
    // a limit, a function whose result may change between calls, an index on an expression...).
    // `sql` is the statement as the engine gets it; `table` and `key` name its table and INTEGER PRIMARY
    // KEY column.
    static std::unique_ptr<ListOrder> of(sqlite3* db, const QByteArray& sql, const QString& table,
                                         const QString& key);

    // Whether each row of the statement is one row of `table`, at most once (one walk of one table, no
    // sub-select), and `fetch` (the statement restricted to some keys) finds its rows by key.
    static bool rowsByKey(sqlite3* db, const QByteArray& sql, const QString& table, const QByteArray& fetch);

    // How the engine's program (its opcodes in order) walks the rows: 1 forward, -1 backward, 0 not as
    // a plain walk this class knows.
    static int walkOf(const QStringList& opcodes);
    // Whether a function gives the same result for the same arguments whenever it is called.
    static bool isStableFunction(const char* name);
    // Whether the engine's plans and programs read as they did where this class was tested
    // (sqlite3_libversion_number()).
    static bool isTestedEngine(int version);

    // Where the row with key `key` goes in `keys` without the entry at `skip` (none when -1).
    size_t position(const KeyList& keys, int64_t key, ptrdiff_t skip = -1);
    // Reads the values of the row with key `key` for comparisons now (it may throw).
    void read(int64_t key);
    // Forgets the values read for comparisons (they are only good while nothing is written).
    void forget() { m_tuples.clear(); }

private:
    struct Value {
        int type = 0; // SQLite's fundamental type
        int64_t i = 0;
        double d = 0;
        QByteArray bytes;
    };
    struct Column {
        bool descending = false;
        int collation = 0; // 0 BINARY, 1 NOCASE, 2 RTRIM
    };
    using Tuple = std::vector<Value>;

    ListOrder() = default;
    const Tuple& tuple(int64_t key);
    int compare(const Tuple& a, const Tuple& b) const;
    static int compareValues(const Value& a, const Value& b, int collation);

    std::vector<Column> m_columns; // the walk's columns, the key last
    bool m_backwards = false;
    StmtHandle m_read; // the walk's columns of one row by key
    std::unordered_map<int64_t, Tuple> m_tuples;
};

} // namespace data
