/*
 * Keeps slots as rows of `schedule`, turns them to and from the editor's line, and writes the
 * rules of Schedule::onAir() as SQL, so that the engine itself picks the records on air. A line
 * goes through parseSlotsText() and writeSlots() into rows, and comes back through readSlots() and
 * slotsText(). The table may be absent: reading and deleting ask for it first, and only a write
 * with times makes it. A change to the date rules has to be made both in Schedule and in the SQL
 * here.
 */
#include "scheduletable.h"

#include "schema.h"
#include "sqlite.h"

#include <algorithm>

namespace data {

namespace {

bool byStart(const Slot& a, const Slot& b)
{
    return a.when.startMinute != b.when.startMinute ? a.when.startMinute < b.when.startMinute
                                                    : a.when.endMinute < b.when.endMinute;
}

void bindText(Statement& s, int index, const QString& text)
{
    if (text.isEmpty())
        s.bindNull(index);
    else
        s.bind(index, text);
}

// Whether a slot that starts on `date` may start then, as the table's columns say; the numbers are the
// program's own, from the date.
QString startsOn(const QDate& date)
{
    const int day = dayOfYear(date.month(), date.day());
    const int bit = 1 << (date.dayOfWeek() - 1);
    const int week = (date.day() - 1) / 7 + 1;
    // The parts are joined by AND at the top, so the text can follow another AND without brackets
    // of its own. arg() fills each %1 with the day; Saturday 8 March gives day 67, bit 32, week 2.
    return QStringLiteral("(from_day = 0 OR (from_day <= to_day AND %1 BETWEEN from_day AND to_day) OR "
                          "(from_day > to_day AND (%1 >= from_day OR %1 <= to_day))) AND (irregular <> 0 OR "
                          "((days & %2) <> 0 AND (week = 0 OR week = %3)))")
        .arg(day)
        .arg(bit)
        .arg(week);
}

} // namespace

QString slotsText(const QList<Slot>& times)
{
    QList<Slot> sorted = times;
    // Slots with the same hours keep their given order, as byStart compares nothing else.
    std::stable_sort(sorted.begin(), sorted.end(), byStart);
    QStringList parts;
    for (const Slot& s : sorted)
        parts << s.when.text();
    return parts.join(QStringLiteral("; "));
}

std::optional<QList<Slot>> parseSlotsText(const QString& text)
{
    QList<Slot> times;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        const std::optional<Schedule> when = parseScheduleLine(part);
        if (!when)
            return std::nullopt;
        // The line holds only hours and days, so language, target and site stay empty and the
        // persistence not said.
        times.push_back(Slot{*when, {}, {}, {}, -1});
    }
    return times;
}

QList<Slot> readSlots(sqlite3* db, qint64 key)
{
    QList<Slot> times;
    if (!hasScheduleTable(db))
        return times;
    Statement read(db, QStringLiteral("SELECT start_min, end_min, days, week, irregular, from_day, to_day, "
                                      "days_text, lang, target, site, persistence FROM schedule WHERE k = ?1 "
                                      "ORDER BY start_min, end_min, rowid"));
    read.bind(1, key);
    while (read.step()) {
        Slot s;
        s.when.startMinute = int(read.columnInt64(0));
        s.when.endMinute = int(read.columnInt64(1));
        s.when.days = int(read.columnInt64(2));
        s.when.weekOfMonth = int(read.columnInt64(3));
        s.when.irregular = read.columnInt64(4) != 0;
        s.when.fromDay = int(read.columnInt64(5));
        s.when.toDay = int(read.columnInt64(6));
        s.when.daysText = read.columnText(7);
        s.language = read.columnText(8);
        s.target = read.columnText(9);
        s.site = read.columnText(10);
        // NULL becomes -1, since 0 is a code of its own.
        s.persistence = read.isNull(11) ? -1 : int(read.columnInt64(11));
        times.push_back(s);
    }
    return times;
}

struct SlotWriter::Insert {
    Statement statement;
};

SlotWriter::SlotWriter(sqlite3* db) : m_db(db) {}

// Defined here, where Insert is complete: the unique_ptr in the header knows it only by name and
// could not delete it there.
SlotWriter::~SlotWriter() = default;

void SlotWriter::add(qint64 key, const QList<Slot>& times)
{
    if (times.isEmpty())
        return;
    // The table must exist before the insert is prepared. Both wait for the first record with
    // times, so adding none makes no table.
    if (!m_insert) {
        ensureScheduleTable(m_db);
        m_insert.reset(new Insert{Statement(
            m_db,
            QStringLiteral("INSERT INTO schedule (k, start_min, end_min, days, week, irregular, from_day, "
                           "to_day, days_text, lang, target, site, persistence) VALUES (?1, ?2, ?3, ?4, "
                           "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"))});
    }
    Statement& s = m_insert->statement;
    // All 13 places are bound on each pass, NULLs too, so that nothing of the slot before is left
    // in a row.
    for (const Slot& slot : times) {
        s.bind(1, key);
        s.bind(2, qint64(slot.when.startMinute));
        s.bind(3, qint64(slot.when.endMinute));
        s.bind(4, qint64(slot.when.days));
        s.bind(5, qint64(slot.when.weekOfMonth));
        s.bind(6, qint64(slot.when.irregular ? 1 : 0));
        s.bind(7, qint64(slot.when.fromDay));
        s.bind(8, qint64(slot.when.toDay));
        bindText(s, 9, slot.when.daysText);
        bindText(s, 10, slot.language);
        bindText(s, 11, slot.target);
        bindText(s, 12, slot.site);
        if (slot.persistence >= 0)
            s.bind(13, qint64(slot.persistence));
        else
            s.bindNull(13);
        s.step();
        s.reset();
    }
}

void writeSlots(sqlite3* db, qint64 key, const QList<Slot>& times)
{
    // The old rows go first, and an empty list then adds nothing, which clears the record. Without
    // the caller's transaction a failed add would leave the record with no times.
    deleteSlots(db, key);
    SlotWriter(db).add(key, times);
}

void deleteSlots(sqlite3* db, qint64 key)
{
    if (!hasScheduleTable(db))
        return;
    Statement remove(db, QStringLiteral("DELETE FROM schedule WHERE k = ?1"));
    remove.bind(1, key);
    remove.step();
}

// The text reads `log.k`, so the outer statement must know the table by that name. The rows are
// sorted in an inner select because group_concat joins them as they come. Empty or NULL days make
// the blank before them NULL as well, and coalesce() turns that into nothing, so no blank trails
// the hours.
QString onAirColumn(sqlite3* db)
{
    // A log without times on air pays nothing for the column.
    if (!hasScheduleTable(db) || !Statement(db, QStringLiteral("SELECT 1 FROM schedule LIMIT 1")).step())
        return QStringLiteral("NULL AS on_air");
    // Schedule::text() of each slot by start, as slotsText() joins them; a test holds the two together.
    return QStringLiteral(
        "(SELECT group_concat(t, '; ') FROM (SELECT printf('%02d%02d-%02d%02d', start_min / 60, "
        "start_min % 60, end_min / 60, end_min % 60) || coalesce(' ' || nullif(days_text, ''), "
        "'') AS t FROM schedule WHERE schedule.k = log.k ORDER BY start_min, end_min, rowid)) AS on_air");
}

QString onAirCondition(const QDateTime& moment, bool withTable)
{
    if (!withTable)
        return QStringLiteral("0");
    const QDateTime utc = moment.toUTC();
    const int minute = utc.time().hour() * 60 + utc.time().minute();
    // On Tuesday at 00:30 the minute is 30: «2300-0100», stored as 1380 and 60, fails the first
    // branch and meets the second, where Monday is the day tested.
    const QDate today = utc.date();
    // The evening part of a slot past midnight started today, its morning part yesterday.
    return QStringLiteral(
               "k IN (SELECT k FROM schedule WHERE (start_min <= %1 AND (end_min > %1 OR end_min <= "
               "start_min) AND %2) OR (end_min <= start_min AND end_min > %1 AND %3))")
        .arg(minute)
        .arg(startsOn(today), startsOn(today.addDays(-1)));
}

QDateTime onAirUntil(const Schedule& slot, const QDateTime& moment)
{
    const QDateTime utc = moment.toUTC();
    if (!slot.onAir(utc))
        return {};
    const int minute = utc.time().hour() * 60 + utc.time().minute();
    QDate endDay = utc.date();
    // In the evening part the end is tomorrow: «2300-0100» at 23:30 ends at 01:00 the next day,
    // while at 00:30 the date is already right. An end of 1440 needs no extra day, as the seconds
    // added below reach the next midnight.
    if (slot.startMinute >= slot.endMinute && minute >= slot.startMinute)
        endDay = endDay.addDays(1);
    return QDateTime(endDay, QTime(0, 0), Qt::UTC).addSecs(qint64(slot.endMinute) * 60);
}

} // namespace data
