#pragma once

// A record's times on air as the log keeps them: rows of the table `schedule` beside `log`, one a slot,
// with what a broadcast schedule says beside the hours. What is on air at a moment is a condition on
// `log` that the list statement takes as any filter's.

#include "schedule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;

namespace data {

struct Slot {
    Schedule when;
    QString language;     // EiBi's codes, «E,F»
    QString target;       // the target area, «EEu»
    QString site;         // the transmitter site, «/ARS»
    int persistence = -1; // EiBi's code (0 … 8), -1: not said

    bool operator==(const Slot&) const = default;
};

// The times as the editor's line shows them: «0600-0700 Mo-Fr; 1800-1900», by start.
QString slotsText(const QList<Slot>& times);
// The line read back; nothing when a part is not a slot. An empty line is no times.
std::optional<QList<Slot>> parseSlotsText(const QString& text);

// The record's times by start; none when the file has no schedule table.
QList<Slot> readSlots(sqlite3* db, qint64 key);
// Adds times of new records with one prepared statement (the add of a file: many records, one each).
// The table is made on the first write. Inside the caller's transaction. Throws DbError.
class SlotWriter {
public:
    explicit SlotWriter(sqlite3* db);
    ~SlotWriter();
    SlotWriter(const SlotWriter&) = delete;
    SlotWriter& operator=(const SlotWriter&) = delete;
    void add(qint64 key, const QList<Slot>& times);

private:
    sqlite3* m_db;
    struct Insert;
    std::unique_ptr<Insert> m_insert;
};

// Replaces the record's times (the table made when times are to be written). Inside the caller's
// transaction. Throws DbError.
void writeSlots(sqlite3* db, qint64 key, const QList<Slot>& times);
// The record's rows gone with it. Throws DbError.
void deleteSlots(sqlite3* db, qint64 key);

// A result column `on_air` for a statement over `log`: the record's times as slotsText() writes them
// (NULL when none, or when the file has no schedule table). For the table files' column of that name.
QString onAirColumn(sqlite3* db);

// The condition on `log` for the records with a slot on air at `moment` (taken in UTC): the minute, the
// weekday, the week of the month and the day of the year of that day and of the day before are written in
// as numbers. A slot past midnight belongs to the day it starts on; irregular days count as every day.
// `withTable` false (a file with no schedule table) gives a condition nothing meets.
QString onAirCondition(const QDateTime& moment, bool withTable = true);

// Until when a slot on air at `moment` runs (in UTC); invalid when it is not on air.
QDateTime onAirUntil(const Schedule& slot, const QDateTime& moment);

} // namespace data
