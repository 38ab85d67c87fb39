/*
 * Converts a log kept in an old Jet/Access database into a new SQLite file, and runs that
 * conversion as a command. importCommand reads the arguments and calls importJet or
 * importJetInPlace; both check the source, let build() fill a TemporaryLog beside the target and
 * only then rename it into place. In build() the reader's messages must come in order: the
 * catalog, each table with its rows and its end, then done. A TableWriter per table converts and
 * inserts the rows, and Notes gathers what changed on the way for summaryText.
 */
#include "jetimport.h"

#include "connection.h"
#include "dberror.h"
#include "filtercheck.h"
#include "jetreader.h"
#include "logtool.h"
#include "query.h"
#include "schema.h"
#include "sqlite.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace logtool {

namespace {

using namespace jet;

QString u8(const char* s)
{
    return QString::fromUtf8(s);
}

// The path is made absolute first, so a bare file name still reports the folder it was looked up
// in.
QString nativeFolder(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Picks the Russian plural by the last two digits, for n of zero or more: 1 and 21 give «строка»,
// 2 and 34 «строки», 5, 11 and 112 «строк».
QString rowsWord(qint64 n)
{
    const qint64 tens = n % 100, ones = n % 10;
    // 11 to 14 are tested first, because by the last digit alone 11 would read as 1 and 12 as 2.
    if (tens >= 11 && tens <= 14)
        return u8("строк");
    if (ones == 1)
        return u8("строка");
    if (ones >= 2 && ones <= 4)
        return u8("строки");
    return u8("строк");
}

// What every failure message ends with: the user's files are as they were.
QString nothingWritten()
{
    return u8(" Новый журнал не записан, старый файл не изменён.");
}

// ---- The old file's tables and how they map onto ours

struct SourceColumn {
    QString name;
    int type = 0;
};

// A table as the reader's catalog describes it. rows is the count stated there, which is later
// compared with the number of rows read.
struct SourceTable {
    QString name;
    qint64 rows = 0;
    QList<SourceColumn> columns;
};

// What a column of ours holds; convert() chooses its rules by this and not by the old column's
// type.
enum class Kind { Integer, Real, Date, Text };

// Takes a column name of ours, in its exact case. A name not listed is text, so a new number or
// date column has to be added here or its values are stored as text.
Kind kindOf(const QString& column)
{
    if (column == u8("k") || column == u8("npp"))
        return Kind::Integer;
    if (column == u8("freq_rx") || column == u8("freq_tx"))
        return Kind::Real;
    if (column == u8("data"))
        return Kind::Date;
    return Kind::Text;
}

// How one of our tables is filled from one old table. columns, kinds and from run in parallel, one
// entry per column of ours. source points into build()'s list of old tables, so that list must not
// be resized while plans are in use. written and ended change during the import; the rest is
// settled before the first row.
struct TablePlan {
    QString name; // ours
    const SourceTable* source = nullptr;
    QStringList columns;     // ours, in table order
    std::vector<Kind> kinds; // per column of ours
    std::vector<int> from;   // per column of ours: its index in the old row, -1 for none
    int key = -1;            // our column k, when the table has one
    int unique = -1;         // the column with a UNIQUE constraint besides the key
    qint64 written = 0;
    // Set when the table's end message has been handled; build() refuses an import in which a plan
    // still lacks it.
    bool ended = false;
};

// ---- Values

// One value of an old row, pointing into the message it came in.
struct Value {
    // Look at the tag first: build() reuses one row of values, so the members the tag does not
    // name may still hold something from an earlier row.
    ValueTag tag = NullValue;
    int64_t i = 0;
    double d = 0;
    std::string_view text;
};

constexpr double kJetFirstDay = -657434; // 0100-01-01, the first day the old engine knows
constexpr double kJetLastDay = 2958465;  // 9999-12-31

// jetDateToIso() without the detour through QString, for the bulk of the rows.
std::optional<std::string> isoFromJetDate(double v)
{
    // Tested before any cast, as turning a NaN or a huge double into an integer is undefined. The
    // upper bound lets the whole last day through, 2958465.75 for example.
    if (!std::isfinite(v) || v < kJetFirstDay || v >= kJetLastDay + 1)
        return std::nullopt;
    // The whole part is the day, and the fraction without its sign is the time of day, before day
    // 0 as well: -1.25 is day -1 at six in the morning, 1899-12-29 06:00:00, and not the evening
    // before it.
    const double whole = std::trunc(v);
    qint64 seconds = std::llround(std::fabs(v - whole) * 86400.0);
    qint64 days = qint64(whole);
    // Rounding to whole seconds can reach 24:00:00: a fraction of 0.999999 gives 86399.9 seconds,
    // rounds to 86400 and so becomes midnight of the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    // Civil date from a day count (days since 1970-01-01; 1899-12-30 is day -25569), in 400-year eras.
    const qint64 z = days - 25569 + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    // Years are counted from 1 March here, so that a leap day comes last. For day 0, z is 693899
    // and era 4; doe is 109511, yoe 299, doy 304 and mp 9, which gives day 30, month 12 and year
    // 1899.
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the March-based year before, hence the added 1.
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Needed in spite of the range test above: a value just short of kJetLastDay + 1 can round up
    // into year 10000.
    if (year < 1 || year > 9999)
        return std::nullopt;
    char buf[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                    ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    // Writes value over the zeros at position `at`, right-aligned: put(5, 3, 2) makes the month
    // 03. The separators are in buf already.
    auto put = [&buf](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            buf[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    // Midnight is stored as the bare date, the same form isoFromText() gives. buf has no
    // terminating zero, so both returns pass the length.
    if (seconds == 0)
        return std::string(buf, 10);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    return std::string(buf, 19);
}

// Date and time are read apart: a time that a daylight-saving change skips is still a time of day.
std::optional<std::string> isoFromText(const QString& text)
{
    // simplified() trims the text and folds runs of blanks into one space, so extra blanks add no
    // parts. More than a date and a time is not taken for a date.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() > 2 || parts[0].isEmpty())
        return std::nullopt;
    // The ISO form is tried first, then day.month.year: «5.3.1999 7:05» becomes 1999-03-05
    // 07:05:00.
    QDate date = QDate::fromString(parts[0], u8("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(parts[0], u8("d.M.yyyy"));
    // Text without a time counts as midnight, which the result then leaves out.
    QTime time(0, 0);
    if (parts.size() == 2) {
        time = QTime::fromString(parts[1], u8("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(parts[1], u8("H:mm"));
    }
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    const QString iso = time == QTime(0, 0)
                            ? date.toString(u8("yyyy-MM-dd"))
                            : date.toString(u8("yyyy-MM-dd ")) + time.toString(u8("HH:mm:ss"));
    return iso.toStdString();
}

std::optional<double> numberFromText(std::string_view text)
{
    return textToNumber(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// The value as notes show it, and as a text column stores a number. A date comes out as its raw
// day number, because this form also has to serve dates that have no ISO form.
QString valueText(const Value& v)
{
    switch (v.tag) {
    case IntegerValue:
        return QString::number(v.i);
    case RealValue:
        return data::formatReal(v.d);
    case DateValue:
        return data::formatReal(v.d);
    case TextValue:
        return QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
    default:
        return {};
    }
}

// Collects what changed on the way, a bounded number of lines per import.
class Notes {
public:
    // Past kMax lines only the count grows: 53 changes give 50 lines and a last one saying there
    // are 3 more. One Notes serves all tables of an import, so they share the limit.
    void add(const QString& line)
    {
        if (m_lines.size() < kMax)
            m_lines << line;
        else
            ++m_more;
    }
    QStringList lines() const
    {
        QStringList l = m_lines;
        if (m_more)
            l << u8("…и ещё %1 таких замечаний.").arg(m_more);
        return l;
    }

private:
    static constexpr qsizetype kMax = 50;
    QStringList m_lines;
    qint64 m_more = 0;
};

// Writes old rows into one of our tables. Rows go in by batches of one multi-row INSERT: per statement
// SQLite also reads and updates the table's AUTOINCREMENT counter, and that was a good part of the
// cost of a row. A batch that breaks a constraint is undone as a whole and written again row by row,
// where each such row is dealt with on its own.
class TableWriter {
public:
    TableWriter(sqlite3* db, TablePlan& plan, Notes& notes) : m_db(db), m_plan(plan), m_notes(notes)
    {
        m_columns = int(plan.columns.size());
        // A batch is 16 rows unless that needs more than 32766 markers: 10 columns would allow
        // 3276 rows, so 16 is taken. The plan must have at least one column, as the count is the
        // divisor.
        m_batchRows = std::max(1, std::min(16, 32766 / m_columns));
        m_single = std::make_unique<data::Statement>(db, insertText(1));
        if (m_batchRows > 1)
            m_batch = std::make_unique<data::Statement>(db, insertText(m_batchRows));
    }

    // Converts one old row, given in the old table's column order, into m_columns entries of
    // m_bound, and writes the batch once it is full. Text is copied into m_text, so the views in
    // `row` have to stay good only for this call.
    void write(const std::vector<Value>& row, qint64 rowNumber)
    {
        // Kept for where(), which names the row in notes while it is being converted; the pointer
        // is not used after this call.
        m_row = &row;
        m_rowNumber = rowNumber;
        for (int c = 0; c < m_columns; ++c)
            convert(c, row);
        m_rowNumbers.push_back(rowNumber);
        if (int(m_rowNumbers.size()) == m_batchRows)
            flush();
    }

    // The last rows, then filters whose order number was taken get numbers after the largest, in the
    // order they came.
    void finish()
    {
        // This batch may still bring repeated keys, so it has to be written before m_repeated is
        // taken up. It also leaves the pending buffers empty for the swaps below.
        flush();
        // Rows whose key was taken get keys after the largest, now that every key of the old file is in.
        m_bound.swap(m_repeated);
        m_text.swap(m_repeatedText);
        m_rowNumbers.swap(m_repeatedNumbers);
        for (size_t r = 0; r < m_rowNumbers.size(); ++r) {
            // Taken before the key is cleared, since label() names a row by its key.
            const QString was = label(int(r));
            // A NULL key makes SQLite choose a free one. The index is valid because insertOne()
            // sets rows aside only in a table that has a key.
            m_bound[r * size_t(m_columns) + size_t(m_plan.key)] = Bound();
            if (insertOne(int(r)))
                m_notes.add(u8("таблица %1, %2: такой ключ уже был, запись получила ключ k=%3")
                                .arg(m_plan.name, was)
                                .arg(sqlite3_last_insert_rowid(m_db)));
        }
        m_bound.clear();
        m_text.clear();
        m_rowNumbers.clear();
        // Only usl fills this list, and the repeated keys above may have added to it, so it comes
        // last. Each UPDATE sees the one before: with a largest npp of 7, two waiting filters get
        // 8 and 9. max() passes over the NULLs they hold until then.
        for (const qint64 k : m_renumber) {
            data::Statement update(m_db,
                                   u8("UPDATE usl SET npp = (SELECT coalesce(max(npp), 0) + 1 FROM usl) "
                                      "WHERE k = ?1 RETURNING npp, name"));
            update.bind(1, k);
            // One step is enough: SQLite makes the whole change before it hands back the first
            // RETURNING row.
            if (update.step())
                m_notes.add(u8("фильтр «%1» (k=%2): его номер npp уже был занят, теперь он %3-й по порядку")
                                .arg(update.columnText(1))
                                .arg(k)
                                .arg(update.columnInt64(0)));
        }
        m_renumber.clear();
    }

private:
    // A value ready to bind; text lies in m_text until the batch is written.
    struct Bound {
        // A default Bound is a NULL; finish() relies on that to clear a key.
        enum Type { Null, Integer, Real, Text } type = Null;
        qint64 i = 0;
        double d = 0;
        // A place in m_text and not a pointer, because the string may move its storage as it
        // grows.
        size_t offset = 0, size = 0;
    };

    // For two columns and two rows this gives INSERT INTO t (a, b) VALUES (?,?),(?,?). The markers
    // run row by row, in the order of m_bound. Table and column names go in unquoted: they come
    // from our own layout, not from the old file.
    QString insertText(int rows) const
    {
        QStringList markers;
        for (int i = 0; i < m_columns; ++i)
            markers << u8("?");
        const QString tuple = u8("(") + markers.join(u8(",")) + u8(")");
        QStringList tuples;
        for (int r = 0; r < rows; ++r)
            tuples << tuple;
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_plan.name, m_plan.columns.join(u8(", ")), tuples.join(u8(",")));
    }

    // Writes all pending rows and empties the buffers, so that offsets into m_text start from 0
    // again.
    void flush()
    {
        const int rows = int(m_rowNumbers.size());
        if (rows == 0)
            return;
        // m_batch has markers for exactly m_batchRows rows, so a shorter remainder has to go row
        // by row.
        bool oneByOne = rows < m_batchRows;
        if (!oneByOne) {
            sqlite3_stmt* st = m_batch->handle();
            // Entry v belongs to marker v + 1, as SQLite counts markers from 1: with 3 columns the
            // second row starts at entry 3, marker 4.
            for (int v = 0; v < rows * m_columns; ++v)
                bind(st, v + 1, m_bound[size_t(v)]);
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            // An INSERT that fails on a constraint leaves none of its rows behind, so nothing is
            // counted then and insertOne() counts the rows it gets in. The low byte is the primary
            // result code, which is the same for a repeated key and for a repeated unique value.
            if (rc == SQLITE_DONE)
                m_plan.written += rows;
            else if ((rc & 0xff) == SQLITE_CONSTRAINT)
                oneByOne = true;
            else
                throw ToolError(u8("Не удалось записать строки таблицы %1: %2")
                                    .arg(m_plan.name, data::DbError::fromEngine(m_db, rc).message()));
        }
        if (oneByOne) {
            for (int r = 0; r < rows; ++r)
                insertOne(r);
        }
        m_bound.clear();
        m_text.clear();
        m_rowNumbers.clear();
    }

    // Writes pending row r by itself; false when it has to wait or is left out.
    bool insertOne(int r)
    {
        sqlite3_stmt* st = m_single->handle();
        const Bound* values = m_bound.data() + size_t(r) * size_t(m_columns);
        for (int c = 0; c < m_columns; ++c)
            bind(st, c + 1, values[c]);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY && m_plan.key >= 0) {
            // A repeated key (the old column was not a key): the row waits for the end of the table,
            // so that the key it gets then is not one a later row brings.
            sqlite3_reset(st);
            // Text moves to m_repeatedText under a new offset, because flush() clears m_text when
            // this batch is done; other values are copied unchanged.
            for (int c = 0; c < m_columns; ++c) {
                Bound b = values[c];
                if (b.type == Bound::Text) {
                    b.offset = m_repeatedText.size();
                    m_repeatedText.append(m_text, values[c].offset, values[c].size);
                }
                m_repeated.push_back(b);
            }
            m_repeatedNumbers.push_back(m_rowNumbers[size_t(r)]);
            return false;
        }
        if (rc == SQLITE_CONSTRAINT_UNIQUE && m_plan.unique >= 0) {
            // The reset keeps the bindings, so for a filter only npp needs a new value before the
            // second step.
            sqlite3_reset(st);
            if (m_plan.name == u8("usl")) {
                // Filters are ordered by npp, which must be unique: a repeated number goes to the end.
                sqlite3_bind_null(st, m_plan.unique + 1);
                rc = sqlite3_step(st);
                // The filter is in with an empty npp, which UNIQUE allows more than once, and
                // finish() numbers it. If this second step failed, rc leads to the throw below.
                if (rc == SQLITE_DONE)
                    m_renumber.push_back(sqlite3_last_insert_rowid(m_db));
            } else {
                // This is vars, the other table with a unique column: the row already written
                // stays, and the later one is left out.
                m_notes.add(u8("таблица %1, %2: значение %3 «%4» повторяется — строка пропущена")
                                .arg(m_plan.name, label(r), m_plan.columns[m_plan.unique],
                                     text(values[m_plan.unique])));
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            const data::DbError e = data::DbError::fromEngine(m_db, rc);
            sqlite3_reset(st);
            throw ToolError(
                u8("Не удалось записать строку таблицы %1 (%2): %3").arg(m_plan.name, label(r), e.message()));
        }
        sqlite3_reset(st);
        ++m_plan.written;
        return true;
    }

    void bind(sqlite3_stmt* st, int index, const Bound& b)
    {
        switch (b.type) {
        case Bound::Null:
            sqlite3_bind_null(st, index);
            break;
        case Bound::Integer:
            sqlite3_bind_int64(st, index, b.i);
            break;
        case Bound::Real:
            sqlite3_bind_double(st, index, b.d);
            break;
        case Bound::Text:
            // SQLITE_STATIC means that SQLite reads straight from m_text without a copy, so m_text
            // must not change until the statement has been stepped and reset.
            sqlite3_bind_text(st, index, m_text.data() + b.offset, int(b.size), SQLITE_STATIC);
            break;
        }
    }

    QString text(const Bound& b) const
    {
        switch (b.type) {
        case Bound::Integer:
            return QString::number(b.i);
        case Bound::Real:
            return data::formatReal(b.d);
        case Bound::Text:
            return QString::fromUtf8(m_text.data() + b.offset, qsizetype(b.size));
        default:
            return {};
        }
    }

    // A pending row, for notes: its key, or its place in the old table.
    QString label(int r) const
    {
        if (m_plan.key >= 0) {
            const Bound& k = m_bound[size_t(r) * size_t(m_columns) + size_t(m_plan.key)];
            if (k.type == Bound::Integer)
                return u8("k=%1").arg(k.i);
        }
        return u8("строка %1").arg(m_rowNumbers[size_t(r)]);
    }

    // The row being converted, for notes.
    QString where() const
    {
        // The old value is asked and not m_bound, where this row is only partly filled. A key the
        // old table holds as something other than an integer is not used.
        if (m_plan.key >= 0) {
            const int from = m_plan.from[size_t(m_plan.key)];
            if (from >= 0 && (*m_row)[size_t(from)].tag == IntegerValue)
                return u8("k=%1").arg((*m_row)[size_t(from)].i);
        }
        return u8("строка %1").arg(m_rowNumber);
    }

    // Notes why a value of our column `column` is lost and puts a NULL in its place, so that the
    // row keeps its full width.
    void dropped(int column, const Value& v, const char* why)
    {
        m_notes.add(u8("таблица %1, %2: значение «%3» столбца %4 %5 — записано NULL")
                        .arg(m_plan.name, where(), valueText(v), m_plan.columns[column], u8(why)));
        null();
    }

    // Each of these helpers appends exactly one entry, and convert() ends in one of them on every
    // path. That keeps m_bound at m_columns entries per row, the spacing by which insertOne() and
    // label() find a row.
    void null() { m_bound.push_back({}); }
    void integer(qint64 i) { m_bound.push_back({Bound::Integer, i, 0, 0, 0}); }
    void real(double d) { m_bound.push_back({Bound::Real, 0, d, 0, 0}); }
    void text(const char* p, size_t n)
    {
        if (n == 0)
            return null(); // empty text and NULL alike are NULL
        // The offset is the size before the append: with 10 bytes pending, «abc» in Latin letters
        // gets offset 10 and size 3.
        m_bound.push_back({Bound::Text, 0, 0, m_text.size(), n});
        m_text.append(p, n);
    }
    void text(const std::string& s) { text(s.data(), s.size()); }

    // Appends our column `c` of the old row, converted to that column's kind.
    void convert(int c, const std::vector<Value>& row)
    {
        // -1 stands for a column the old table lacks or whose type is not carried over. build()
        // has reported it once for the table, so the rows add no notes.
        const int from = m_plan.from[size_t(c)];
        if (from < 0)
            return null();
        const Value& v = row[size_t(from)];
        if (v.tag == NullValue || v.tag == UnsupportedValue)
            return null();
        // Empty text in a number or date column means no value and becomes NULL without a note.
        // Text made of blanks is not empty in this sense and is reported.
        const bool emptyText = v.tag == TextValue && v.text.empty();
        switch (m_plan.kinds[size_t(c)]) {
        case Kind::Integer: {
            if (v.tag == IntegerValue)
                return integer(v.i);
            if (emptyText)
                return null();
            const std::optional<double> d = v.tag == RealValue   ? std::optional<double>(v.d)
                                            : v.tag == TextValue ? numberFromText(v.text)
                                                                 : std::nullopt;
            // 9e15 lies below 2^53, so whole numbers up to there are exact in a double and the
            // cast cannot overflow. «12,0» is stored as 12, while 12.5 is noted and becomes NULL.
            if (d && std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e15)
                return integer(qint64(*d));
            return dropped(c, v, "не целое число");
        }
        case Kind::Real: {
            if (v.tag == RealValue)
                return real(v.d);
            if (v.tag == IntegerValue)
                return real(double(v.i));
            if (emptyText)
                return null();
            if (const std::optional<double> d = v.tag == TextValue ? numberFromText(v.text) : std::nullopt)
                return real(*d);
            return dropped(c, v, "не число");
        }
        case Kind::Date: {
            if (emptyText)
                return null();
            // Only dates and text are read as dates. A plain number is not taken for a day count;
            // it is noted and becomes NULL.
            const std::optional<std::string> iso =
                v.tag == DateValue   ? isoFromJetDate(v.d)
                : v.tag == TextValue ? isoFromText(QString::fromUtf8(v.text.data(), qsizetype(v.text.size())))
                                     : std::nullopt;
            if (iso)
                return text(*iso);
            return dropped(c, v, "не дата");
        }
        case Kind::Text:
            if (v.tag == TextValue)
                return text(v.text.data(), v.text.size());
            // A date going into a text column is written in ISO form, as a date column would have
            // it, and not as its day number.
            if (v.tag == DateValue) {
                if (const std::optional<std::string> iso = isoFromJetDate(v.d))
                    return text(*iso);
                return dropped(c, v, "не дата");
            }
            // Numbers are what is left here: an integer 42 is stored as the text 42.
            return text(valueText(v).toStdString());
        }
    }

    sqlite3* m_db;
    // The plan and the notes belong to build() and must outlive the writer; written is counted
    // directly in the plan.
    TablePlan& m_plan;
    Notes& m_notes;
    int m_columns = 0;
    int m_batchRows = 1;
    std::unique_ptr<data::Statement> m_single;
    std::unique_ptr<data::Statement> m_batch;
    std::vector<Bound> m_bound;       // m_columns values per pending row
    std::string m_text;               // the text of the pending rows
    std::vector<qint64> m_rowNumbers; // per pending row, its place in the old table
    std::vector<Bound> m_repeated;    // rows whose key was taken, and their text and places, as above
    std::string m_repeatedText;
    std::vector<qint64> m_repeatedNumbers;
    std::vector<qint64> m_renumber; // filters whose npp was taken, by k
    const std::vector<Value>* m_row = nullptr;
    qint64 m_rowNumber = 0;
};

// ---- Files

// The new log under a hidden temporary name beside the target; removed unless kept.
class TemporaryLog {
public:
    explicit TemporaryLog(const QString& target)
    {
        const QFileInfo info(target);
        // The target's own folder keeps both names on one file system, without which rename()
        // fails.
        const QString folder = info.absolutePath();
        for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
            // arg() works on the last piece alone, so a % in the user's file name stays as it is.
            // For log.mdb the result looks like .log.mdb.0123456789abcdef.import.
            const QString candidate =
                folder + u8("/.") + info.fileName() +
                QStringLiteral(".%1.import")
                    .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            // O_EXCL makes creation fail with EEXIST when the name is taken, and then another
            // random number is tried, 16 times at most. Mode 0666 is narrowed by the user's umask,
            // as for an ordinary new file, and the renamed log keeps it.
            const int fd = ::open(QFile::encodeName(candidate).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                m_path = candidate;
            } else if (errno != EEXIST) {
                throw ToolError(
                    u8("Не удалось создать файл в папке %1: %2. Проверьте права на папку.")
                        .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(strerror(errno))));
            }
        }
        if (m_path.isEmpty())
            throw ToolError(u8("Не удалось подобрать временное имя файла в папке %1.")
                                .arg(QDir::toNativeSeparators(folder)));
    }
    // Runs on return and while an exception unwinds, and so clears up after a failed or cancelled
    // import. SQLite names a rollback journal after its database with -journal added.
    ~TemporaryLog()
    {
        if (m_kept)
            return;
        QFile::remove(m_path);
        QFile::remove(m_path + u8("-journal"));
    }
    TemporaryLog(const TemporaryLog&) = delete;
    TemporaryLog& operator=(const TemporaryLog&) = delete;

    const QString& path() const { return m_path; }
    // To be called after the rename, when m_path no longer names the new log.
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};

// Forces a file or a folder to disk; a path that cannot be opened is passed over. A folder is
// synced too because a rename changes the folder and not the file's data.
void syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames without ever replacing an existing file; false with errno set when that is impossible.
bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors are a real answer and go back with errno as it is; importJet() uses it to tell
    // EEXIST from the rest.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link fails on an existing name just the same.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    ::unlink(a.constData());
    return true;
}

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

enum class SourceKind { Jet3, Jet4, Ace, Sqlite, Empty, Other };

// Tells the format by the first 32 bytes, whatever the file is called, and stores the file's size
// in *size.
SourceKind sniff(const QString& path, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(u8("Нет доступа к файлу %1 в папке %2: %3. Проверьте права на файл.")
                            .arg(fileName(path), nativeFolder(path), file.errorString()));
    *size = file.size();
    const QByteArray head = file.read(32);
    if (head.isEmpty())
        return SourceKind::Empty;
    // QByteArrayLiteral keeps the zero written at the end, so all 16 bytes of SQLite's header
    // string are compared.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return SourceKind::Sqlite;
    // The engine's name stands at bytes 4 to 18. For Jet, a zero at byte 0x14 then means version
    // 3, and another value is taken as version 4.
    const QByteArray sig = head.mid(4, 15);
    if (sig == QByteArrayLiteral("Standard Jet DB") && head.size() > 0x14)
        return head[0x14] == 0 ? SourceKind::Jet3 : SourceKind::Jet4;
    if (sig == QByteArrayLiteral("Standard ACE DB"))
        return SourceKind::Ace;
    return SourceKind::Other;
}

// Checks the source and returns its size; throws for anything that is not an old-engine file.
qint64 checkSource(const QString& source)
{
    const QFileInfo info(source);
    if (!info.exists())
        throw ToolError(u8("Файл %1 не найден в папке %2.").arg(info.fileName(), nativeFolder(source)) +
                        nothingWritten());
    if (!info.isFile())
        throw ToolError(u8("%1 в папке %2 — не файл.").arg(info.fileName(), nativeFolder(source)));
    qint64 size = 0;
    switch (sniff(source, &size)) {
    // The three old formats go on alike from here; the name the summary shows comes later, from
    // the reader's catalog.
    case SourceKind::Jet3:
    case SourceKind::Jet4:
    case SourceKind::Ace:
        break;
    case SourceKind::Sqlite:
        throw ToolError(
            u8("Файл %1 в папке %2 уже в новом формате: переносить его не нужно, программа открывает "
               "его сама.")
                .arg(info.fileName(), nativeFolder(source)));
    case SourceKind::Empty:
        throw ToolError(u8("Файл %1 в папке %2 пуст: это не журнал старой версии программы.")
                            .arg(info.fileName(), nativeFolder(source)) +
                        nothingWritten());
    case SourceKind::Other:
        throw ToolError(u8("Файл %1 в папке %2 не является базой данных старой версии программы (Microsoft "
                           "Access/Jet): в его начале нет подписи этого формата.")
                            .arg(info.fileName(), nativeFolder(source)) +
                        nothingWritten());
    }
    return size;
}

// Compares device and inode, so a link or another spelling of the path counts as the same file. A
// target that does not exist yet gives false.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- The import itself, into a file nobody else sees yet

QString damagedMessage(const QString& source, const QString& detail, const QStringList& library)
{
    QString text =
        u8("Файл %1 в папке %2 повреждён: %3.").arg(fileName(source), nativeFolder(source), detail) +
        nothingWritten() +
        u8(" Откройте файл в Microsoft Access и выполните «Сжать и восстановить базу данных» или "
           "возьмите резервную копию.");
    // Only the first eight lines are quoted, to keep the message readable when the library
    // complains at length.
    if (!library.isEmpty())
        text += u8("\nСообщения библиотеки чтения:\n  ") + library.mid(0, 8).join(u8("\n  "));
    return text;
}

// Fills the empty file `temp` with the whole log and reports what was done; source, target and
// backup in the summary are left to the caller. On an exception `temp` is unfinished, and the
// caller's TemporaryLog discards it.
ImportSummary build(const QString& source, qint64 sourceSize, const QString& temp,
                    const ImportOptions& options, const ImportProgress& progress)
{
    ImportSummary summary;
    const QList<data::TableLayout>& layout = data::requiredTables();

    ReaderJob job;
    job.path = QFile::encodeName(QFileInfo(source).absoluteFilePath());
    job.fileSize = sourceSize;
    for (const data::TableLayout& t : layout)
        job.wanted.emplace_back(t.name);
    job.hook = options.readerHook;

    Reader reader(job, options);
    // Turns a reader's failure into the message for the user. It is called from the catch below,
    // so the library messages it adds are those gathered up to the failure.
    auto failure = [&](const ReaderFailure& f) -> ToolError {
        switch (f.kind) {
        case ReaderFailure::Cancelled:
            return ToolError(u8("Перенос прерван.") + nothingWritten());
        case ReaderFailure::Stalled:
            return ToolError(
                u8("Чтение файла %1 в папке %2 остановилось: за %3 с из него не прочитано ничего — "
                   "вероятно, файл повреждён.")
                    .arg(fileName(source), nativeFolder(source))
                    .arg(options.stallTimeoutMs / 1000.0, 0, 'g', 3) +
                nothingWritten());
        case ReaderFailure::Damaged:
        case ReaderFailure::Died:
            break;
        }
        return ToolError(damagedMessage(source, f.detail, reader.libraryMessages()));
    };

    try {
        // The old file's tables.
        const Reader::Message catalog = reader.next();
        if (catalog.type != CatalogMessage)
            throw ReaderFailure{ReaderFailure::Died, u8("нарушен обмен с процессом чтения")};
        // The catalog is read strictly in sequence: the format, the number of tables, then for
        // each table its name, row count and column count, and for each column a name and a type
        // byte. A change of this order has to be made on the writing side too.
        Payload in(catalog);
        summary.format = formatName(in.u32());
        std::vector<SourceTable> sources(in.u32());
        for (SourceTable& t : sources) {
            const std::string_view name = in.str();
            t.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            t.rows = in.u32();
            t.columns.resize(in.u32());
            for (SourceColumn& c : t.columns) {
                const std::string_view cname = in.str();
                c.name = QString::fromUtf8(cname.data(), qsizetype(cname.size()));
                c.type = in.byte();
            }
        }

        // Ours, matched by name without regard to case as the old engine matched names.
        std::vector<TablePlan> plans;
        QStringList missing;
        qint64 total = 0;
        for (const data::TableLayout& t : layout) {
            TablePlan plan;
            plan.name = u8(t.name);
            plan.columns = t.columns;
            for (const SourceTable& s : sources) {
                if (s.name.compare(plan.name, Qt::CaseInsensitive) == 0)
                    plan.source = &s;
            }
            // A table the old file lacks gets no plan, so the code below may follow plan.source
            // without asking.
            if (!plan.source) {
                missing << plan.name;
                continue;
            }
            for (qsizetype c = 0; c < plan.columns.size(); ++c) {
                const QString& column = plan.columns[c];
                plan.kinds.push_back(kindOf(column));
                int from = -1;
                for (qsizetype i = 0; i < plan.source->columns.size(); ++i) {
                    if (plan.source->columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                        from = int(i);
                }
                // A column of an unsupported type is listed as skipped and from then on treated as
                // missing; the else keeps it from getting a second message.
                if (from >= 0 && !isSupportedType(plan.source->columns[from].type)) {
                    summary.skipped
                        << u8("столбец %1.%2 (%3): такие значения не переносятся, в новом журнале "
                              "столбец пуст")
                               .arg(plan.source->name, plan.source->columns[from].name,
                                    typeName(plan.source->columns[from].type));
                    from = -1;
                } else if (from < 0) {
                    summary.notes << u8("в таблице %1 старого файла нет столбца %2 — в новом журнале он пуст")
                                         .arg(plan.source->name, column);
                }
                // Pushed for a missing column as well, to keep `from` in step with columns and
                // kinds.
                plan.from.push_back(from);
                if (column == u8("k"))
                    plan.key = int(c);
                // insertOne() needs this column to settle a repeated value: a filter gets a new
                // npp, while a row with a repeated var_name is left out.
                if ((plan.name == u8("usl") && column == u8("npp")) ||
                    (plan.name == u8("vars") && column == u8("var_name")))
                    plan.unique = int(c);
            }
            // The other direction: old columns that have no place in our table are named in the
            // summary, so that the user learns of them.
            for (const SourceColumn& c : plan.source->columns) {
                if (!plan.columns.contains(c.name, Qt::CaseInsensitive))
                    summary.skipped << u8("столбец %1.%2 (%3): в новом журнале такого столбца нет")
                                           .arg(plan.source->name, c.name, typeName(c.type));
            }
            // The total for the progress reports comes from the catalog, before a single row has
            // been read.
            total += plan.source->rows;
            plans.push_back(std::move(plan));
        }
        // Only the table log is indispensable; others may be missing and are then noted as empty.
        // plans holds just the tables found in the old file, so looking there is enough.
        const bool haveLog =
            std::any_of(plans.begin(), plans.end(), [](const TablePlan& p) { return p.name == u8("log"); });
        if (!haveLog) {
            QStringList present;
            for (const SourceTable& s : sources)
                present << s.name;
            throw ToolError(u8("В файле %1 в папке %2 нет таблиц журнала (%3): это база данных Access, но не "
                               "журнал наблюдений. "
                               "%4")
                                .arg(fileName(source), nativeFolder(source), missing.join(u8(", ")),
                                     present.isEmpty()
                                         ? u8("Таблиц в нём нет.")
                                         : u8("Таблицы в нём: %1.").arg(present.join(u8(", ")))) +
                            nothingWritten());
        }
        for (const QString& name : missing)
            summary.notes << u8("в старом файле нет таблицы %1 — в новом журнале она пуста").arg(name);
        // Old tables that no plan uses are listed with their row counts. Comparing addresses works
        // because each plan.source points into this same list.
        for (const SourceTable& s : sources) {
            const bool used =
                std::any_of(plans.begin(), plans.end(), [&](const TablePlan& p) { return p.source == &s; });
            if (!used)
                summary.skipped << u8("таблица %1 (%2 %3): журнал её не использует")
                                       .arg(s.name)
                                       .arg(s.rows)
                                       .arg(rowsWord(s.rows));
        }

        // The new file.
        sqlite3* raw = nullptr;
        // Without SQLITE_OPEN_CREATE the file must exist already. TemporaryLog has created it, and
        // SQLite takes an empty file for a new database.
        const int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // sqlite3_open_v2 can hand back a handle together with an error, and that one needs
        // closing too, so db takes it before rc is looked at.
        data::DbHandle db(raw);
        if (rc != SQLITE_OK)
            throw data::DbError::fromEngine(raw, rc);
        // insertOne() tells a repeated key from a repeated unique value by the extended code. With
        // plain codes both would be SQLITE_CONSTRAINT, and the first repeat would end the import.
        sqlite3_extended_result_codes(db.get(), 1);
        // Nobody sees the file until it is renamed, and a failed import throws it away whole: nothing
        // needs syncing on the way, and the journal (only ever used to undo a batch that breaks a
        // constraint) may stay in memory.
        data::exec(db.get(),
                   u8("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536"));
        // One transaction spans the schema, the rows of all tables and the indexes; committing
        // each statement by itself would be far slower.
        data::exec(db.get(), u8("BEGIN"));
        data::createSchema(db.get(), false);

        Notes notes;
        std::unique_ptr<TableWriter> writer;
        // Points into plans, which is complete by now and no longer grows. It is null between
        // tables, and a row or a table end that arrives then counts as a broken exchange.
        TablePlan* current = nullptr;
        std::vector<Value> row;
        qint64 done = 0;
        if (progress)
            progress(0, total);
        // Each message is used up before the next one is fetched, so the text views in row are
        // still good when write() copies them.
        for (bool finished = false; !finished;) {
            const Reader::Message m = reader.next();
            Payload p(m);
            switch (m.type) {
            case TableMessage: {
                // Asked once per table at this place. Leaving through ReaderFailure means
                // failure() words the cancellation for the user.
                if (options.cancelled && options.cancelled())
                    throw ReaderFailure{ReaderFailure::Cancelled, {}};
                const std::string_view name = p.str();
                const QString table = QString::fromUtf8(name.data(), qsizetype(name.size()));
                current = nullptr;
                for (TablePlan& plan : plans) {
                    // An exact comparison here, unlike the match with our own names, since both
                    // names come from the reader.
                    if (plan.source->name == table)
                        current = &plan;
                }
                if (!current)
                    throw ReaderFailure{ReaderFailure::Died, u8("нарушен обмен с процессом чтения")};
                writer = std::make_unique<TableWriter>(db.get(), *current, notes);
                // One slot per old column in the old order, which is what plan.from indexes; a row
                // message brings a tagged value for each.
                row.assign(size_t(current->source->columns.size()), Value());
                break;
            }
            case RowMessage:
                if (!current)
                    throw ReaderFailure{ReaderFailure::Died, u8("нарушен обмен с процессом чтения")};
                for (Value& v : row) {
                    // The tag decides what follows it, so values that no column of ours takes must
                    // be read as well, or the next tag would be read from the wrong place. Tags
                    // without a value end in default.
                    v.tag = ValueTag(p.byte());
                    switch (v.tag) {
                    case IntegerValue:
                        v.i = p.i64();
                        break;
                    case RealValue:
                    case DateValue:
                        v.d = p.f64();
                        break;
                    case TextValue:
                        v.text = p.str();
                        break;
                    default:
                        break;
                    }
                }
                writer->write(row, current->written + 1);
                // Reports once in 1024 rows; rows are counted only when there is somebody to
                // report to.
                if (progress && (++done & 1023) == 0)
                    progress(done, total);
                break;
            case TableEndMessage: {
                if (!current)
                    throw ReaderFailure{ReaderFailure::Died, u8("нарушен обмен с процессом чтения")};
                const qint64 read = p.u32();
                // Fewer rows than the table's own description states means lost records and fails
                // the import; more are accepted.
                if (read < current->source->rows)
                    throw ReaderFailure{ReaderFailure::Damaged,
                                        u8("в таблице %1 прочитано строк: %2 из %3, записанных в её описании")
                                            .arg(current->source->name)
                                            .arg(read)
                                            .arg(current->source->rows)};
                // The writer does not write pending rows when it is destroyed, so without this
                // call the last short batch and the rows set aside for a repeated key would be
                // lost.
                writer->finish();
                current->ended = true;
                current = nullptr;
                writer.reset();
                break;
            }
            case DoneMessage:
                finished = true;
                break;
            default:
                throw ReaderFailure{ReaderFailure::Died, u8("нарушен обмен с процессом чтения")};
            }
        }
        reader.finish();
        // The library reads what it can of a broken chain of text pages and only warns.
        for (const QString& line : reader.libraryMessages()) {
            if (line.contains(u8("incorrect memo length"), Qt::CaseInsensitive))
                throw ReaderFailure{ReaderFailure::Damaged,
                                    u8("длинный текст одной из записей прочитан не полностью")};
        }
        // Catches a stream that came to its done message without a complete table: one that was
        // never sent, or one whose end did not arrive.
        for (const TablePlan& plan : plans) {
            if (!plan.ended)
                throw ReaderFailure{ReaderFailure::Damaged,
                                    u8("таблица %1 не прочитана").arg(plan.source->name)};
        }
        // The reports above stop at a multiple of 1024, so with 2500 rows the last one was at
        // 2048. This one takes the count to the end.
        if (progress)
            progress(total, total);

        // Made after the rows, as building an index once costs less than updating it on each
        // insert.
        data::createIndexes(db.get());
        data::exec(db.get(), u8("COMMIT"));
        // Problems found in the finished database do not fail the import; they are passed on as
        // notes.
        for (const QString& problem : data::checkDatabase(db.get(), false))
            summary.notes << problem;
        summary.notes += notes.lines();
        for (const QString& line : reader.libraryMessages())
            summary.notes << u8("библиотека чтения сообщила: %1").arg(line);
        for (const data::TableLayout& t : layout) {
            const QString name = u8(t.name);
            // A table of ours without a plan is still listed, with 0 rows, so the summary shows
            // the full layout in its own order.
            const auto plan =
                std::find_if(plans.begin(), plans.end(), [&](const TablePlan& p) { return p.name == name; });
            const qint64 rows = plan == plans.end() ? 0 : plan->written;
            summary.tables << ImportedTable{name, rows};
            summary.rows += rows;
        }
    } catch (const ReaderFailure& f) {
        throw failure(f);
    }

    // Conditions the engine will not run, so the user knows which filters to rewrite.
    try {
        // The handle used for writing lived in the try block above and is gone by now, so the
        // finished file is opened afresh. The rows are committed at this point, and a failure to
        // check the filters only adds a note.
        data::Connection connection;
        connection.setConnectionString(connectionStringFor(temp));
        connection.open();
        for (const FilterProblem& p : checkFilters(connection, FilterCheck::Compile))
            summary.notes << describeFilterProblem(p);
    } catch (const ToolError& e) {
        summary.notes << u8("условия фильтров не проверены: ") + e.message();
    } catch (const data::DbError& e) {
        summary.notes << u8("условия фильтров не проверены: ") + e.message();
    }
    // Nothing was synced while writing, so the data is forced out here, before the caller's
    // rename. Otherwise a power cut could leave the final name on an incomplete file.
    syncPath(temp, O_RDONLY);
    return summary;
}

} // namespace

// A null string stands for a value that is not finite or lies outside the years that can be
// written.
QString jetDateToIso(double days)
{
    const std::optional<std::string> iso = isoFromJetDate(days);
    return iso ? QString::fromLatin1(iso->data(), qsizetype(iso->size())) : QString();
}

// A null string stands for text that is not a date in one of the known forms.
QString textDateToIso(const QString& text)
{
    const std::optional<std::string> iso = isoFromText(text);
    return iso ? QString::fromLatin1(iso->data(), qsizetype(iso->size())) : QString();
}

// Takes a comma or a point as the decimal mark, whatever the user's locale: «145,5» gives 145.5,
// and «1,000» gives 1, not a thousand. Empty text gives no number.
std::optional<double> textToNumber(const QString& text)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Writes the new log to a separate file. The paths are checked before the long read begins; a
// target that appears during it is caught by the rename at the end.
ImportSummary importJet(const QString& source, const QString& target, const ImportOptions& options,
                        const ImportProgress& progress)
{
    const qint64 size = checkSource(source);
    const QFileInfo to(target);
    if (target.isEmpty())
        throw ToolError(u8("Не указан файл, в который записать журнал."));
    if (to.isDir())
        throw ToolError(u8("%1 в папке %2 — это папка; укажите имя файла для нового журнала.")
                            .arg(to.fileName(), nativeFolder(target)));
    if (!QFileInfo(to.absolutePath()).isDir())
        throw ToolError(u8("Папка %1 не существует: записать в ней журнал %2 нельзя.")
                            .arg(QDir::toNativeSeparators(to.absolutePath()), to.fileName()));
    // Otherwise --replace would put the new log over the only copy of the old one.
    if (sameFile(source, target))
        throw ToolError(u8("Старый и новый файл — один и тот же файл %1. Чтобы перевести его на месте с "
                           "сохранением копии, выполните: logdb import %1 --replace")
                            .arg(fileName(source)));
    // exists() follows links, so a link that leads nowhere is asked for separately; it occupies
    // the name just the same.
    const bool exists = to.exists() || to.isSymLink();
    if (exists && !options.replaceTarget)
        throw ToolError(u8("Файл %1 уже существует в папке %2 и не тронут. Чтобы заменить его, добавьте "
                           "--replace: logdb import %3 %4 --replace")
                            .arg(to.fileName(), nativeFolder(target), source, target));

    TemporaryLog temp(target);
    ImportSummary summary = build(source, size, temp.path(), options, progress);
    summary.source = source;
    summary.target = target;
    const QByteArray from = QFile::encodeName(temp.path()), dest = QFile::encodeName(target);
    // With --replace, rename() swaps the new file in as one step, so the name refers to either the
    // old file or the new one throughout.
    const bool renamed = options.replaceTarget ? ::rename(from.constData(), dest.constData()) == 0
                                               : renameNoReplace(temp.path(), target);
    if (!renamed) {
        if (errno == EEXIST)
            throw ToolError(
                u8("Файл %1 появился в папке %2, пока переносился журнал; он не тронут, а новый журнал "
                   "не записан.")
                    .arg(to.fileName(), nativeFolder(target)));
        throw ToolError(u8("Не удалось записать файл %1 в папке %2: %3.")
                            .arg(to.fileName(), nativeFolder(target), errnoText()));
    }
    temp.keep();
    // build() has synced the data; syncing the folder makes the new name last through a power cut
    // as well.
    syncPath(to.absolutePath(), O_RDONLY | O_DIRECTORY);
    return summary;
}

// Two renames make the switch: the source moves to its .bak name, then the new log takes the
// source's name. options.replaceTarget is not consulted here.
ImportSummary importJetInPlace(const QString& source, const ImportOptions& options,
                               const ImportProgress& progress)
{
    const qint64 size = checkSource(source);
    const QString backup = source + u8(".bak");
    // Asked before the long read, so that a taken backup name is reported at once. A link that
    // leads nowhere counts as taken, and renameNoReplace() guards the name again at the end.
    auto backupExists = [&] { return QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); };
    if (backupExists())
        throw ToolError(
            u8("Файл %1 уже есть в папке %2, а старый журнал сохраняется под этим именем. Переименуйте "
               "или удалите его и повторите команду.")
                .arg(fileName(backup), nativeFolder(source)) +
            nothingWritten());

    TemporaryLog temp(source);
    ImportSummary summary = build(source, size, temp.path(), options, progress);
    summary.source = source;
    summary.target = source;
    summary.backup = backup;
    // The old file has to move first, because the second rename refuses a name that is still in
    // use.
    if (!renameNoReplace(source, backup))
        throw ToolError(
            u8("Не удалось переименовать %1 в %2: %3.").arg(fileName(source), fileName(backup), errnoText()) +
            nothingWritten());
    if (!renameNoReplace(temp.path(), source)) {
        // Put into words before the old file is moved back, since that call may change errno.
        const QString why = errnoText();
        ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(source).constData());
        throw ToolError(u8("Не удалось записать новый журнал под именем %1: %2.").arg(fileName(source), why) +
                        nothingWritten());
    }
    temp.keep();
    syncPath(QFileInfo(source).absolutePath(), O_RDONLY | O_DIRECTORY);
    return summary;
}

QString summaryText(const ImportSummary& summary)
{
    QString text;
    // Only a conversion in place sets backup, so this field decides which first sentence the user
    // reads.
    if (summary.backup.isEmpty())
        text += u8("Журнал перенесён из %1 (%2) в %3.\n").arg(summary.source, summary.format, summary.target);
    else
        text += u8("Журнал %1 (%2) переведён в новый формат; старый файл сохранён как %3.\n")
                    .arg(summary.source, summary.format, summary.backup);
    // Names are padded to the longest one and counts to the widest: with 7 and 1200 rows digits is
    // 4, and the 7 is set to the right in four places.
    int width = 0, digits = 1;
    for (const ImportedTable& t : summary.tables) {
        width = std::max(width, int(t.name.size()));
        digits = std::max(digits, int(QString::number(t.rows).size()));
    }
    for (const ImportedTable& t : summary.tables)
        text +=
            u8("  %1  %2 %3\n").arg(t.name.leftJustified(width)).arg(t.rows, digits).arg(rowsWord(t.rows));
    text += u8("Всего: %1 %2.\n").arg(summary.rows).arg(rowsWord(summary.rows));
    if (!summary.skipped.isEmpty()) {
        text += u8("Пропущено:\n");
        for (const QString& s : summary.skipped)
            text += u8("  - ") + s + u8("\n");
    }
    if (!summary.notes.isEmpty()) {
        text += u8("Замечания:\n");
        for (const QString& s : summary.notes)
            text += u8("  - ") + s + u8("\n");
    }
    return text;
}

namespace {

// Set by the signal handler, read through options.cancelled and cleared at the start of each run.
std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    g_interrupted = true;
}

// Ctrl+C and kill stop the import cleanly instead of leaving the temporary file behind.
class InterruptGuard {
public:
    InterruptGuard()
    {
        // The zeroed flags leave SA_RESTART out, so a blocking call that the signal interrupts can
        // return with EINTR instead of carrying on.
        struct sigaction sa = {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_int);
        ::sigaction(SIGTERM, &sa, &m_term);
    }
    ~InterruptGuard()
    {
        ::sigaction(SIGINT, &m_int, nullptr);
        ::sigaction(SIGTERM, &m_term, nullptr);
    }
    // A copy would put the old handlers back on its destruction, while the import might still be
    // running.
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    // The actions in force before the import, which the destructor restores.
    struct sigaction m_int = {}, m_term = {};
};

// Flushed at once, since a progress line has no newline at its end.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

QString importUsage(const QString& source)
{
    // Before a file is known a placeholder takes its place in the examples. The one arg() below
    // fills each %1 of the text.
    const QString old = source.isEmpty() ? u8("СТАРЫЙ.mdb") : source;
    return u8("Использование:\n"
              "  logdb import %1 НОВЫЙ_ФАЙЛ [--replace]\n"
              "      записать журнал в новый файл; существующий файл заменяется только с --replace\n"
              "  logdb import %1 --replace\n"
              "      перевести файл на месте: старый сохраняется как %1.bak, новый журнал получает его имя\n"
              "Старый файл в обоих случаях не меняется.\n")
        .arg(old);
}

// Returns 2, so that wrong usage can be told from success, which is 0. Failures of the import
// itself leave importCommand() as exceptions.
int usageError(const QString& message, const QString& source)
{
    print(stderr, u8("logdb: ") + message + u8("\n\n") + importUsage(source));
    return 2;
}

} // namespace

int importCommand(const QStringList& args)
{
    QStringList positional;
    bool replace = false;
    bool optionsEnded = false;
    // After -- each argument is a path, so a file called -old.mdb can still be named; a lone - is
    // taken as a path too.
    for (const QString& a : args) {
        if (!optionsEnded && a == u8("--"))
            optionsEnded = true;
        else if (!optionsEnded && a == u8("--replace"))
            replace = true;
        else if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return usageError(u8("неизвестный параметр «%1».").arg(a), positional.value(0));
        else
            positional << a;
    }
    if (positional.isEmpty() || positional[0].isEmpty())
        return usageError(u8("не указан старый файл журнала."), {});
    if (positional.size() > 2)
        return usageError(u8("лишний аргумент «%1».").arg(positional[2]), positional[0]);
    // A single path means conversion in place, which has to be asked for with --replace. With two
    // paths the option only allows an existing target to be replaced.
    if (positional.size() == 1 && !replace)
        return usageError(
            u8("укажите, куда записать журнал: новый файл или --replace, чтобы перевести %1 на месте.")
                .arg(positional[0]),
            positional[0]);

    InterruptGuard guard;
    g_interrupted = false;
    ImportOptions options;
    options.replaceTarget = replace;
    options.cancelled = [] { return g_interrupted.load(); };

    // The progress line only on a terminal, and only once the import takes long enough to need one.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer clock;
    clock.start();
    qint64 lastShown = -1;
    bool shown = false;
    auto progress = [&](qint64 done, qint64 total) {
        const qint64 now = clock.elapsed();
        // Nothing is printed in the first 300 ms, and after that at most one line per 100 ms,
        // except when done reaches total, so the last figure is not held back.
        if (!terminal || now < 300 || (now - lastShown < 100 && done < total))
            return;
        lastShown = now;
        shown = true;
        // Without rows total is 0, and the division is avoided by showing 100.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        print(stderr, u8("\rПеренесено %1 из %2 строк (%3%)").arg(done).arg(total).arg(percent));
    };
    ImportSummary summary;
    try {
        summary = positional.size() == 2 ? importJet(positional[0], positional[1], options, progress)
                                         : importJetInPlace(positional[0], options, progress);
    } catch (...) {
        // Closes the open progress line before the exception goes on, so that the caller's message
        // starts on a fresh line.
        if (shown)
            print(stderr, u8("\n"));
        throw;
    }
    if (shown)
        print(stderr, u8("\n"));
    print(stdout, summaryText(summary));
    return 0;
}

} // namespace logtool
