#pragma once

// When a station is on air, as broadcast schedules (EiBi's among them) write it: the hours in UTC,
// the days of the week, and optionally the dates of the year it runs between.

#include <QDateTime>
#include <QString>
#include <optional>

namespace data {

struct Schedule {
    static constexpr int kEveryDay = 0x7f; // bit 0 Monday … bit 6 Sunday

    int startMinute = 0;    // 0 … 1439, UTC
    int endMinute = 1440;   // 1 … 1440; at or before the start the slot runs past midnight
    int days = kEveryDay;   // the days the slot starts on
    int weekOfMonth = 0;    // 1 … 5: only that week's days of each month («1.Sa», the first Saturday)
    bool irregular = false; // days the schedule cannot say («irr», «alt», «Ram»): every day counts
    int fromDay = 0;        // day of the year (1 … 365, of a year without 29 February), 0: none
    int toDay = 0;          // likewise; before fromDay the dates run over the new year
    QString daysText;       // the days as the schedule wrote them, «Mo-Fr», «1.Sa»

    bool operator==(const Schedule&) const = default;

    // Whether the slot is on air at that moment (taken in UTC). A slot past midnight belongs to the
    // day it starts on: «2300-0100 Mo» is on air on Tuesday at 00:30 and not on Monday at 00:30.
    bool onAir(const QDateTime& moment) const;
    // «0600-0700 Mo-Fr», the days left out when every day.
    QString text() const;
};

// A slot from a schedule's fields: time «HHMM-HHMM», days (EiBi's codes: empty every day, «Mo-Fr»,
// «We-Mo», «Sa,Su», «SaSu», «135» with 1 Monday (spaces between digits allowed), «1.Sa» the first Saturday,
// «9Apr» one date, «VI-XI» months; others irregular), start and stop dates «DDMM» (a stop's «[MMYY]» suffix
// ignored). Nothing for a time that is not one.
std::optional<Schedule> parseSchedule(const QString& time, const QString& days = QString(),
                                      const QString& start = QString(), const QString& stop = QString());

// The line a user types, «0600-0700 Mo-Fr»: the time, then the days if any.
std::optional<Schedule> parseScheduleLine(const QString& line);

// The day of the year for a month and a day, in a year without 29 February (which counts as 28).
int dayOfYear(int month, int day);

} // namespace data
