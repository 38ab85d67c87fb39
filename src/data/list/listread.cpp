#include "listread.h"

#include "guardedread.h"
#include "statementclock.h"

#include <QScopeGuard>
#include <climits>

namespace data {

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

DbError tooMuchData(size_t sizeLimit, const QString& sql)
{
    return DbError(QStringLiteral("Фильтр даёт слишком много данных: список занял бы больше %1 МБ "
                                  "памяти и был остановлен. Сузьте условие фильтра.")
                       .arg(sizeLimit >> 20),
                   sql);
}

void readRows(sqlite3_stmt* stmt, RowStore::Writer& rows, int columns, size_t sizeLimit, int limit,
              const QString& sql, bool condition)
{
    sqlite3* db = sqlite3_db_handle(stmt);
    StatementClock clock(db, limit);
    // A statement left in the middle of its rows would keep the file's read lock (a writer dropped before
    // it finished leaves no rows).
    auto onFailure = qScopeGuard([stmt] { sqlite3_reset(stmt); });
    // The rows may not take more memory than the connection allows: a filter that multiplies rows or makes
    // huge values would otherwise take all there is. Counted as packed, which is what the store holds.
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
            throw tooMuchData(sizeLimit, sql);
    }
    if (rc != SQLITE_DONE) {
        throw stepError(db, rc, clock, limit, sql, condition);
    }
    rows.finish();
    sqlite3_reset(stmt);
    onFailure.dismiss();
}

} // namespace data
