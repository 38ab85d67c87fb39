#pragma once

#include "connection.h"
#include "keylist.h"
#include "listorder.h"
#include "sqlite.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;
struct sqlite3_value;

namespace data {

// A list whose rows are each one row of one table, found by its key: only the keys are held, in the
// list's order, and the rows a view asks for are read by key, a screenful at a time, through the list's
// own statement restricted to those keys (and kept in a small cache).
//
// A list in an order SQL defines as total (see ListOrder) is read in parts of so many rows: the first
// screenful at once and the rest while the event loop runs, each part a statement of its own that starts
// after the last key read and holds no lock after it; readAll() reads the rest first for whatever needs the
// whole list. A row written to the table while the keys are read, or another program's commit, makes the
// list be read again from the start (the owner is told, to keep its cursor); so does another program's
// commit noticed before rows are read for a view, so a view shows the list as it was or as it is, never
// rows of one on the keys of the other. Any other list is read whole at once.
//
// placeWritten() re-queries after writes through the connection: the written rows are placed where a
// fresh read would put them, when that is proven to give the same list (see ListOrder, and docs/speed.md
// for every case that reads the list anew instead); it costs those rows, not the list.
// Everything is read and every position worked out before anything changes.
class KeyedList : private ConnectionObserver {
public:
    // Whoever shows the list: told of rows as they come, move and go, and of the read in parts.
    class Owner {
    public:
        virtual void keysAppended(int first, int count) = 0;
        // A part was read while the event loop ran; `complete`: the last.
        virtual void keysRead(bool complete) = 0;
        // The read in parts met a write, or another program committed since the list was read: the list
        // must be read anew at once (readWhole()). Never told from inside row().
        virtual void keysStale() = 0;
        // The read in parts failed; the list is empty and no longer read.
        virtual void keysFailed(const std::exception_ptr& error) = 0;
        // One row leaves (to -1), comes (from -1), moves or stays (from == to): before and after.
        virtual void keyMoving(int from, int to) = 0;
        virtual void keyMoved(int from, int to) = 0;

    protected:
        ~Owner() = default;
    };

    KeyedList(Connection* connection, Owner* owner);
    ~KeyedList();
    KeyedList(const KeyedList&) = delete;
    KeyedList& operator=(const KeyedList&) = delete;

    // Sets the list up for the open statement `list`, whose column `keyColumn` is the key of the table
    // it reads, as the engine runs `engineSql` (the same text with the program's function names).
    // False when its rows cannot be read by key: then the whole result is to be read as rows.
    bool open(sqlite3_stmt* list, int keyColumn, const QByteArray& engineSql);
    void close();
    bool isOpen() const { return m_open; }
    // Whether a re-query may change single rows (false: it reads the list anew).
    bool changesInPlace() const { return m_inPlace; }
    // Whether the list is read in parts (otherwise whole, at once).
    bool readsInParts() const { return m_order != nullptr; }
    // Whether the schema changed since open(): the list is to be set up again.
    bool changedSinceOpen() const;
    void reopen();

    // Error texts name `sql`; a statement stopped by the time limit blames the condition when `condition`.
    void setText(const QString& sql, bool condition);

    // Reads the list anew: the first screenful now, the rest while the event loop runs. `bind` binds the
    // parameters (`params`) on a statement of the list.
    void read(const std::function<void(sqlite3_stmt*)>& bind, const std::vector<QVariant>& params);
    // The rest now; the owner is told of it when `tell`.
    void readAll(bool tell);
    // The whole list now, from the start, as one snapshot of the file.
    void readWhole(const std::function<void(sqlite3_stmt*)>& bind, const std::vector<QVariant>& params);
    void stopReading();
    bool isReading() const { return m_reading; }
    void clear();

    int size() const { return int(m_keys.size()); }
    bool empty() const { return m_keys.empty(); }
    int64_t key(int row) const { return m_keys[size_t(row)]; }
    // The row of `key`, or -1; looked for first at `hint`.
    int find(int64_t key, int hint = -1) const { return int(m_keys.find(key, hint)); }
    // Where the last re-query put a written row (-1: none yet).
    int placed() const { return m_placed; }
    // The values of a row; while the engine refuses to read it, empty values (asked again at the next
    // call). A row gone since the list was read shows empty. Another program's commit since the list was
    // read: what was read before, or empty values, and the owner is told (from the event loop) to read anew.
    const std::vector<QVariant>& row(int row) const;
    // What the row of `key` holds now (after the owner wrote it).
    void setRow(int64_t key, std::vector<QVariant> values);

    // The row at `row` is deleted by `remove`, and leaves the list; a read under way goes on.
    void remove(int row, const std::function<void()>& remove);

    // Places the rows written through the connection since the list was read where a fresh read would
    // put them, with `params` bound as they are now; a written row is looked for first at `hint` (mostly
    // the row the cursor stands on was saved). False when that is not proven for this list now: the
    // caller reads the list anew. A throw (reading the written rows) leaves the list as it was until the
    // rows are placed; the caller then reads the list anew too.
    bool placeWritten(const std::vector<QVariant>& params, int hint);

    size_t memoryUsage() const;

    // Rows in each part of the read after the first.
    static constexpr int kPartRows = 256;

private:
    void rowWritten(const char* table, int64_t key) override;
    void committed() override;
    void rolledBack() override;
    void connectionGone() override { m_connection = nullptr; }

    qint64 schemaVersion() const;
    qint64 dataVersion() const;
    // What a part of the read came to: more to come, the list's end, or a list to be read anew (a write
    // or another program's commit since the first part).
    enum class Part { More, Complete, Stale };
    Part readPart(int maxRows);
    void readUnordered();
    void tellRead(bool tell);
    void fetchRows(const int64_t* keys, int count) const;
    void fetchRows(const int64_t* keys, int count,
                   std::unordered_map<int64_t, std::vector<QVariant>>& into) const;
    void place(const std::vector<int64_t>& written, int hint);

    Connection* m_connection;
    Owner* m_owner;
    std::unique_ptr<QTimer> m_readTimer;
    std::unique_ptr<QTimer> m_staleTimer; // tells the owner of another program's commit
    class AfterPaint;
    std::unique_ptr<AfterPaint> m_afterPaint; // starts the rest of a read behind the first paint
    QString m_sql;
    bool m_runsCondition = false;

    bool m_open = false;
    sqlite3_stmt* m_list = nullptr; // the owner's statement, whose keys are read without m_keyStmt
    int m_keyColumn = -1;
    int m_columns = 0;
    QString m_table;
    QString m_keyOrigin;
    KeyList m_keys;
    mutable StmtHandle m_fetch;   // whole rows, by up to kFetchRows keys
    mutable StmtHandle m_version; // the engine's data version
    mutable StmtHandle m_begin;   // a snapshot around a part of the read or a fetch
    mutable StmtHandle m_commit;
    mutable std::unordered_map<int64_t, std::vector<QVariant>> m_cache;
    mutable std::vector<QVariant> m_unread; // what a row shows while the engine refuses to read it
    std::unique_ptr<ListOrder> m_order;     // null: read whole at once, and a re-query reads the whole list
    bool m_inPlace = false;                 // a re-query may place written rows
    StmtHandle m_parts[4];                  // by ListOrder::Part
    ListOrder::Part m_next = ListOrder::Part::First;
    struct ValueFree {
        void operator()(sqlite3_value* v) const;
    };
    std::unique_ptr<sqlite3_value, ValueFree> m_lastValue; // the first order column of the last row read
    int64_t m_lastKey = 0;
    bool m_reading = false;
    QElapsedTimer m_readClock;
    // Since the list was read: the engine's data version, the parameters, and the table's rows written
    // through this connection.
    qint64 m_dataVersion = -1;
    qint64 m_changesAtRead = 0;
    qint64 m_hooksAtRead = 0;
    std::vector<QVariant> m_boundParams;
    std::vector<int64_t> m_written;
    // Rows written inside the transaction under way: a ROLLBACK TO may undo them without a word, so every
    // re-query before it ends takes them again, and so does the first one after it commits.
    std::vector<int64_t> m_inTransaction;
    bool m_rolledBack = false;        // a rollback since the list was read
    bool m_readStale = false;         // a write to the table while its keys were being read
    bool m_readInTransaction = false; // read inside a transaction, whose earlier writes were not seen
    bool m_removing = false;          // remove() deleting a row already read
    bool m_tooManyWritten = false;
    QByteArray m_engineSql;
    qint64 m_schemaVersion = -1;
    int m_placed = -1;
    int m_shown = 0; // rows of a list still being read that the owner was told of
};

} // namespace data
