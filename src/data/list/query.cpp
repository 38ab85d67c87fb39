/*
 * Runs one SQL text with named parameters and offers its result as a data set with a cursor, or
 * executes it as a write. open() prepares the statement, builds the fields and looks for an
 * integer primary key among them; with one, m_list may hold just the keys and supply rows by
 * number, otherwise fill() packs every row into m_rows. Reading, navigation and locate() go
 * through rowsRead() and value(), which hide which of the two stores is in use. A keyed list may
 * still be growing while it is shown, so "no rows yet" and "empty" are kept apart by isComplete(),
 * and the keys* methods turn news of the list into cursor changes and signals. setSql() comes
 * first, then setParameter(), then open(), forEachRow() or execute(); requery() needs a statement
 * kept from open().
 */
#include "query.h"

#include "connection.h"
#include "dberror.h"
#include "jetfunctions.h"
#include "listguard.h"
#include "listread.h"
#include "sqltext.h"
#include "statementclock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>

namespace data {

namespace {

QString notFoundParameter(const QString& name)
{
    return QStringLiteral("Параметр «%1» не найден в тексте запроса.").arg(name);
}

} // namespace

// ---- Query

Query::Query(Connection* connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_list(connection, this)
{
    if (m_connection)
        m_connection->addObserver(this);
}

Query::~Query()
{
    if (m_connection)
        m_connection->removeObserver(this);
}

void Query::setSql(const QString& sql)
{
    close();
    m_stmt.reset();
    m_sql = sql;
    m_paramNames = parameterMarkers(sql);
    // One value per marker, at the same index as its name. New text drops the values set for the
    // old one, even where the names agree.
    m_paramValues.assign(size_t(m_paramNames.size()), QVariant());
}

// Names match without regard to case. The markers come from the current text, so a name that is
// not in it throws.
void Query::setParameter(const QString& name, const QVariant& value)
{
    for (qsizetype i = 0; i < m_paramNames.size(); ++i) {
        if (m_paramNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            m_paramValues[size_t(i)] = value;
            return;
        }
    }
    throw DbError(notFoundParameter(name), m_sql);
}

StmtHandle Query::prepare(bool forResultSet)
{
    if (!m_connection)
        throw DbError(QStringLiteral("У запроса нет подключения к базе данных."), m_sql);
    StmtHandle stmt = prepareStatement(m_connection->handle(), m_sql, forResultSet);
    bindParameters(stmt.get());
    return stmt;
}

void Query::bindParameters(sqlite3_stmt* stmt)
{
    sqlite3* db = sqlite3_db_handle(stmt);
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        // The engine gives no name for a plain "?" or for a gap in numbered parameters; such a
        // parameter is not bound here.
        if (!rawName)
            continue;
        // The engine's name includes its prefix character (":k" for k), which is skipped before
        // comparing.
        const QString name = QString::fromUtf8(rawName + 1);
        QVariant value;
        for (qsizetype j = 0; j < m_paramNames.size(); ++j) {
            if (m_paramNames[j].compare(name, Qt::CaseInsensitive) == 0) {
                value = m_paramValues[size_t(j)];
                break;
            }
        }
        const int rc = bindValue(stmt, i, value);
        if (rc != SQLITE_OK)
            throw DbError::fromEngine(db, rc, m_sql);
    }
}

// Streams the rows to the callback without storing them or building fields, on a statement of its
// own. The callback gets the statement standing on a row, so column pointers it takes are good
// only until it returns. It runs with the connection's mutex held: another thread that needs the
// same mutex waits until the loop ends.
void Query::forEachRow(const std::function<void(sqlite3_stmt*)>& row)
{
    close();
    StmtHandle stmt = prepare(true);
    sqlite3* db = sqlite3_db_handle(stmt.get());
    const int limit = m_connection->statementTimeLimit();
    StatementClock clock(db, limit);
    const HeldMutex held(db);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        row(stmt.get());
    if (rc != SQLITE_DONE)
        throw stepError(db, rc, clock, limit, m_sql, m_runsCondition);
}

void Query::open()
{
    close();
    StmtHandle stmt = prepare(true);
    const int columns = sqlite3_column_count(stmt.get());
    m_fields.clear();
    for (int i = 0; i < columns; ++i) {
        auto f = std::make_unique<Field>();
        f->m_query = this;
        f->m_index = i;
        f->m_name = QString::fromUtf8(sqlite3_column_name(stmt.get(), i));
        f->m_label = f->m_name;
        const char* table = sqlite3_column_table_name(stmt.get(), i);
        const char* origin = sqlite3_column_origin_name(stmt.get(), i);
        // A computed column has no table or origin. Both stay empty then, and findEditTarget()
        // passes over the field.
        if (table && origin) {
            f->m_table = QString::fromUtf8(table);
            f->m_origin = QString::fromUtf8(origin);
        }
        f->m_width = 10;
        m_fields.push_back(std::move(f));
    }
    // Moved before findEditTarget(), which takes the database handle from m_stmt.
    m_stmt = std::move(stmt);
    findEditTarget();
    try {
        openKeyed(withJetFunctionNames(m_sql).toUtf8());
        fill();
    } catch (...) {
        // The state is still Inactive here, since close() ran first, so undoing the list, the
        // statement, the fields and the key leaves the query as if it had never been opened.
        m_list.close();
        m_stmt.reset();
        m_fields.clear();
        m_keyColumn = -1;
        m_keyed = false;
        throw;
    }
    m_state = State::Browse;
    setCurrent(rowsRead() == 0 ? -1 : 0, false);
    m_bof = true;
    // With no rows read yet the end is claimed only if the reading is over; otherwise keysRead()
    // settles it later.
    m_eof = rowsRead() == 0 && isComplete();
    emit rowsChanged();
    emit dataChanged();
}

void Query::openKeyed(const QByteArray& engineSql)
{
    m_list.setText(m_sql, m_runsCondition);
    // A key column alone is not enough: m_list may decline the statement, and then fill() reads
    // whole rows instead.
    m_keyed = m_keyColumn >= 0 && m_list.open(m_stmt.get(), m_keyColumn, engineSql);
}

// Prepares and binds but steps nothing, and leaves m_stmt and the fields alone, so it can be
// called while a list is open. An empty string means the text prepared.
QString Query::prepareError()
{
    try {
        prepare(true);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// Takes the first field that comes straight from a primary key column declared INTEGER. With
// fields (qth, k), where k is such a key of log, m_keyColumn becomes 1 and m_editTable "log". When
// nothing fits, m_keyColumn stays -1 and the list is read whole.
void Query::findEditTarget()
{
    m_keyColumn = -1;
    m_editTable.clear();
    sqlite3* db = sqlite3_db_handle(m_stmt.get());
    for (const auto& f : m_fields) {
        if (f->m_table.isEmpty())
            continue;
        int primaryKey = 0;
        const char* type = nullptr;
        if (sqlite3_table_column_metadata(db, nullptr, f->m_table.toUtf8().constData(),
                                          f->m_origin.toUtf8().constData(), &type, nullptr, nullptr,
                                          &primaryKey, nullptr) != SQLITE_OK)
            continue;
        if (primaryKey && type && qstricmp(type, "INTEGER") == 0) {
            m_keyColumn = f->m_index;
            m_editTable = f->m_table;
            return;
        }
    }
}

void Query::fill()
{
    if (m_keyed) {
        readKeys();
        return;
    }
    RowStore::Writer rows(m_rows, RowStore::Writer::Refill);
    clearRows();
    // On failure this throws with the statement reset and m_rows empty, because the writer is
    // dropped before it finishes.
    readRows(m_stmt.get(), rows, int(m_fields.size()),
             m_connection ? size_t(m_connection->resultSizeLimit()) : SIZE_MAX,
             m_connection ? m_connection->statementTimeLimit() : 0, m_sql, m_runsCondition);
}

// Drops the rows, the cursor and any unsaved edit, but leaves m_state, m_bof and m_eof for the
// caller to set.
void Query::clearRows()
{
    m_rows.clear();
    m_list.clear();
    m_current = -1;
    m_pending.clear();
    m_modified = false;
}

QVariant Query::value(int row, int column) const
{
    if (row < 0 || row >= rowsRead() || column < 0 || column >= int(m_fields.size()))
        return {};
    // The row being edited answers with its unsaved values, so m_pending must hold one value per
    // field for as long as the state is Edit.
    if (row == m_current && m_state == State::Edit)
        return m_pending[size_t(column)];
    // The key is already in memory, so asking for it does not need the rest of the row.
    if (m_keyed && column == m_keyColumn)
        return QVariant(qint64(m_list.key(row)));
    if (m_keyed)
        return m_list.row(row)[size_t(column)];
    return m_rows.value(row, column);
}

// Stricter than value(): a closed set or a wrong column throws, and only the lack of a current row
// gives an empty value.
QVariant Query::currentValue(int column) const
{
    requireActive();
    if (column < 0 || column >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1.").arg(column), m_sql);
    if (m_current < 0)
        return {};
    return value(m_current, column);
}

void Query::requireActive() const
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("Набор данных закрыт: операция невозможна."), m_sql);
}

void Query::requireRow() const
{
    requireActive();
    if (m_current < 0)
        throw DbError(QStringLiteral("Операция невозможна: набор данных пуст."), m_sql);
}

void Query::execute()
{
    close();
    StmtHandle stmt;
    try {
        stmt = prepare(false);
    } catch (const DbError&) {
        // What the file brought along may itself be why the write does not prepare (a view for a table).
        if (m_connection)
            m_connection->requireWritable();
        throw;
    }
    // Checked before the first step, so a refused write has changed nothing. prepare() throws
    // without a connection, so m_connection is not null here.
    if (!sqlite3_stmt_readonly(stmt.get()))
        m_connection->requireWritable();
    sqlite3* db = sqlite3_db_handle(stmt.get());
    m_rowsAffected = 0;
    // Tells a statement that changed rows from one that did not. After a DELETE of 3 rows, a
    // CREATE TABLE leaves the engine's last count at 3, but the total has not moved, so 0 is
    // reported.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    // Rows a write returns are discarded, but it must still be stepped to the end to be carried
    // out in full.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw DbError::fromEngine(db, rc, m_sql);
    // The engine's own count is that of the last INSERT, UPDATE or DELETE, which may be an earlier one.
    m_rowsAffected = sqlite3_total_changes64(db) == before ? 0 : sqlite3_changes64(db);
}

// Tries the cheapest way first: placing the written record in the list as it stands, then a full
// read, preceded by learning the list's order again if the schema or plan changed. The cursor ends
// on the first row in each case.
void Query::requery()
{
    if (m_state == State::Edit)
        post();
    if (!m_stmt)
        throw DbError(QStringLiteral("Запрос ещё не открыт: перечитывать нечего."), m_sql);
    if (!m_connection || !m_connection->isOpen())
        throw DbError(QStringLiteral("Нет подключения к базе данных: файл журнала не открыт."), m_sql);
    // The engine refuses to bind to a statement in the middle of its rows; readRows() leaves it
    // reset both on success and on failure.
    bindParameters(m_stmt.get());
    // Any change of the schema (by anyone) or of the plan (ANALYZE) and the order learned at open may be
    // wrong: it is learned again and the list read anew.
    bool relearn = false;
    bool inPlace = false;
    try {
        relearn = m_keyColumn >= 0 && m_list.changedSinceOpen();
        inPlace = !relearn && requeryInPlace();
    } catch (...) {
        // Whatever went wrong, the full read below meets it too and says so, or gets the list right.
        relearn = false;
        inPlace = false;
    }
    if (inPlace)
        return;
    try {
        if (relearn) {
            m_list.reopen();
            // The list may no longer be readable by key after the change; fill() then takes the
            // whole-row path.
            m_keyed = m_list.isOpen();
        }
        fill();
    } catch (...) {
        // The statement is kept, so a later requery() can try again.
        m_state = State::Inactive;
        m_current = -1;
        emit rowsChanged();
        throw;
    }
    m_state = State::Browse;
    m_current = rowsRead() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = rowsRead() == 0 && isComplete();
    emit rowsChanged();
    emit dataChanged();
}

void Query::close()
{
    // A failed re-query leaves the state Inactive with the statement still held, so the state
    // alone does not show that there is nothing to release.
    if (m_state == State::Inactive && m_rows.empty() && m_list.empty() && !m_stmt)
        return;
    const bool wasActive = m_state != State::Inactive;
    m_state = State::Inactive;
    // The list was given the raw pointer of m_stmt at open, so it is closed while that statement
    // still exists.
    m_list.close();
    m_keyed = false;
    m_stmt.reset();
    clearRows();
    m_eof = m_bof = true;
    if (wasActive)
        emit rowsChanged();
}

// Const, yet it reads the rest of an unfinished list to give the full count, so it can take long;
// rowsRead() gives the count so far at no such cost.
int Query::recordCount() const
{
    if (m_state == State::Inactive)
        return 0;
    const_cast<Query*>(this)->readAll();
    return rowsRead();
}

int Query::rowsRead() const
{
    return m_keyed ? m_list.size() : m_rows.size();
}

int Query::recordNumber() const
{
    return (m_state == State::Inactive || m_current < 0) ? -1 : m_current + 1;
}

void Query::setCurrent(int row, bool notify)
{
    // An edit is posted before the cursor leaves its row. If post() throws, the move below is not
    // reached. The callers set m_bof and m_eof themselves.
    if (m_state == State::Edit && row != m_current)
        post();
    const bool moved = row != m_current;
    m_current = row;
    if (notify && moved)
        emit dataChanged();
}

void Query::first()
{
    requireActive();
    if (rowsRead() == 0)
        readAll();
    setCurrent(rowsRead() == 0 ? -1 : 0, true);
    m_bof = true;
    m_eof = rowsRead() == 0;
}

void Query::last()
{
    requireActive();
    readAll();
    // On an empty list this is 0 - 1 = -1, the mark for no current row.
    setCurrent(rowsRead() - 1, true);
    m_eof = true;
    m_bof = rowsRead() == 0;
}

void Query::next()
{
    requireActive();
    // The rest is read only when the cursor stands on the last row known so far. With 3 rows in
    // all and m_current 2, the second check still finds 3 >= 3: m_eof is set and the cursor stays
    // on row 2.
    if (m_current + 1 >= rowsRead())
        readAll();
    if (m_current + 1 >= rowsRead()) {
        // Trying to go past the last row: at the end, and so no longer at the start.
        m_eof = true;
        m_bof = rowsRead() == 0;
        return;
    }
    setCurrent(m_current + 1, true);
    m_bof = false;
    m_eof = false;
}

void Query::prior()
{
    requireActive();
    if (m_current <= 0) {
        if (rowsRead() == 0)
            readAll();
        m_bof = true;
        m_eof = rowsRead() == 0;
        return;
    }
    setCurrent(m_current - 1, true);
    m_bof = false;
    m_eof = false;
}

void Query::moveTo(int recordNumber)
{
    requireActive();
    if (recordNumber > rowsRead())
        readAll();
    if (rowsRead() == 0)
        return;
    // Record numbers start at 1 and are clamped: of 5 records, 0 gives row 0 and 9 gives row 4.
    const int row = std::clamp(recordNumber, 1, rowsRead()) - 1;
    setCurrent(row, true);
    m_bof = m_eof = false;
}

// Reads the list to its end first, so a false answer covers every row. The cursor moves only on a
// match.
bool Query::locate(const QString& name, qint64 value)
{
    requireActive();
    const int column = field(name).index();
    readAll();
    int row = -1;
    if (m_keyed && column == m_keyColumn) {
        row = m_list.find(value, m_list.placed());
    } else if (m_keyed) {
        // Any column but the key has to be fetched row by row, so this costs far more than a
        // search by key.
        for (int r = 0; r < rowsRead() && row < 0; ++r) {
            const QVariant v = this->value(r, column);
            // A real matches only when integral: 5.0 is found for 5, 5.5 is not. isSmallIntegral()
            // comes before the cast, since casting a double outside the range of qint64 is
            // undefined.
            if ((v.typeId() == QMetaType::LongLong && v.toLongLong() == value) ||
                (v.typeId() == QMetaType::Double && isSmallIntegral(v.toDouble()) &&
                 qint64(v.toDouble()) == value))
                row = r;
        }
    } else {
        row = m_rows.find(column, value);
    }
    if (row < 0)
        return false;
    setCurrent(row, true);
    m_bof = m_eof = false;
    return true;
}

// The reference lasts until the next open(), which builds the fields anew; close() keeps them.
Field& Query::field(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1.").arg(index), m_sql);
    return *m_fields[size_t(index)];
}

Field* Query::findField(const QString& name)
{
    for (const auto& f : m_fields) {
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field& Query::field(const QString& name)
{
    if (Field* f = findField(name))
        return *f;
    throw DbError(QStringLiteral("Поле «%1» не найдено.").arg(name), m_sql);
}

// ---- A list by key

std::function<void(sqlite3_stmt*)> Query::binder()
{
    // The values are looked up when the function runs, not when it is made, and it must not
    // outlive this query.
    return [this](sqlite3_stmt* stmt) { bindParameters(stmt); };
}

void Query::readAll()
{
    m_list.readAll(true);
}

void Query::readKeys()
{
    clearRows();
    m_list.read(binder(), m_paramValues);
}

void Query::rereadWhole()
{
    // Read anew and at once, with the cursor (and an edit under way) on the same record.
    const bool had = m_current >= 0 && m_current < m_list.size();
    // The row number may mean another record after the read, so the key is what is remembered: key
    // 70 at row 4 is found at row 3 once a record before it is gone.
    const int64_t key = had ? m_list.key(m_current) : 0;
    const State state = m_state;
    // Taken out before clearRows(), which would drop the unsaved values.
    std::vector<QVariant> pending = std::move(m_pending);
    const bool modified = m_modified;
    clearRows();
    m_list.readWhole(binder(), m_paramValues);
    const int at = had ? m_list.find(key) : -1;
    m_current = at >= 0 ? at : (m_list.empty() ? -1 : 0);
    if (state == State::Edit && at >= 0) {
        m_pending = std::move(pending);
        m_modified = modified;
    } else if (state == State::Edit) {
        // The edited record is no longer in the list, so its unsaved values are given up and the
        // cursor goes to the first row.
        m_state = State::Browse;
    }
    m_bof = m_current <= 0;
    m_eof = m_list.empty();
    emit rowsChanged();
    emit dataChanged();
}

// False means nothing was settled here and requery() must read in full. On success just
// dataChanged is emitted, not the rowsChanged that follows a full read.
bool Query::requeryInPlace()
{
    if (!m_keyed || m_state == State::Inactive || !m_list.placeWritten(m_paramValues, m_current))
        return false;
    m_state = State::Browse;
    m_current = m_list.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_list.empty();
    emit dataChanged();
    return true;
}

void Query::keysAppended(int first, int count)
{
    emit rowsAppended(first, count);
}

void Query::keysRead(bool complete)
{
    // open() leaves the cursor at -1 when no key has been read yet; the first keys to arrive put
    // it on row 0.
    if (m_current < 0 && !m_list.empty() && m_state != State::Inactive) {
        m_current = 0; // where a list read in one go starts
        m_bof = true;
        m_eof = false;
    }
    if (complete) {
        m_eof = m_eof || m_list.empty();
        emit dataChanged(); // the count is known now
    }
}

void Query::keysStale()
{
    rereadWhole();
}

void Query::keysFailed(const std::exception_ptr& error)
{
    // The list closes, as a failed re-query leaves it, and whoever shows the list is told why.
    m_state = State::Inactive;
    m_current = -1;
    emit rowsChanged();
    emit readFailed(error);
}

void Query::keyMoving(int from, int to)
{
    emit rowMoving(from, to);
}

void Query::keyMoved(int from, int to)
{
    emit rowMoved(from, to);
}

size_t Query::memoryUsage() const
{
    return m_rows.memoryUsage() + m_list.memoryUsage();
}

// The position counts from 1: row 2 of 120 shows as <3/120>. The check for completeness comes
// first because recordCount() would otherwise read the whole list just to draw a label.
QString positionLabel(const Query& query)
{
    // Nothing until the count is known.
    if (!query.isComplete())
        return {};
    return QStringLiteral("<%1/%2>").arg(query.recordNumber()).arg(query.recordCount());
}

} // namespace data
