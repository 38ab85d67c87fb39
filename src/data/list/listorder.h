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

// The order of a list statement that ends with ORDER BY a column of its table and then the table's key
// (or the key alone), ascending: an order SQL defines whatever plan the engine chooses, and total, as
// no two rows share a key. So the list can be read in parts, each a statement of its own starting after
// the last row read, and a row that changed can be put exactly where a full re-read would put it by
// comparing those two values.
class ListOrder {
public:
    // nullptr when the statement does not end in such an order, or its rows are grouped, limited or
    // compounded. `sql` is the statement as the engine gets it, `list` that statement prepared; `table`
    // and `key` name its table and INTEGER PRIMARY KEY column.
    static std::unique_ptr<ListOrder> of(sqlite3* db, sqlite3_stmt* list, const QByteArray& sql,
                                         const QString& table, const QString& key);

    // Whether each row of the statement is one row of `table`, at most once (one walk of one table, no
    // sub-select), and `fetch` (the statement restricted to some keys) finds its rows by key: a self-join
    // passes every check on the tables read but walks the table twice, and would give a key many rows.
    static bool rowsByKey(sqlite3* db, const QByteArray& sql, const QString& table, const QByteArray& fetch);

    // Whether a function gives the same result for the same arguments whenever it is called.
    static bool isStableFunction(const char* name);

    // Whether a written row can be placed in the list by its own values: it belongs to the list or not by
    // that row alone (one table, no sub-select, only functions that give the same result every time).
    bool placesRows() const { return m_placesRows; }

    // The statements reading the list's keys in order, from the start or after a row: column 0 the key,
    // column 1 the first column of the order (when it has two); ?1001 that column's value, ?1002 the key
    // of the row read last. The engine's row values skip NULLs, which come first: the rows after a NULL
    // are the rest of the NULLs and then every row that is not NULL.
    enum class Part { First, AfterNull, NotNull, After };
    QByteArray partText(Part part) const;
    bool hasColumn() const { return m_columns.size() == 2; }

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
    using Tuple = std::vector<Value>;

    ListOrder() = default;
    const Tuple& tuple(int64_t key);
    int compare(const Tuple& a, const Tuple& b) const;
    static int compareValues(const Value& a, const Value& b, int collation);

    std::vector<int> m_columns; // the collation of each column of the order, the key last: 0 BINARY, 1
                                // NOCASE, 2 RTRIM
    QString m_select;           // the keys (and the first column) of the rows the condition lets through
    QString m_order;            // the ORDER BY terms as written
    QString m_column;           // the first column of the order, as written
    QString m_key;              // the key, as written in the order
    bool m_placesRows = false;
    StmtHandle m_read; // the order's columns of one row by key
    std::unordered_map<int64_t, Tuple> m_tuples;
};

} // namespace data
