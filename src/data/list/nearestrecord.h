#pragma once

// The record of the main list nearest a frequency, for following the receiver: two seeks on the index the
// list is read from (the first record at or above the frequency, the last below it), never a walk of the
// list. The list's filter condition is part of both seeks, so only records the list shows are found.

#include "sqlite.h"

#include <QString>
#include <optional>

namespace data {

struct Nearest {
    qint64 key = 0;
    double frequency = 0; // the record's freq_rx (hertz)
    double distance = 0;  // the record's frequency less the one asked for (hertz): negative when below
};

class NearestRecord {
public:
    // Prepares the seeks for the list's condition (empty: none) on `db`; throws DbError when the condition
    // does not prepare. `timeLimitMs` bounds one find(): a condition that lets few records through makes
    // a seek walk far (0 for no limit).
    NearestRecord(sqlite3* db, const QString& condition, int timeLimitMs = 0);

    // The nearest record with a frequency, or none when the list has none. Of records at the same
    // frequency, the first in the list's order; of two equally near, the one below. Throws DbError.
    std::optional<Nearest> find(double frequency);

    // The statements' texts, for their plans.
    const QString& aboveText() const { return m_aboveText; }
    const QString& belowText() const { return m_belowText; }
    const QString& atText() const { return m_atText; }

private:
    std::optional<Nearest> step(Statement& s, double frequency, const QString& sql);

    sqlite3* m_db;
    int m_limit;
    QString m_aboveText;
    QString m_belowText;
    QString m_atText;
    Statement m_above;
    Statement m_below;
    Statement m_at;
};

} // namespace data
