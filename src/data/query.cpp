#include "query.h"

#include "connection.h"
#include "dberror.h"
#include "guardedread.h"
#include "jetfunctions.h"
#include "listguard.h"
#include "listorder.h"
#include "sqltext.h"
#include "statementclock.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace data {

namespace {

// A list by key: rows read in one go, and the first part of a long list, read before open() returns
// (enough for any screen; a short list is then complete at once); the rest in parts of kReadSlice ms.
constexpr int kFetchRows = 64;
constexpr int kFirstRows = 20000;
constexpr int kFirstMilliseconds = 150;
constexpr int kReadSlice = 10;
// More rows written between two re-queries than this, and the list is read anew.
constexpr size_t kMostWritten = 1000;

// Holds a connection's mutex over a run of API calls (a no-op for a connection without one).
class HeldMutex {
public:
    explicit HeldMutex(sqlite3* db) : m_mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_mutex); }
    ~HeldMutex() { sqlite3_mutex_leave(m_mutex); }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

DbError stepError(sqlite3* db, int rc, const StatementClock& clock, int limit, const QString& sql,
                  bool condition)
{
    if (clock.expired() && condition)
        return DbError(QStringLiteral("Запрос выполнялся дольше %1 с и был остановлен: условие фильтра "
                                      "слишком сложное для этого журнала. Упростите условие.")
                           .arg(QString::number(limit / 1000.0)),
                       sql, rc);
    if (clock.expired())
        return timeLimitError(db, rc, limit, QStringLiteral("Чтение журнала"), sql);
    return DbError::fromEngine(db, rc, sql);
}

QString notFoundParameter(const QString& name)
{
    return QStringLiteral("Параметр «%1» не найден в тексте запроса.").arg(name);
}

} // namespace

// ---- Field

void Field::setDisplayLabel(const QString& label)
{
    m_label = label;
    emit m_query->fieldsChanged();
}

void Field::setDisplayWidth(int characters)
{
    m_width = characters;
    emit m_query->fieldsChanged();
}

void Field::setVisible(bool visible)
{
    m_visible = visible;
    emit m_query->fieldsChanged();
}

QVariant Field::value() const
{
    return m_query->currentValue(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return formatReal(v.toDouble());
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return qint64(std::llround(v.toDouble()));
    default: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DbError(
                QStringLiteral("Значение «%1» поля %2 не является целым числом.").arg(v.toString(), m_name));
        return n;
    }
    }
}

void Field::setValue(const QVariant& value)
{
    m_query->setValue(m_index, value);
}

// ---- Query

Query::Query(Connection* connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_readTimer(new QTimer(this))
{
    if (m_connection)
        m_connection->attach(this);
    m_readTimer->setSingleShot(true);
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this, [this] {
        // No caller is there to take an error from the event loop: the list closes, as a failed re-query
        // leaves it, and whoever shows the list is told why.
        try {
            if (!readSome(-1, kReadSlice, true))
                readLater();
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            stopReading();
            m_keys.clear();
            m_state = State::Inactive;
            m_current = -1;
            emit rowsChanged();
            emit readFailed(error);
        }
    });
}

Query::~Query()
{
    if (m_connection)
        m_connection->detach(this);
}

void Query::setSql(const QString& sql)
{
    close();
    m_stmt.reset();
    m_sql = sql;
    m_paramNames = parameterMarkers(sql);
    // Values set earlier are dropped even when the text is the same, so setParameter() has to
    // follow setSql(). A parameter never set is bound from an empty QVariant.
    m_paramValues.assign(size_t(m_paramNames.size()), QVariant());
}

void Query::setParameter(const QString& name, const QVariant& value)
{
    // Case is ignored here as in parameterMarkers(), so :Top and :top share one value.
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
    // SQLite numbers parameters from 1 and treats :Top and :top as two of them, while m_paramNames
    // has one entry for both; hence the lookup by name for every index.
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt, i);
        // A bare "?" has no name to look up; left unbound, it reads as NULL.
        if (!rawName)
            continue;
        // Skips the prefix character, which SQLite includes in the name.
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

void Query::forEachRow(const std::function<void(sqlite3_stmt*)>& row)
{
    // Closes the list this query had open: the two uses share one object but not their rows. The
    // callback runs with the connection's mutex held, and the column values it reads are valid
    // only until the next step.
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
        if (table && origin) {
            f->m_table = QString::fromUtf8(table);
            f->m_origin = QString::fromUtf8(origin);
        }
        f->m_width = 10;
        m_fields.push_back(std::move(f));
    }
    m_stmt = std::move(stmt);
    findEditTarget();
    try {
        openKeyed(withJetFunctionNames(m_sql).toUtf8());
        fill();
    } catch (...) {
        stopReading();
        m_stmt.reset();
        m_fields.clear();
        m_keyColumn = -1;
        m_keyed = false;
        throw;
    }
    m_state = State::Browse;
    setCurrent(rowsRead() == 0 ? -1 : 0, false);
    m_bof = true;
    m_eof = rowsRead() == 0 && isComplete();
    emit rowsChanged();
    emit dataChanged();
}

void Query::openKeyed(const QByteArray& engineSql)
{
    m_keyed = false;
    m_order.reset();
    m_fetch.reset();
    m_keyStmt.reset();
    m_cache.clear();
    if (m_keyColumn < 0)
        return;
    sqlite3* db = m_connection->handle();
    // What a re-query checks to know whether this is still what the engine does.
    m_engineSql = engineSql;
    m_schemaVersion = schemaVersion();
    m_plan = planOf(db, engineSql);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (m_fields[i]->m_name.compare(m_fields[j]->m_name, Qt::CaseInsensitive) == 0)
                return; // a name the outer statements could not tell apart
        }
    }
    // The statement inside another that picks rows of it by key: the engine pushes the key down into it and
    // reads those rows by key, and whatever the statement computes is computed as in the whole list.
    QByteArray inner = engineSql.trimmed();
    while (inner.endsWith(';'))
        inner.chop(1);
    const QByteArray key = '"' + m_fields[size_t(m_keyColumn)]->m_name.toUtf8().replace('"', "\"\"") + '"';
    QByteArray fetch = "SELECT * FROM (\n" + inner + "\n) WHERE " + key + " IN (";
    for (int i = 0; i < kFetchRows; ++i)
        fetch += (i ? ",?" : "?") + QByteArray::number(1000 + i + 1);
    fetch += ")";
    if (!ListOrder::rowsByKey(db, engineSql, m_editTable, fetch))
        return;
    StmtHandle fetchStmt = prepareReadOnly(db, fetch);
    if (!fetchStmt)
        return;
    // The keys alone are cheaper to read than whole rows; the engine must walk them in the same order, which
    // the same plan guarantees.
    const QByteArray keys = "SELECT " + key + " FROM (\n" + inner + "\n)";
    StmtHandle keyStmt = prepareReadOnly(db, keys);
    if (keyStmt && planOf(db, keys) != m_plan)
        keyStmt.reset();
    m_fetch = std::move(fetchStmt);
    m_keyStmt = std::move(keyStmt);
    // Without the old key of a row whose key changed, a re-query could not take that row out.
    if (m_connection->m_tellsOldKeys)
        m_order = ListOrder::of(db, engineSql, m_editTable, m_fields[size_t(m_keyColumn)]->m_origin);
    m_keyed = true;
}

QString Query::prepareError()
{
    // Prepares and binds but never steps, and drops the statement again, so an open list is not
    // disturbed.
    try {
        prepare(true);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

void Query::findEditTarget()
{
    // Takes the first field that comes straight from an integer primary key; m_keyColumn stays -1
    // when there is none, and the list is then read as whole rows.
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
        // The declared type must be INTEGER exactly: in SQLite that makes a single-column key the
        // rowid itself, which "INT" does not.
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
        startReading();
        return;
    }
    RowStore::Writer rows(m_rows, RowStore::Writer::Refill);
    clearRows();
    sqlite3_stmt* stmt = m_stmt.get();
    sqlite3* db = sqlite3_db_handle(stmt);
    const int columns = int(m_fields.size());
    const int limit = m_connection ? m_connection->statementTimeLimit() : 0;
    StatementClock clock(db, limit);
    // A statement left in the middle of its rows would keep the file's read lock (a writer dropped before
    // it finished leaves no rows).
    auto onFailure = qScopeGuard([stmt] { sqlite3_reset(stmt); });
    // The rows may not take more memory than the connection allows: a filter that multiplies rows or makes
    // huge values would otherwise take all there is. Counted as packed, which is what the store holds.
    const size_t sizeLimit = m_connection ? size_t(m_connection->resultSizeLimit()) : SIZE_MAX;
    size_t packed = 0;
    size_t count = 0;
    // Every sqlite3_column_* call takes the connection's mutex, and with several per value that was a
    // large part of a list's cost; held here for the whole loop, each of them is a cheap re-entry.
    const HeldMutex held(db);
    int rc;
    // Each value is asked the engine for its type and value once.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        rows.beginRow();
        for (int i = 0; i < columns; ++i) {
            // The value itself is read through the sqlite3_value_* calls, which take no mutex of their own;
            // they are safe on a column's value while the connection's mutex is held, as it is here.
            sqlite3_value* value = sqlite3_column_value(stmt, i);
            switch (sqlite3_value_type(value)) {
            case SQLITE_NULL:
                rows.putNull();
                break;
            case SQLITE_INTEGER:
                rows.putInteger(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                rows.putReal(sqlite3_value_double(value));
                break;
            default: {
                const auto* text = sqlite3_value_text(value);
                const size_t n = size_t(sqlite3_value_bytes(value));
                rows.putText(text, n);
                packed += n;
            }
            }
        }
        rows.endRow();
        packed += sizeof(uint64_t) + size_t(columns) * 9;
        if (packed > sizeLimit || ++count >= size_t(INT_MAX)) [[unlikely]]
            throw DbError(QStringLiteral("Фильтр даёт слишком много данных: список занял бы больше %1 МБ "
                                         "памяти и был остановлен. Сузьте условие фильтра.")
                              .arg(sizeLimit >> 20),
                          m_sql);
    }
    if (rc != SQLITE_DONE) {
        throw stepError(db, rc, clock, limit, m_sql, m_runsCondition);
    }
    rows.finish();
    sqlite3_reset(stmt);
    onFailure.dismiss();
}

void Query::clearRows()
{
    m_rows.clear();
    m_keys.clear();
    m_cache.clear();
    m_current = -1;
    m_pending.clear();
    m_modified = false;
}

QVariant Query::value(int row, int column) const
{
    if (row < 0 || row >= rowsRead() || column < 0 || column >= int(m_fields.size()))
        return {};
    if (row == m_current && m_state == State::Edit)
        return m_pending[size_t(column)];
    if (m_keyed && column == m_keyColumn)
        return QVariant(qint64(m_keys[size_t(row)]));
    if (m_keyed)
        return keyedRow(row)[size_t(column)];
    return m_rows.value(row, column);
}

QVariant Query::currentValue(int column) const
{
    // Stricter than value(): a closed query or a bad column throws, and only a missing current row
    // gives an empty value.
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
    // Asked before the first step, so nothing has been written when the connection refuses. A
    // statement that only reads is let through.
    if (!sqlite3_stmt_readonly(stmt.get()))
        m_connection->requireWritable();
    sqlite3* db = sqlite3_db_handle(stmt.get());
    m_rowsAffected = 0;
    // After a DELETE of five rows, sqlite3_changes64() still says 5 when the next statement
    // changes nothing; an unchanged total shows that, and 0 is reported.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    // Rows the statement returns are discarded, but it must be stepped to its end to have done all
    // its work.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw DbError::fromEngine(db, rc, m_sql);
    // The engine's own count is that of the last INSERT, UPDATE or DELETE, which may be an earlier one.
    m_rowsAffected = sqlite3_total_changes64(db) == before ? 0 : sqlite3_changes64(db);
}

void Query::requery()
{
    if (m_state == State::Edit)
        post();
    if (!m_stmt)
        throw DbError(QStringLiteral("Запрос ещё не открыт: перечитывать нечего."), m_sql);
    if (!m_connection || !m_connection->isOpen())
        throw DbError(QStringLiteral("Нет подключения к базе данных: файл журнала не открыт."), m_sql);
    bindParameters(m_stmt.get());
    // Any change of the schema (by anyone) or of the plan (ANALYZE) and the order learned at open may be
    // wrong: it is learned again and the list read anew.
    bool relearn = false;
    bool inPlace = false;
    try {
        relearn = m_keyColumn >= 0 && (schemaVersion() != m_schemaVersion ||
                                       planOf(m_connection->handle(), m_engineSql) != m_plan);
        inPlace = !relearn && requeryInPlace();
    } catch (...) {
        // Whatever went wrong, the full read below meets it too and says so, or gets the list right.
        relearn = false;
        inPlace = false;
    }
    if (inPlace)
        return;
    try {
        if (relearn)
            openKeyed(m_engineSql);
        fill();
    } catch (...) {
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
    if (m_state == State::Inactive && m_rows.empty() && m_keys.empty() && !m_stmt)
        return;
    const bool wasActive = m_state != State::Inactive;
    m_state = State::Inactive;
    stopReading();
    m_keyStmt.reset();
    m_fetch.reset();
    m_order.reset();
    m_keyed = false;
    m_stmt.reset();
    clearRows();
    m_eof = m_bof = true;
    if (wasActive)
        emit rowsChanged();
}

int Query::recordCount() const
{
    if (m_state == State::Inactive)
        return 0;
    // The count is known only when the whole list is read, so this const call may read the rest of
    // the keys. rowsRead() gives the rows so far without that.
    const_cast<Query*>(this)->readAll();
    return rowsRead();
}

int Query::rowsRead() const
{
    return m_keyed ? int(m_keys.size()) : m_rows.size();
}

int Query::recordNumber() const
{
    return (m_state == State::Inactive || m_current < 0) ? -1 : m_current + 1;
}

void Query::setCurrent(int row, bool notify)
{
    // Leaving a row posts its edit; setting the same row again keeps the edit open.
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
    setCurrent(rowsRead() - 1, true);
    m_eof = true;
    m_bof = rowsRead() == 0;
}

void Query::next()
{
    requireActive();
    // The rest is read only when the cursor stands on the last row read so far.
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
    // Moving from the second row to the first leaves m_bof false; only a further step back, which
    // goes nowhere, sets it. A loop running backwards thus still handles the first row.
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
    // Record numbers start at 1 and are clamped: in a list of 20, 0 goes to row 0 and 500 to row
    // 19.
    const int row = std::clamp(recordNumber, 1, rowsRead()) - 1;
    setCurrent(row, true);
    m_bof = m_eof = false;
}

bool Query::locate(const QString& name, qint64 value)
{
    requireActive();
    const int column = field(name).index();
    readAll();
    int row = -1;
    if (m_keyed && column == m_keyColumn) {
        row = int(m_keys.find(value, m_placed));
    } else if (m_keyed) {
        for (int r = 0; r < rowsRead() && row < 0; ++r) {
            const QVariant v = this->value(r, column);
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

Field& Query::field(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1.").arg(index), m_sql);
    return *m_fields[size_t(index)];
}

Field* Query::findField(const QString& name)
{
    // When two columns have the same name, the first wins.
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

void Query::edit()
{
    requireRow();
    if (m_state == State::Edit)
        return;
    if (!isEditable())
        throw DbError(QStringLiteral("Этот набор данных нельзя изменить: в нём нет ключа таблицы."), m_sql);
    m_pending.resize(m_fields.size());
    for (int i = 0; i < int(m_fields.size()); ++i)
        m_pending[size_t(i)] = value(m_current, i);
    m_modified = false;
    m_state = State::Edit;
}

void Query::setValue(int column, const QVariant& value)
{
    edit();
    if (column < 0 || column >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1.").arg(column), m_sql);
    const Field& f = *m_fields[size_t(column)];
    if (f.m_table.compare(m_editTable, Qt::CaseInsensitive) != 0 || int(column) == m_keyColumn)
        throw DbError(QStringLiteral("Поле «%1» нельзя изменить.").arg(f.m_name), m_sql);
    m_pending[size_t(column)] = value;
    m_modified = true;
    emit dataChanged();
}

void Query::post()
{
    if (m_state != State::Edit)
        return;
    const int row = m_current;
    bool written = false;
    if (m_modified) {
        const std::vector<QVariant> before =
            m_keyed ? keyedRow(row) : m_rows.values(row, int(m_fields.size()));
        QString sql = QStringLiteral("UPDATE \"%1\" SET ").arg(m_editTable);
        std::vector<int> changed;
        for (int i = 0; i < int(m_fields.size()); ++i) {
            if (i == m_keyColumn ||
                m_fields[size_t(i)]->m_table.compare(m_editTable, Qt::CaseInsensitive) != 0)
                continue;
            if (m_pending[size_t(i)] == before[size_t(i)] &&
                m_pending[size_t(i)].isNull() == before[size_t(i)].isNull())
                continue;
            if (!changed.empty())
                sql += QStringLiteral(", ");
            sql += QStringLiteral("\"%1\" = ?%2").arg(m_fields[size_t(i)]->m_origin).arg(changed.size() + 1);
            changed.push_back(i);
        }
        if (!changed.empty()) {
            const Field& key = *m_fields[size_t(m_keyColumn)];
            sql += QStringLiteral(" WHERE \"%1\" = ?%2").arg(key.m_origin).arg(changed.size() + 1);
            m_connection->requireWritable();
            Statement update(m_connection->handle(), sql);
            for (size_t j = 0; j < changed.size(); ++j)
                update.bind(int(j) + 1, m_pending[size_t(changed[j])]);
            update.bind(int(changed.size()) + 1, before[size_t(m_keyColumn)].toLongLong());
            update.step();
            // Read back what the engine stored (it may have converted the text), so the row shows the truth.
            QString select = QStringLiteral("SELECT ");
            for (size_t j = 0; j < changed.size(); ++j)
                select += (j ? QStringLiteral(", \"") : QStringLiteral("\"")) +
                          m_fields[size_t(changed[j])]->m_origin + QStringLiteral("\"");
            select += QStringLiteral(" FROM \"%1\" WHERE \"%2\" = ?1").arg(m_editTable, key.m_origin);
            Statement back(m_connection->handle(), select);
            back.bind(1, before[size_t(m_keyColumn)].toLongLong());
            if (back.step()) {
                for (size_t j = 0; j < changed.size(); ++j)
                    m_pending[size_t(changed[j])] = back.value(int(j));
            }
            if (m_keyed)
                m_cache[m_keys[size_t(row)]] = m_pending;
            else
                m_rows.replace(row, m_pending);
            written = true;
        }
    }
    m_state = State::Browse;
    m_pending.clear();
    m_modified = false;
    emit rowsChanged();
    emit dataChanged();
    if (written)
        emit posted();
}

void Query::cancel()
{
    if (m_state != State::Edit)
        return;
    m_state = State::Browse;
    m_pending.clear();
    m_modified = false;
    emit rowsChanged();
    emit dataChanged();
}

void Query::remove()
{
    requireRow();
    if (!isEditable())
        throw DbError(QStringLiteral("Из этого набора данных нельзя удалять: в нём нет ключа таблицы."),
                      m_sql);
    if (m_state == State::Edit) {
        m_state = State::Browse;
        m_pending.clear();
        m_modified = false;
    }
    m_connection->requireWritable();
    const QVariant key = value(m_current, m_keyColumn);
    Statement del(m_connection->handle(), QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?1")
                                              .arg(m_editTable, m_fields[size_t(m_keyColumn)]->m_origin));
    del.bind(1, key.toLongLong());
    {
        // A row already read and gone: the keys still to come are those of the same walk.
        const QScopedValueRollback removing(m_removing, true);
        del.step();
    }
    const int removed = m_current;
    if (m_keyed) {
        emit rowMoving(removed, -1);
        m_cache.erase(key.toLongLong());
        m_keys.erase(size_t(removed));
        if (m_reading)
            --m_shown; // views take the row off their end
    } else {
        m_rows.erase(removed);
    }
    if (m_current >= rowsRead())
        m_current = rowsRead() - 1;
    m_eof = rowsRead() == 0;
    m_bof = rowsRead() == 0;
    if (m_keyed)
        emit rowMoved(removed, -1);
    else
        emit rowsChanged();
    emit dataChanged();
}

// ---- A list by key

void Query::noteWrite(const char* table, int64_t key)
{
    if (!m_keyed || !table || m_editTable.compare(QString::fromUtf8(table), Qt::CaseInsensitive) != 0)
        return;
    // A row written while the keys are read may come again further on, or never: the walk is no longer
    // that of one list.
    if (m_reading && !m_removing)
        m_readStale = true;
    const bool inTransaction = !sqlite3_get_autocommit(m_connection->m_db.get());
    if (m_written.size() >= kMostWritten || m_inTransaction.size() >= kMostWritten) {
        m_tooManyWritten = true;
        return;
    }
    m_written.push_back(key);
    if (inTransaction)
        m_inTransaction.push_back(key);
}

void Query::noteCommit()
{
    // Rows undone by a ROLLBACK TO since they were last placed are among these: placed again.
    m_written.insert(m_written.end(), m_inTransaction.begin(), m_inTransaction.end());
    m_inTransaction.clear();
    if (m_written.size() > kMostWritten)
        m_tooManyWritten = true;
}

void Query::noteRollback()
{
    // The engine undid writes it told of, and does not say which: the next re-query reads the list anew.
    m_rolledBack = true;
    m_inTransaction.clear();
    if (m_reading)
        m_readStale = true;
}

qint64 Query::schemaVersion() const
{
    Statement version(m_connection->handle(), QStringLiteral("PRAGMA schema_version"));
    return version.step() ? version.columnInt64(0) : -1;
}

void Query::rereadWhole()
{
    // Read anew and at once, with the cursor (and an edit under way) on the same record.
    const bool had = m_current >= 0 && size_t(m_current) < m_keys.size();
    const int64_t key = had ? m_keys[size_t(m_current)] : 0;
    const State state = m_state;
    std::vector<QVariant> pending = std::move(m_pending);
    const bool modified = m_modified;
    startReading();
    if (m_reading) {
        m_readTimer->stop();
        readSome(-1, std::numeric_limits<int>::max(), false);
    }
    m_shown = int(m_keys.size());
    const ptrdiff_t at = had ? m_keys.find(key) : -1;
    m_current = at >= 0 ? int(at) : (m_keys.empty() ? -1 : 0);
    if (state == State::Edit && at >= 0) {
        m_pending = std::move(pending);
        m_modified = modified;
    } else if (state == State::Edit) {
        m_state = State::Browse;
    }
    m_bof = m_current <= 0;
    m_eof = m_keys.empty();
    emit rowsChanged();
    emit dataChanged();
}

qint64 Query::dataVersion() const
{
    Statement version(m_connection->handle(), QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.columnInt64(0) : -1;
}

void Query::startReading()
{
    stopReading();
    clearRows();
    sqlite3* db = m_connection->handle();
    // Taken before the first row: another program's write after it makes the next re-query a full one,
    // whether this read saw that write or not.
    m_dataVersion = dataVersion();
    m_changesAtRead = sqlite3_total_changes64(db);
    m_hooksAtRead = m_connection->m_rowsWritten;
    m_written.clear();
    m_inTransaction.clear();
    m_tooManyWritten = false;
    m_rolledBack = false;
    m_readStale = false;
    m_readInTransaction = !sqlite3_get_autocommit(db);
    m_boundParams = m_paramValues;
    if (m_keyStmt)
        bindParameters(m_keyStmt.get());
    bindParameters(m_fetch.get());
    m_reading = true;
    m_readClock.start();
    const bool complete = readSome(kFirstRows, kFirstMilliseconds, false);
    m_shown = int(m_keys.size());
    if (!complete)
        readLater();
}

bool Query::readSome(int maxRows, int maxMilliseconds, bool tell)
{
    if (m_readStale) {
        rereadWhole();
        return true;
    }
    sqlite3_stmt* stmt = m_keyStmt ? m_keyStmt.get() : m_stmt.get();
    const int column = m_keyStmt ? 0 : m_keyColumn;
    sqlite3* db = sqlite3_db_handle(stmt);
    const int limit = m_connection->statementTimeLimit();
    const int left = limit > 0 ? int(std::max<qint64>(1, limit - m_readClock.elapsed())) : 0;
    int rc;
    {
        StatementClock clock(db, left);
        const HeldMutex held(db);
        QElapsedTimer slice;
        slice.start();
        int n = 0;
        // The same bound on the list's memory as for whole rows, though keys take far less.
        const size_t sizeLimit = size_t(m_connection->resultSizeLimit());
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (m_keys.size() * sizeof(int64_t) > sizeLimit || m_keys.size() >= size_t(INT_MAX))
                [[unlikely]] {
                sqlite3_reset(stmt);
                m_reading = false;
                clearRows();
                throw DbError(QStringLiteral("Фильтр даёт слишком много данных: список занял бы больше %1 МБ "
                                             "памяти и был остановлен. Сузьте условие фильтра.")
                                  .arg(sizeLimit >> 20),
                              m_sql);
            }
            m_keys.push_back(sqlite3_column_int64(stmt, column));
            if (++n % 256 == 0 && ((maxRows >= 0 && n >= maxRows) || slice.elapsed() >= maxMilliseconds))
                break;
        }
        if (rc != SQLITE_ROW) {
            sqlite3_reset(stmt);
            m_reading = false;
            if (rc != SQLITE_DONE) {
                clearRows();
                throw stepError(db, rc, clock, limit, m_sql, m_runsCondition);
            }
            m_keys.shrink_to_fit(kMostWritten);
#ifdef __GLIBC__
            // Growing the keys leaves their earlier, smaller copies free in the heap, where the allocator
            // keeps them: handed back, a long list read again and again does not keep its peak.
            malloc_trim(0);
#endif
        }
    }
    if (tell) {
        // Views get the rest in one piece when it is all there (growing a view row by row costs it far
        // more), or the first rows as soon as there are any.
        const int n = int(m_keys.size());
        if (n > m_shown && (!m_reading || m_shown == 0)) {
            const int shown = m_shown;
            m_shown = n;
            emit rowsAppended(shown, n - shown);
        }
        if (m_current < 0 && !m_keys.empty() && m_state != State::Inactive) {
            m_current = 0; // where a list read in one go starts
            m_bof = true;
            m_eof = false;
        }
        if (!m_reading) {
            m_eof = m_eof || m_keys.empty();
            emit dataChanged(); // the count is known now
        }
    }
    return !m_reading;
}

void Query::readLater()
{
    m_readTimer->start();
}

void Query::stopReading()
{
    m_readTimer->stop();
    if (!m_reading)
        return;
    m_reading = false;
    if (sqlite3_stmt* stmt = m_keyStmt ? m_keyStmt.get() : m_stmt.get())
        sqlite3_reset(stmt);
}

void Query::readAll()
{
    if (!m_reading)
        return;
    m_readTimer->stop();
    readSome(-1, std::numeric_limits<int>::max(), true);
}

bool Query::requeryInPlace()
{
    if (!m_keyed || !m_order || m_reading || m_state == State::Inactive || m_tooManyWritten || m_rolledBack ||
        m_readInTransaction || m_boundParams != m_paramValues)
        return false;
    sqlite3* db = m_connection->handle();
    // Another program's write, or a change the engine did not tell of (a delete of every row, say): read
    // the list anew.
    if (dataVersion() != m_dataVersion ||
        sqlite3_total_changes64(db) - m_changesAtRead > m_connection->m_rowsWritten - m_hooksAtRead)
        return false;
    std::vector<int64_t> written = m_written;
    if (!sqlite3_get_autocommit(db))
        written.insert(written.end(), m_inTransaction.begin(), m_inTransaction.end());
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    if (written.size() > kMostWritten)
        return false;
    m_order->forget();
    // Everything the written rows are read for, before anything changes: a failure here leaves the list
    // as it was, and the caller reads it anew.
    std::unordered_map<int64_t, std::vector<QVariant>> rows;
    fetchRows(written.data(), int(written.size()), rows);
    for (const int64_t key : written) {
        if (rows.count(key))
            m_order->read(key);
    }
    m_written.clear();
    for (const int64_t key : written)
        m_cache.erase(key);
    if (written.size() == 1) {
        // One row: it moves, or stays where it is, as a single change for the views.
        const int64_t key = written[0];
        // Mostly the row the cursor stands on was saved.
        const ptrdiff_t from = m_keys.find(key, m_current);
        if (rows.count(key)) {
            const int to = int(m_order->position(m_keys, key, from));
            emit rowMoving(int(from), to);
            if (from >= 0)
                m_keys.move(size_t(from), size_t(to));
            else
                m_keys.insert(size_t(to), key);
            m_cache[key] = std::move(rows[key]);
            m_placed = to;
            emit rowMoved(int(from), to);
        } else if (from >= 0) {
            emit rowMoving(int(from), -1);
            m_keys.erase(size_t(from));
            m_placed = int(from); // the row before it is where a cursor goes back to
            emit rowMoved(int(from), -1);
        }
    } else {
        // Every written row out first: the rows left are then in order by what they hold now, and each
        // written row that belongs goes in among them. A failure from here on (reading a row to compare
        // with) makes the caller read the list anew, which tells the views of it.
        for (const int64_t key : written) {
            const ptrdiff_t from = m_keys.find(key);
            if (from < 0)
                continue;
            emit rowMoving(int(from), -1);
            m_keys.erase(size_t(from));
            emit rowMoved(int(from), -1);
        }
        for (const int64_t key : written) {
            const auto row = rows.find(key);
            if (row == rows.end())
                continue;
            const int to = int(m_order->position(m_keys, key));
            emit rowMoving(-1, to);
            m_keys.insert(size_t(to), key);
            m_cache[key] = std::move(row->second);
            emit rowMoved(-1, to);
        }
    }
    m_order->forget();
    m_changesAtRead = sqlite3_total_changes64(db);
    m_hooksAtRead = m_connection->m_rowsWritten;
    m_state = State::Browse;
    m_current = m_keys.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_keys.empty();
    emit dataChanged();
    return true;
}

const std::vector<QVariant>& Query::keyedRow(int row) const
{
    const int64_t key = m_keys[size_t(row)];
    auto found = m_cache.find(key);
    if (found != m_cache.end())
        return found->second;
    if (m_cache.size() >= 4096)
        m_cache.clear();
    // The rows around it too: a view asks for a screenful.
    const int first = std::max(0, row - kFetchRows / 4);
    const int last = std::min(rowsRead(), first + kFetchRows);
    std::vector<int64_t> keys;
    keys.reserve(size_t(last - first));
    for (int r = first; r < last; ++r) {
        if (!m_cache.count(m_keys[size_t(r)]))
            keys.push_back(m_keys[size_t(r)]);
    }
    try {
        fetchRows(keys.data(), int(keys.size()));
    } catch (const DbError&) {
        // Asked for by a view as it paints, where nothing may throw: the engine refused (another program
        // holds the file's lock), so the row shows empty now and is asked for again at the next paint.
        m_unread.assign(m_fields.size(), QVariant());
        return m_unread;
    }
    found = m_cache.find(key);
    if (found == m_cache.end()) // gone since the list was read
        found = m_cache.emplace(key, std::vector<QVariant>(m_fields.size())).first;
    return found->second;
}

void Query::fetchRows(const int64_t* keys, int count) const
{
    fetchRows(keys, count, m_cache);
}

void Query::fetchRows(const int64_t* keys, int count,
                      std::unordered_map<int64_t, std::vector<QVariant>>& into) const
{
    sqlite3_stmt* stmt = m_fetch.get();
    if (!stmt || count <= 0)
        return;
    const int columns = int(m_fields.size());
    for (int i = 0; i < kFetchRows; ++i) {
        if (i < count)
            sqlite3_bind_int64(stmt, 1000 + i + 1, keys[i]);
        else
            sqlite3_bind_null(stmt, 1000 + i + 1);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<QVariant> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = columnValue(stmt, c);
        into[sqlite3_column_int64(stmt, m_keyColumn)] = std::move(row);
    }
    sqlite3_reset(stmt);
    // A refusal is not an answer: rows missing from it would be taken for rows gone.
    if (rc != SQLITE_DONE)
        throw DbError::fromEngine(sqlite3_db_handle(stmt), rc, m_sql);
    if (count > kFetchRows)
        fetchRows(keys + kFetchRows, count - kFetchRows, into);
}

size_t Query::memoryUsage() const
{
    size_t bytes = m_rows.memoryUsage() + m_keys.memoryUsage();
    for (const auto& [key, row] : m_cache)
        bytes += sizeof(key) + row.size() * sizeof(QVariant) + 32;
    return bytes;
}

QString positionLabel(const Query& query)
{
    // Nothing until the count is known.
    if (!query.isComplete())
        return {};
    // recordCount() would read the rest of the list, which the test above prevents for a mere
    // label. The third of 120 records gives "<3/120>".
    return QStringLiteral("<%1/%2>").arg(query.recordNumber()).arg(query.recordCount());
}

QString formatReal(double value)
{
    if (isSmallIntegral(value))
        return QString::number(qint64(value));
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(value, 'g', 17);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QStringList parameterMarkers(const QString& sql)
{
    QStringList names;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
        if (kind != SqlPart::Code)
            return;
        for (qsizetype i = from; i + 1 < to; ++i) {
            if (sql[i] != QLatin1Char(':') || !isNameChar(sql[i + 1]))
                continue;
            qsizetype j = i + 1;
            while (j < to && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool seen = false;
            for (const QString& s : names)
                seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                names << name;
            i = j - 1;
        }
    });
    return names;
}

} // namespace data
