#pragma once

// A record's receptions: each time the signal was heard, with the receiver's frequency, modulation and
// level then, a report and where it was heard. Rows of the table `reception` beside `log`, keyed by its
// `k`; the scan's lockout is the table `scan_skip` of the keys passed over. Both are made on the first
// write, so a log that never had them opens as it is.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

namespace data {

struct Reception {
    qint64 id = 0;               // the row's own key; 0 before it is written
    qint64 key = 0;              // the record's k
    QDateTime utc;               // to the second, in UTC
    std::optional<double> level; // the receiver's signal level, dB over S9 as Hamlib gives it
    QString report;              // SINPO (five digits 1–5) or SIO (three), or empty
    QString place;
    QString note;
    std::optional<double> frequency; // hertz, as the receiver was tuned
    QString mode;                    // the log's name of the receiver's modulation

    bool operator==(const Reception&) const = default;
};

// Whether `text` is a report the log takes: empty, SIO (three digits 1–5) or SINPO (five).
bool isReport(const QString& text);

bool hasReceptionTable(sqlite3* db);
// Makes the tables when they are missing. Throws DbError.
void createReceptionTables(sqlite3* db);

// Writes one; gives its id. Throws DbError (an unfit report among the reasons).
qint64 addReception(sqlite3* db, const Reception& reception);
// The record's receptions, the newest first; none when the file has no table.
QList<Reception> receptionsOf(sqlite3* db, qint64 key);
std::optional<Reception> lastReception(sqlite3* db, qint64 key);
void removeReception(sqlite3* db, qint64 id);
// What the listener says of a reception: its report, place and note (empty ones as none). Throws DbError
// (an unfit report among the reasons).
void updateReception(sqlite3* db, qint64 id, const QString& report, const QString& place,
                     const QString& note);
// Every reception of the record and its lockout, gone with the record.
void deleteReceptions(sqlite3* db, qint64 key);

// The scan's lockout of a record.
bool isSkipped(sqlite3* db, qint64 key);
void setSkipped(sqlite3* db, qint64 key, bool skipped);

// The column `receptions` of an export statement over `log`: the record's receptions by time as one
// compact JSON array, each reception an object of the table's columns it has (utc as ISO 8601 with Z);
// NULL when it has none.
QString receptionsColumn(sqlite3* db);

// What is wrong with the tables, for the log's check: a table of another layout, receptions of records
// no longer in the log. Empty when fine or absent.
QStringList checkReceptionTables(sqlite3* db);

// The text a reception shows in a line: «04.01.2027 06:19 UTC, −12 дБ, SINPO 45444, Москва».
QString receptionText(const Reception& reception);

} // namespace data
