/*
 * Runs one statement for reading, row by row, under an authorizer and a time limit. The
 * constructor compiles the SQL while readOnlyAuthorizer is installed and then creates the clock;
 * step() advances, and the column readers are meaningful only after it has returned true. Failures
 * become DbError, worded with `what`, the caller's phrase for the task.
 */
#include "guardedread.h"

#include "dberror.h"
#include "listguard.h"
#include "statementclock.h"
#include "toolcommand.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace data {

namespace {

QString fileName(sqlite3* db)
{
    // A database without a file, such as one in memory, gives an empty name here.
    const char* name = sqlite3_db_filename(db, "main");
    return QFileInfo(QString::fromUtf8(name ? name : "")).fileName();
}

} // namespace

DbError timeLimitError(sqlite3* db, int rc, int limitMilliseconds, const QString& what, const QString& sql)
{
    const QString name = fileName(db);
    // Dividing by 1000.0 keeps fractions: 1500 ms is shown as 1.5 and 5000 ms as 5.
    return DbError(QStringLiteral("%1 не закончилось за %2 с и было остановлено: записи файла %3 читаются "
                                  "слишком долго (так бывает, когда таблицу журнала в нём заменили "
                                  "представлением, view). Проверьте файл командой «logdb check %4».")
                       .arg(what, QString::number(limitMilliseconds / 1000.0), name, shellWord(name)),
                   sql, rc);
}

GuardedRead::GuardedRead(sqlite3* db, const QString& sql, int limitMilliseconds, const QString& what)
    : m_db(db), m_sql(sql), m_limit(limitMilliseconds), m_what(what)
{
    const QByteArray text = sql.toUtf8();
    ListAuthorization authorization;
    sqlite3_stmt* raw = nullptr;
    sqlite3_set_authorizer(db, readOnlyAuthorizer, &authorization);
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr);
    // Removed before anything can throw, because the connection holds a pointer to the local
    // `authorization`.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    m_stmt.reset(raw);
    // A refused function is recognized by the name left in `authorization`, even when the result
    // code is not SQLITE_AUTH.
    if (rc == SQLITE_AUTH || (rc != SQLITE_OK && !authorization.refusedFunction.isEmpty())) {
        const QString name = fileName(db);
        const QString why = authorization.refusedFunction.isEmpty()
                                ? QStringLiteral("рекурсивный запрос, запись, команду PRAGMA или подключение "
                                                 "другого файла")
                                : QStringLiteral("функцию %1").arg(authorization.refusedFunction);
        throw DbError(QStringLiteral("%1 не выполнено: то, что читается в файле %2 (представление, view), "
                                     "требует того, чего программа при чтении не допускает: %3. Проверьте "
                                     "файл командой «logdb check %4».")
                          .arg(what, name, why, shellWord(name)),
                      sql, rc);
    }
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(db, rc, sql).within(what + QStringLiteral(": "));
    m_clock = std::make_unique<StatementClock>(db, limitMilliseconds);
}

// Defined here, where StatementClock is a complete type, as deleting the clock requires.
GuardedRead::~GuardedRead() = default;

bool GuardedRead::step()
{
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Asked before the general case, so that a statement stopped by the limit is reported as such
    // and not as a plain engine error.
    if (m_clock->expired())
        throw timeLimitError(m_db, rc, m_limit, m_what, m_sql);
    throw DbError::fromEngine(m_db, rc, m_sql).within(m_what + QStringLiteral(": "));
}

bool GuardedRead::isNull(int column) const
{
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

// A NULL reads as 0, so a caller who must tell them apart asks isNull() first.
qint64 GuardedRead::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt.get(), column);
}

} // namespace data
