#include "nearestrecord.h"

#include "dberror.h"
#include "statementclock.h"

#include <sqlite3.h>

namespace data {

namespace {

// The list's condition joined to a seek's own, as the list statement writes it.
QString seek(const QString& comparison, const QString& condition, const char* order)
{
    QString sql = QStringLiteral("select k, freq_rx from log where freq_rx ") + comparison;
    if (!condition.isEmpty()) {
        sql += QStringLiteral(" and (") + condition;
        // A condition that ends in a "--" comment would comment out the rest.
        if (condition.contains(QStringLiteral("--")))
            sql += QLatin1Char('\n');
        sql += QLatin1Char(')');
    }
    // Equal frequencies by key, as the list has them.
    return sql + QStringLiteral(" order by freq_rx %1, k %1 limit 1").arg(QLatin1String(order));
}

} // namespace

NearestRecord::NearestRecord(sqlite3* db, const QString& condition, int timeLimitMs)
    : m_db(db), m_limit(timeLimitMs), m_aboveText(seek(QStringLiteral(">= ?1"), condition, "asc")),
      m_belowText(seek(QStringLiteral("< ?1"), condition, "desc")),
      m_atText(seek(QStringLiteral("= ?1"), condition, "asc")), m_above(db, m_aboveText),
      m_below(db, m_belowText), m_at(db, m_atText)
{
}

std::optional<Nearest> NearestRecord::step(Statement& s, double frequency, const QString& sql)
{
    s.reset();
    s.bind(1, frequency);
    StatementClock clock(m_db, m_limit);
    bool row = false;
    try {
        row = s.step();
    } catch (const DbError&) {
        if (!clock.expired())
            throw;
        throw DbError(QStringLiteral("Ближайшая к частоте приёмника запись не найдена за %1 мс: условие "
                                     "фильтра пропускает слишком мало записей, чтобы следить за приёмником "
                                     "быстро. Выберите другой фильтр.")
                          .arg(m_limit),
                      sql);
    }
    std::optional<Nearest> r;
    if (row)
        r = Nearest{s.columnInt64(0), s.columnDouble(1), s.columnDouble(1) - frequency};
    s.reset();
    return r;
}

std::optional<Nearest> NearestRecord::find(double frequency)
{
    const std::optional<Nearest> above = step(m_above, frequency, m_aboveText);
    if (above && above->distance == 0)
        return above;
    const std::optional<Nearest> below = step(m_below, frequency, m_belowText);
    if (!below || (above && above->distance < -below->distance))
        return above;
    // The seek down finds the last of the records at that frequency; the list shows the first.
    std::optional<Nearest> first = step(m_at, below->frequency, m_atText);
    if (!first)
        return below;
    first->distance = first->frequency - frequency;
    return first;
}

} // namespace data
