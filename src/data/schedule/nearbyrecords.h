#pragma once

// What the log holds about a frequency: the records of a filter within a window about it, each with its
// times on air, read by one seek of the list's index (the schedule rows by their key).

#include "schedule.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;

namespace data {

class Statement;

struct NearbyRecord {
    qint64 key = 0;
    double hz = 0;
    QVariant shown; // the frequency in the display unit, as the list shows it
    QString owner;  // pr
    QString place;  // qth
    QList<Schedule> times;
};

class NearbyRecords {
public:
    // The most records one answer holds, the nearest frequencies' first in the list's order.
    static constexpr int kLimit = 200;

    // `expression` is the display unit's (listQueryText's), `condition` the filter's (empty: none). The
    // statements are prepared here, once. Throws DbError (a condition the engine refuses).
    NearbyRecords(sqlite3* db, const QString& expression, const QString& condition);
    ~NearbyRecords();
    NearbyRecords(const NearbyRecords&) = delete;
    NearbyRecords& operator=(const NearbyRecords&) = delete;

    // The half width a listener looks about a frequency with: 5 kHz on short waves and below, 25 kHz
    // above 30 MHz.
    static double defaultHalfWidth(double hz);

    // Records from hz - halfWidth to hz + halfWidth by frequency and key, at most kLimit.
    QList<NearbyRecord> find(double hz, double halfWidth);
    // A record's receive frequency in hertz; none when it has none or is gone.
    std::optional<double> frequencyOf(qint64 key);
    // The statement of find(), for a look at its plan.
    const QString& sql() const { return m_sql; }

private:
    QString m_sql;
    std::unique_ptr<Statement> m_near;
    std::unique_ptr<Statement> m_frequency;
};

} // namespace data
