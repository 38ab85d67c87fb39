/*
 * Finds the log records whose freq_rx lies in a window around a frequency, each with its schedule
 * slots. The constructor builds and prepares two statements, which find and frequencyOf then bind,
 * step and reset on each call. Whether slots are joined is settled at construction, so an object
 * made before the schedule table exists goes on without them.
 */
#include "nearbyrecords.h"

#include "schema.h"
#include "sqlite.h"

namespace data {

NearbyRecords::NearbyRecords(sqlite3* db, const QString& expression, const QString& condition)
{
    QString where = QStringLiteral("freq_rx BETWEEN ?1 AND ?2");
    // The parentheses keep an OR in the condition from reaching past the window; the line break
    // ends a trailing "--" comment before the closing one.
    if (!condition.isEmpty())
        where += QStringLiteral(" AND (") + condition + QStringLiteral("\n)");
    const bool withTimes = hasScheduleTable(db);
    // Eight NULLs hold the places of the slot columns, so find reads columns 5 to 12 either way.
    const QString times =
        withTimes
            ? QStringLiteral("s.start_min, s.end_min, s.days, s.week, s.irregular, s.from_day, s.to_day, "
                             "s.days_text")
            : QStringLiteral("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL");
    // Joined outside the LIMIT, which therefore counts records: one with three slots gives three
    // rows but uses up one place.
    const QString join = withTimes ? QStringLiteral(" LEFT JOIN schedule s ON s.k = l.k") : QString();
    const QString order = withTimes ? QStringLiteral(", s.start_min, s.end_min") : QString();
    // The window's records come off the list's index (freq_rx, k); their slots by key.
    m_sql = QStringLiteral(
                "SELECT l.k, l.freq_rx, l.fr, l.pr, l.qth, %1 FROM (SELECT k, freq_rx, (%2) AS fr, pr, "
                "qth FROM log WHERE %3 ORDER BY freq_rx, k LIMIT %4) l%5 ORDER BY l.freq_rx, l.k%6")
                .arg(times, expression, where)
                .arg(kLimit)
                .arg(join, order);
    m_near = std::make_unique<Statement>(db, m_sql);
    m_frequency = std::make_unique<Statement>(db, QStringLiteral("SELECT freq_rx FROM log WHERE k = ?1"));
}

NearbyRecords::~NearbyRecords() = default;

// 7.1 MHz gives 5 kHz to each side; 30 MHz exactly already gets 25 kHz.
double NearbyRecords::defaultHalfWidth(double hz)
{
    return hz < 30e6 ? 5e3 : 25e3;
}

QList<NearbyRecord> NearbyRecords::find(double hz, double halfWidth)
{
    QList<NearbyRecord> found;
    Statement& s = *m_near;
    s.bind(1, hz - halfWidth);
    s.bind(2, hz + halfWidth);
    while (s.step()) {
        const qint64 key = s.columnInt64(0);
        // The order by freq_rx and k keeps a record's rows together, so a repeated key only adds a
        // slot to the last record.
        if (found.isEmpty() || found.last().key != key) {
            NearbyRecord r;
            r.key = key;
            r.hz = s.columnDouble(1);
            r.shown = s.value(2);
            r.owner = s.columnText(3);
            r.place = s.columnText(4);
            found.push_back(r);
        }
        // No start minute means the join found no slot, or there is no schedule table; the record
        // stays with empty times.
        if (s.isNull(5))
            continue;
        Schedule t;
        t.startMinute = int(s.columnInt64(5));
        t.endMinute = int(s.columnInt64(6));
        t.days = int(s.columnInt64(7));
        t.weekOfMonth = int(s.columnInt64(8));
        t.irregular = s.columnInt64(9) != 0;
        t.fromDay = int(s.columnInt64(10));
        t.toDay = int(s.columnInt64(11));
        t.daysText = s.columnText(12);
        found.last().times.push_back(t);
    }
    s.reset();
    return found;
}

std::optional<double> NearbyRecords::frequencyOf(qint64 key)
{
    Statement& s = *m_frequency;
    s.bind(1, key);
    std::optional<double> hz;
    if (s.step() && !s.isNull(0))
        hz = s.columnDouble(0);
    // After a row the statement is still open, and must be reset before the next bind.
    s.reset();
    return hz;
}

} // namespace data
