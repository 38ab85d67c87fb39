/*
 * Runs SQL through the engine's C interface and turns each failing prepare, bind, step or exec()
 * into a DbError. A Statement is prepared in its constructor, then bound, stepped, and read column
 * by column while step() returns true; reset() makes it ready for another run. The QVariant forms
 * go through bindValue() and columnValue(), which work on a bare statement handle. A Statement
 * keeps the plain connection pointer for its error texts, so the connection must outlive its use.
 */
#include "sqlite.h"

#include "dberror.h"

#include <cerrno>
#include <sqlite3.h>

namespace data {

void SqliteCloser::operator()(sqlite3* db) const noexcept
{
    // With statements still open on the connection, this form puts off the real closing until the
    // last one is finalized, where plain sqlite3_close would refuse and leave it open.
    sqlite3_close_v2(db);
}
void StatementFinalizer::operator()(sqlite3_stmt* stmt) const noexcept
{
    sqlite3_finalize(stmt);
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // With no tail pointer asked for, only the first statement in the text is compiled; exec() is
    // the one that runs several.
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    // Owned before the checks below, so that a throw cannot leak it.
    m_stmt.reset(stmt);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(db, rc, sql);
    // The engine reports success with no statement when the text holds only spaces or comments,
    // such as "-- note".
    if (!stmt)
        throw DbError(QStringLiteral("Пустой запрос SQL."), sql);
}

void Statement::bind(int index, const QString& text)
{
    // Indexes count from 1. A null QString is bound as empty text, not as NULL; bindNull() is for
    // that.
    const QByteArray utf8 = text.toUtf8();
    bindUtf8(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Statement::bindUtf8(int index, std::string_view utf8)
{
    const int rc = sqlite3_bind_text(m_stmt.get(), index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

void Statement::bindUtf8Kept(int index, std::string_view utf8)
{
    // Bindings survive reset(), so a second run without a new bind reads the caller's memory
    // again.
    const int rc = sqlite3_bind_text(m_stmt.get(), index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

void Statement::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt.get(), index, value);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

void Statement::bind(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt.get(), index, value);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt.get(), index);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

void Statement::bind(int index, const QVariant& value)
{
    const int rc = bindValue(m_stmt.get(), index, value);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(m_db, rc, m_sql);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message belongs to the connection, so it is taken before the next call on it. The reset
    // then ends the failed run, so that it holds no locks and the statement can be bound again.
    DbError error = DbError::fromEngine(m_db, rc, m_sql);
    sqlite3_reset(m_stmt.get());
    throw error;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt.get());
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt.get());
}

bool Statement::isNull(int column) const
{
    // Ask before reading the column as another type: once the engine has converted a value, its
    // reported type is undefined.
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

QString Statement::columnText(int column) const
{
    // The text is fetched before its length, because the fetch may convert the value and the
    // length must be that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt.get(), column)) : QString();
}

qint64 Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt.get(), column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt.get(), column);
}

QVariant Statement::value(int column) const
{
    return columnValue(m_stmt.get(), column);
}

int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    // The type is that of the value in this row, not the declared one, so one column can give
    // different types from row to row. A blob falls to the default and is read as UTF-8.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        return {};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
    }
    }
}

void exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine keeps the system's error of the failed call; errno may have changed since.
        const int systemError = sqlite3_system_errno(db) ? sqlite3_system_errno(db) : errno;
        // The engine may have no message to give, for example when out of memory; the general
        // words for the code stand in. The text is copied here because it is freed before the
        // throw.
        const QString engine = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbError(explainEngineMessage(rc, engine, systemError), sql, rc);
    }
}

} // namespace data
