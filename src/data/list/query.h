#pragma once

#include "connection.h"
#include "keyedlist.h"
#include "rowstore.h"
#include "sqlite.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace data {

class Connection;
class Query;

// A column of a query's result: its name, how a grid shows it, and the value of the current row.
class Field {
public:
    const QString& name() const { return m_name; }
    int index() const { return m_index; }

    const QString& displayLabel() const { return m_label; }
    void setDisplayLabel(const QString& label);
    int displayWidth() const { return m_width; } // in characters
    void setDisplayWidth(int characters);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The current row's value: null, qint64, double or QString.
    QVariant value() const;
    bool isNull() const;
    QString asString() const; // NULL gives ""
    qint64 asInteger() const; // NULL gives 0

    // Starts an edit of the current row (if none is under way) and changes this field in it.
    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text.isEmpty() ? QVariant() : QVariant(text)); }

private:
    friend class Query;
    Query* m_query = nullptr;
    int m_index = 0;
    QString m_name;
    QString m_label;
    int m_width = 0;
    bool m_visible = true;
    QString m_table;  // where the column comes from, when it is a plain table column
    QString m_origin; // its name in that table
};

// An SQL statement with named parameters and, once opened, the rows it returns with a cursor.
//
// The statement text is one statement; its parameters are the ":name" markers in the text. open() runs
// a SELECT and reads the whole result, so that counts, record numbers and locate are exact; execute()
// runs any other statement. A result set whose rows come from one table with an INTEGER PRIMARY KEY
// among the columns can be edited: edits are kept pending until posted, which writes that one row by
// its key.
//
// A result set whose rows are each one row of one table, found by its key, is a KeyedList: it holds only
// the keys in order and reads the values of the rows a view shows when it asks for them. A long one is read
// in parts, the first screenful at once and the rest while the event loop runs (isComplete()); anything that
// needs the whole list (the count, locate, the last row) reads the rest first. A re-query of such a list
// after writes through this connection puts the written rows where a full read would put them, when the
// list's order allows it (see ListOrder) and no other connection wrote since: it then costs those rows, not
// the list.
//
// A part read while the event loop runs may fail (a disk error, the time limit); nobody's call is there
// to take the exception, so the list closes, as a failed re-query leaves it, and readFailed() carries it.
//
// Every open, re-query, cursor move and edit emits dataChanged() once. rowsChanged() tells views that
// the rows themselves changed (open, re-query, close, post); it comes before dataChanged(). A re-query
// or a removal that moved single rows tells rowMoved() for each instead.
class Query : public QObject, private KeyedList::Owner, private ConnectionObserver {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit };

    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    Connection* connection() const { return m_connection; }

    // Replacing the text closes the result set (a pending edit is dropped) and takes the parameter
    // list from the new text; values set before are forgotten.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // The text holds a filter condition a user wrote: a statement stopped by the time limit then says the
    // condition is too complex. Otherwise it says the file is slow to read, which is then the file's doing.
    void setRunsCondition(bool condition)
    {
        m_runsCondition = condition;
        m_list.setText(m_sql, condition);
    }
    const QStringList& parameterNames() const { return m_paramNames; }
    // Sets a parameter by name (without the colon, compared without regard to case). A name that is
    // not in the text is an error. An invalid QVariant is NULL.
    void setParameter(const QString& name, const QVariant& value);

    void open();
    // Runs the SELECT through the same checks and time limit as open(), handing each row to `row` as it
    // comes instead of keeping it: for reading a whole log out without holding it in memory. The query
    // stays closed.
    void forEachRow(const std::function<void(sqlite3_stmt*)>& row);
    // Prepares the text as open() would, without running it: the message open() would fail with for a
    // statement the engine or this layer refuses, or an empty string when it would be accepted.
    QString prepareError();
    void execute();
    qint64 rowsAffected() const { return m_rowsAffected; }
    void requery();
    void close();

    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    int recordCount() const; // reads the rest of the list first
    // Whether every row has been read; rowsRead() rows are there to show.
    bool isComplete() const { return !m_list.isReading(); }
    int rowsRead() const;
    void readAll();
    int recordNumber() const; // from 1; -1 when there is no current row
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int recordNumber);

    // Moves to the first row whose integer column `field` equals `value`; with no such row the cursor
    // stays where it is and the result is false.
    bool locate(const QString& field, qint64 value);

    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index);
    Field& field(const QString& name); // throws when there is no such field
    Field* findField(const QString& name);

    // Values of any row (0-based), for views that show many rows at once.
    QVariant value(int row, int column) const;

    // Editing the current row.
    bool isEditable() const { return m_keyColumn >= 0; }
    void edit();
    void setValue(int column, const QVariant& value);
    bool isModified() const { return m_state == State::Edit && m_modified; }
    void post();
    void cancel();
    void remove();

    // Bytes the result set holds for its rows.
    size_t memoryUsage() const;
    // Whether the rows are held by key (see above) and whether a re-query may change single rows.
    bool isKeyed() const { return m_keyed; }
    bool changesInPlace() const { return m_keyed && m_list.changesInPlace(); }

signals:
    void dataChanged();
    void rowsChanged();
    // Rows [first, first + count) came at the end of a list that is read in parts.
    void rowsAppended(int first, int count);
    // Reading the rest of the list failed with `error`; the list is closed (rowsChanged() came first).
    void readFailed(const std::exception_ptr& error);
    // One row leaves the list at `from` (to is -1), comes into it at `to` (from is -1), moves from one
    // to the other (`to` counted in the list after the move) or changes where it is (from == to):
    // rowMoving() before the change, rowMoved() after it.
    void rowMoving(int from, int to);
    void rowMoved(int from, int to);
    // A pending edit was written to the database (by post(), or by the move or re-query that posted
    // it); the written row is still the current one.
    void posted();
    // A field's display label, width or visibility changed.
    void fieldsChanged();

private:
    friend class Field;

    void closing() override { close(); }
    void connectionGone() override { m_connection = nullptr; }

    void keysAppended(int first, int count) override;
    void keysRead(bool complete) override;
    void keysStale() override;
    void keysFailed(const std::exception_ptr& error) override;
    void keyMoving(int from, int to) override;
    void keyMoved(int from, int to) override;
    void rereadWhole();
    void openKeyed(const QByteArray& engineSql);
    void readKeys();
    bool requeryInPlace();
    std::function<void(sqlite3_stmt*)> binder();
    StmtHandle prepare(bool forResultSet);
    void bindParameters(sqlite3_stmt* stmt);
    void fill();
    void clearRows();
    void setCurrent(int row, bool notify);
    QVariant currentValue(int column) const;
    void requireActive() const;
    void requireRow() const;
    void findEditTarget();

    Connection* m_connection;
    QString m_sql;
    bool m_runsCondition = false;
    QStringList m_paramNames;
    std::vector<QVariant> m_paramValues;
    StmtHandle m_stmt; // the open SELECT, kept prepared (and reset) for re-query
    qint64 m_rowsAffected = 0;

    State m_state = State::Inactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    int m_keyColumn = -1;
    QString m_editTable;

    RowStore m_rows;

    // A list by key (m_keyed): its keys in order, and the rows a view asked for.
    bool m_keyed = false;
    KeyedList m_list;

    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<QVariant> m_pending;
    bool m_modified = false;
};

// The position label under a grid: "<" + record number + "/" + record count + ">", so the third of
// seventeen rows reads <3/17> and an empty result <-1/0>. Empty while the list is still being read.
QString positionLabel(const Query& query);

} // namespace data
