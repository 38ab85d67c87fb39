/*
 * Words the errors that end a list read: too slow, too large, or whatever the engine reported.
 */
#include "listread.h"

#include "guardedread.h"
#include "statementclock.h"

namespace data {

DbError stepError(sqlite3* db, int rc, const StatementClock& clock, int limit, const QString& sql,
                  bool condition)
{
    // The clock is asked before rc is looked at, so past the limit the message speaks of time. A
    // filter condition gets the advice to simplify it.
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
    // The shift turns bytes into megabytes: 268435456 is shown as 256.
    return DbError(QStringLiteral("Фильтр даёт слишком много данных: список занял бы больше %1 МБ "
                                  "памяти и был остановлен. Сузьте условие фильтра.")
                       .arg(sizeLimit >> 20),
                   sql);
}

} // namespace data
