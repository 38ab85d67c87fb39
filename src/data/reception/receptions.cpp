/*
 * Stores, reads, checks and formats the receptions of log records, and the keys the scan passes
 * over, through free functions that share only the SQLite handle they are given. Those that read,
 * change or delete rows first look for a table in the schema and answer empty or do nothing when
 * it is absent; addReception and setSkipped make the tables once there is something to write. Rows
 * come back through kSelect and readRow, while receptionsColumn gives SQL text for an export
 * statement to run.
 */
#include "receptions.h"

#include "dberror.h"
#include "sqlite.h"
#include "utf8.h"

#include <QLocale>
#include <QRegularExpression>
#include <sqlite3.h>

namespace data {

namespace {

// The time as seconds since 1970 (UTC), so that "the last one" and "since when" are a plain comparison.
const char* const kReceptionTable = "CREATE TABLE IF NOT EXISTS reception (\n"
                                    "  id    INTEGER PRIMARY KEY,\n"
                                    "  k     INTEGER NOT NULL,\n"
                                    "  utc   INTEGER NOT NULL,\n"
                                    "  level REAL,\n"
                                    "  sinpo TEXT,\n"
                                    "  place TEXT,\n"
                                    "  note  TEXT,\n"
                                    "  freq  REAL,\n"
                                    "  mode  TEXT\n"
                                    ") STRICT";
// A key's presence is the whole lockout, so there is no flag column.
const char* const kSkipTable = "CREATE TABLE IF NOT EXISTS scan_skip (k INTEGER PRIMARY KEY) STRICT";

const QStringList kReceptionColumns = {
    QStringLiteral("id"),    QStringLiteral("k"),     QStringLiteral("utc"),
    QStringLiteral("level"), QStringLiteral("sinpo"), QStringLiteral("place"),
    QStringLiteral("note"),  QStringLiteral("freq"),  QStringLiteral("mode")};

bool hasTable(sqlite3* db, const char* name)
{
    Statement s(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    s.bind(1, QString::fromLatin1(name));
    return s.step();
}

// Column numbers are the places in kSelect's list, counted from 0: utc is 2, freq is 7. Both must
// change together. The NULL tests keep a level of 0 dB apart from no level.
Reception readRow(const Statement& s)
{
    Reception r;
    r.id = s.columnInt64(0);
    r.key = s.columnInt64(1);
    r.utc = QDateTime::fromSecsSinceEpoch(s.columnInt64(2), Qt::UTC);
    if (!s.isNull(3))
        r.level = s.columnDouble(3);
    r.report = s.columnText(4);
    r.place = s.columnText(5);
    r.note = s.columnText(6);
    if (!s.isNull(7))
        r.frequency = s.columnDouble(7);
    r.mode = s.columnText(8);
    return r;
}

const QString kSelect =
    QStringLiteral("SELECT id, k, utc, level, sinpo, place, note, freq, mode FROM reception ");

} // namespace

// 45444 and 455 fit; 4544 has the wrong length and 45464 a digit out of range. Empty fits because
// a reception may carry no report.
bool isReport(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([1-5]{3}|[1-5]{5})$"));
    return text.isEmpty() || form.match(text).hasMatch();
}

bool hasReceptionTable(sqlite3* db)
{
    return hasTable(db, "reception");
}

void createReceptionTables(sqlite3* db)
{
    // A record's receptions come by key, newest first; an export of the log's receptions walks time.
    exec(db, utf8(kReceptionTable));
    // An index entry ends with the rowid, here id, so walking one k backwards gives utc DESC, id
    // DESC without a sort.
    exec(db, utf8("CREATE INDEX IF NOT EXISTS reception_key ON reception (k, utc)"));
    exec(db, utf8("CREATE INDEX IF NOT EXISTS reception_time ON reception (utc)"));
    exec(db, utf8(kSkipTable));
}

namespace {

void checkReport(const QString& report)
{
    if (!isReport(report))
        throw DbError(utf8("«%1» — не оценка приёма: SINPO — пять цифр от 1 до 5, SIO — три").arg(report));
}

} // namespace

// r.id is not read: the engine gives the key. The report is tested before the tables are made, so
// an unfit one leaves the file as it was.
qint64 addReception(sqlite3* db, const Reception& r)
{
    checkReport(r.report);
    if (!hasReceptionTable(db))
        createReceptionTables(db);
    Statement s(db, QStringLiteral("INSERT INTO reception (k, utc, level, sinpo, place, note, freq, mode) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    s.bind(1, r.key);
    // Parts of a second are dropped here, so a reception read back may differ from the one passed
    // in.
    s.bind(2, r.utc.toSecsSinceEpoch());
    r.level ? s.bind(3, *r.level) : s.bindNull(3);
    r.report.isEmpty() ? s.bindNull(4) : s.bind(4, r.report);
    r.place.isEmpty() ? s.bindNull(5) : s.bind(5, r.place);
    r.note.isEmpty() ? s.bindNull(6) : s.bind(6, r.note);
    r.frequency ? s.bind(7, *r.frequency) : s.bindNull(7);
    r.mode.isEmpty() ? s.bindNull(8) : s.bind(8, r.mode);
    s.step();
    // id is the INTEGER PRIMARY KEY and so the rowid; another insert on this connection would
    // change the answer.
    return sqlite3_last_insert_rowid(db);
}

QList<Reception> receptionsOf(sqlite3* db, qint64 key)
{
    QList<Reception> found;
    if (!hasReceptionTable(db))
        return found;
    // id settles ties: of two receptions in the same second the larger id comes first, and
    // lastReception picks by the same order.
    Statement s(db, kSelect + QStringLiteral("WHERE k = ?1 ORDER BY utc DESC, id DESC"));
    s.bind(1, key);
    while (s.step())
        found << readRow(s);
    return found;
}

std::optional<Reception> lastReception(sqlite3* db, qint64 key)
{
    if (!hasReceptionTable(db))
        return std::nullopt;
    Statement s(db, kSelect + QStringLiteral("WHERE k = ?1 ORDER BY utc DESC, id DESC LIMIT 1"));
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return readRow(s);
}

void removeReception(sqlite3* db, qint64 id)
{
    if (!hasReceptionTable(db))
        return;
    Statement s(db, QStringLiteral("DELETE FROM reception WHERE id = ?1"));
    s.bind(1, id);
    s.step();
}

// Time, level, frequency and mode stay as they were. An empty text becomes NULL and so wipes the
// former value; an id with no row changes nothing.
void updateReception(sqlite3* db, qint64 id, const QString& report, const QString& place, const QString& note)
{
    checkReport(report);
    if (!hasReceptionTable(db))
        return;
    Statement s(db, QStringLiteral("UPDATE reception SET sinpo = ?2, place = ?3, note = ?4 WHERE id = ?1"));
    s.bind(1, id);
    report.isEmpty() ? s.bindNull(2) : s.bind(2, report);
    place.isEmpty() ? s.bindNull(3) : s.bind(3, place);
    note.isEmpty() ? s.bindNull(4) : s.bind(4, note);
    s.step();
}

// Anything left behind would attach itself to a later record given the same k. One table test
// stands for both, as createReceptionTables makes them together.
void deleteReceptions(sqlite3* db, qint64 key)
{
    if (!hasReceptionTable(db))
        return;
    for (const char* sql : {"DELETE FROM reception WHERE k = ?1", "DELETE FROM scan_skip WHERE k = ?1"}) {
        Statement s(db, utf8(sql));
        s.bind(1, key);
        s.step();
    }
}

bool isSkipped(sqlite3* db, qint64 key)
{
    if (!hasTable(db, "scan_skip"))
        return false;
    Statement s(db, QStringLiteral("SELECT 1 FROM scan_skip WHERE k = ?1"));
    s.bind(1, key);
    return s.step();
}

void setSkipped(sqlite3* db, qint64 key, bool skipped)
{
    // Without the table no key is locked out, so lifting a lockout has nothing to do and leaves
    // the file untouched.
    if (!hasTable(db, "scan_skip")) {
        if (!skipped)
            return;
        createReceptionTables(db);
    }
    Statement s(db, skipped ? QStringLiteral("INSERT OR IGNORE INTO scan_skip (k) VALUES (?1)")
                            : QStringLiteral("DELETE FROM scan_skip WHERE k = ?1"));
    s.bind(1, key);
    s.step();
}

// The subquery names log.k, so the outer statement must read from log under that name. The inner
// ORDER BY sets the order in which the array is filled; a record with no rows gives '[]', which
// nullif turns into NULL.
QString receptionsColumn(sqlite3* db)
{
    // A log without receptions pays nothing for the column.
    if (!hasReceptionTable(db) || !Statement(db, QStringLiteral("SELECT 1 FROM reception LIMIT 1")).step())
        return QStringLiteral("NULL AS receptions");
    // json_patch onto {} leaves out the members that are null: a reception has only what was said.
    return QStringLiteral(
        "(SELECT nullif(json_group_array(json_patch('{}', json_object('utc', strftime('%Y-%m-%dT%H:%M:%SZ', "
        "utc, 'unixepoch'), 'level', level, 'sinpo', sinpo, 'place', place, 'note', note, 'freq', freq, "
        "'mode', mode))), '[]') FROM (SELECT * FROM reception WHERE reception.k = log.k ORDER BY utc, id)) "
        "AS receptions");
}

QStringList checkReceptionTables(sqlite3* db)
{
    QStringList problems;
    if (!hasReceptionTable(db))
        return problems;
    Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info('reception')"));
    QStringList present;
    while (info.step())
        present << info.columnText(0);
    bool complete = true;
    // The later queries name k, id and sinpo and could not be prepared without them, so any
    // missing column ends the check once all are listed. SQLite ignores case in column names,
    // hence the loose comparison.
    for (const QString& column : kReceptionColumns) {
        if (!present.contains(column, Qt::CaseInsensitive)) {
            problems << utf8("в таблице reception нет столбца %1").arg(column);
            complete = false;
        }
    }
    if (!complete)
        return problems;
    // An aggregate without GROUP BY gives one row even when nothing matches, so the count decides,
    // not step().
    Statement orphans(
        db, QStringLiteral("SELECT count(*), min(k) FROM reception WHERE k NOT IN (SELECT k FROM log)"));
    if (orphans.step() && orphans.columnInt64(0) > 0)
        problems << utf8("приёмов без записи в журнале: %1, первый — записи k = %2 (запись удалена другой "
                         "программой); они не видны и не выгружаются")
                        .arg(orphans.columnInt64(0))
                        .arg(orphans.columnInt64(1));
    // GLOB must match the whole value, so 4544 is counted, and so is a stored empty string; NULL
    // means no report.
    Statement reports(
        db, QStringLiteral("SELECT count(*), min(id) FROM reception WHERE sinpo IS NOT NULL AND "
                           "NOT (sinpo GLOB '[1-5][1-5][1-5]' OR sinpo GLOB '[1-5][1-5][1-5][1-5][1-5]')"));
    if (reports.step() && reports.columnInt64(0) > 0)
        problems << utf8("приёмов с оценкой, которая не SINPO и не SIO: %1, первый — id = %2")
                        .arg(reports.columnInt64(0))
                        .arg(reports.columnInt64(1));
    return problems;
}

QString receptionText(const Reception& r)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QStringList parts{r.utc.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm")) + utf8(" UTC")};
    if (r.level)
        parts << russian.toString(*r.level, 'f', 0) + utf8(" дБ");
    // Reports are three or five digits long, so the length alone tells the two scales apart.
    if (!r.report.isEmpty())
        parts << (r.report.size() == 5 ? utf8("SINPO ") : utf8("SIO ")) + r.report;
    if (!r.place.isEmpty())
        parts << r.place;
    if (!r.note.isEmpty())
        parts << r.note;
    return parts.join(utf8(", "));
}

} // namespace data
