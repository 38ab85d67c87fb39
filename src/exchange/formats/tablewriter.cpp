/*
 * Copies rows of an old table into one of ours through SQLite, converting values by column kind
 * and noting what had to change. write() appends one Bound per column to m_bound, with text in
 * m_text, until a batch is full; flush() then sends it as one INSERT, or row by row through
 * insertOne() when the batch is short or breaks a constraint. Rows with a taken key and filters
 * with a taken number are set aside until finish(), which must be called after the last row, or
 * pending rows are lost. The plan and notes are held by reference and must outlive the writer.
 */
#include "tablewriter.h"

#include "dberror.h"
#include "exchangeerror.h"
#include "numbers.h"
#include "utf8.h"

#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace exchange {

using data::utf8;

// The name alone decides: freq_rx gives Real, and a name not listed here gives Text.
Kind kindOf(const QString& column)
{
    if (column == utf8("k") || column == utf8("npp"))
        return Kind::Integer;
    if (column == utf8("freq_rx") || column == utf8("freq_tx"))
        return Kind::Real;
    if (column == utf8("data"))
        return Kind::Date;
    return Kind::Text;
}

QStringList Notes::lines() const
{
    // The stored lines are capped, so 53 notes come out as 50 lines and a last one counting the
    // other 3.
    QStringList l = m_lines;
    if (m_more)
        l << utf8("…и ещё %1 таких замечаний.").arg(m_more);
    return l;
}

TableWriter::TableWriter(sqlite3* db, TablePlan& plan, Notes& notes) : m_db(db), m_plan(plan), m_notes(notes)
{
    m_columns = int(plan.columns.size());
    // Keeps rows times columns within 32766 parameters: 20 columns give 16 rows and 320
    // parameters, 3000 columns give 10 rows. The plan must name at least one column, as their
    // number divides here.
    m_batchRows = std::max(1, std::min(16, 32766 / m_columns));
    m_single = std::make_unique<data::Statement>(db, insertText(1));
    if (m_batchRows > 1)
        m_batch = std::make_unique<data::Statement>(db, insertText(m_batchRows));
}

void TableWriter::write(const std::vector<Value>& row, qint64 rowNumber)
{
    // Kept only so that where() can name the row in notes during conversion; the pointer is not to
    // be used after write() returns.
    m_row = &row;
    m_rowNumber = rowNumber;
    for (int c = 0; c < m_columns; ++c)
        convert(c, row);
    m_rowNumbers.push_back(rowNumber);
    if (int(m_rowNumbers.size()) == m_batchRows)
        flush();
}

void TableWriter::finish()
{
    // Empties the pending buffers, so the swaps below bring in the set-aside rows and leave the
    // other buffers clear.
    flush();
    // Rows whose key was taken get keys after the largest, now that every key of the old file is in.
    m_bound.swap(m_repeated);
    m_text.swap(m_repeatedText);
    m_rowNumbers.swap(m_repeatedNumbers);
    for (size_t r = 0; r < m_rowNumbers.size(); ++r) {
        // Taken before the key is cleared, since label() reads the key from m_bound and the note
        // should name the old one.
        const QString was = label(int(r));
        // A null key makes SQLite choose one. insertOne() can still leave the row out for a
        // repeated unique value, and adds its own note then.
        m_bound[r * size_t(m_columns) + size_t(m_plan.key)] = Bound();
        if (insertOne(int(r)))
            m_notes.add(utf8("таблица %1, %2: такой ключ уже был, запись получила ключ k=%3")
                            .arg(m_plan.name, was)
                            .arg(sqlite3_last_insert_rowid(m_db)));
    }
    m_bound.clear();
    m_text.clear();
    m_rowNumbers.clear();
    // These filters went in with a null npp. Numbering them after all rows keeps them from taking
    // a number that a later row brings: with a largest npp of 7, two of them become 8 and 9.
    for (const qint64 k : m_renumber) {
        data::Statement update(m_db, utf8("UPDATE usl SET npp = (SELECT coalesce(max(npp), 0) + 1 FROM usl) "
                                          "WHERE k = ?1 RETURNING npp, name"));
        update.bind(1, k);
        if (update.step())
            m_notes.add(utf8("фильтр «%1» (k=%2): его номер npp уже был занят, теперь он %3-й по порядку")
                            .arg(update.columnText(1))
                            .arg(k)
                            .arg(update.columnInt64(0)));
    }
    m_renumber.clear();
}

// Two columns and three rows give VALUES (?,?),(?,?),(?,?), so the parameters run row by row, in
// the order of m_bound. Table and column names go into the SQL unquoted.
QString TableWriter::insertText(int rows) const
{
    QStringList markers;
    for (int i = 0; i < m_columns; ++i)
        markers << utf8("?");
    const QString tuple = utf8("(") + markers.join(utf8(",")) + utf8(")");
    QStringList tuples;
    for (int r = 0; r < rows; ++r)
        tuples << tuple;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(m_plan.name, m_plan.columns.join(utf8(", ")), tuples.join(utf8(",")));
}

void TableWriter::flush()
{
    const int rows = int(m_rowNumbers.size());
    if (rows == 0)
        return;
    // The batch statement has a fixed number of rows, so a shorter remainder, say 5 of 16, goes in
    // singly.
    bool oneByOne = rows < m_batchRows;
    if (!oneByOne) {
        sqlite3_stmt* st = m_batch->handle();
        // SQLite counts parameters from 1: with 3 columns, column 1 of row 2 (both from 0) is
        // value 7 and parameter 8.
        for (int v = 0; v < rows * m_columns; ++v)
            bind(st, v + 1, m_bound[size_t(v)]);
        const int rc = sqlite3_step(st);
        // The statement must be reset before it can be bound again, whatever the outcome; rc keeps
        // the result.
        sqlite3_reset(st);
        if (rc == SQLITE_DONE)
            m_plan.written += rows;
        else if ((rc & 0xff) == SQLITE_CONSTRAINT)
            oneByOne = true;
        else
            throw ExchangeError(utf8("Не удалось записать строки таблицы %1: %2")
                                    .arg(m_plan.name, data::DbError::fromEngine(m_db, rc).message()));
    }
    if (oneByOne) {
        // A false result needs no action here: insertOne() has already set the row aside or noted
        // its loss.
        for (int r = 0; r < rows; ++r)
            insertOne(r);
    }
    // Cleared only after the inserts, because the bound text points into m_text.
    m_bound.clear();
    m_text.clear();
    m_rowNumbers.clear();
}

bool TableWriter::insertOne(int r)
{
    sqlite3_stmt* st = m_single->handle();
    const Bound* values = m_bound.data() + size_t(r) * size_t(m_columns);
    for (int c = 0; c < m_columns; ++c)
        bind(st, c + 1, values[c]);
    // The comparisons below need extended result codes switched on for the connection; a bare
    // SQLITE_CONSTRAINT would match neither and end in the exception.
    int rc = sqlite3_step(st);
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY && m_plan.key >= 0) {
        // A repeated key (the old column was not a key): the row waits for the end of the table,
        // so that the key it gets then is not one a later row brings.
        sqlite3_reset(st);
        for (int c = 0; c < m_columns; ++c) {
            Bound b = values[c];
            if (b.type == Bound::Text) {
                // Offsets are relative to their own buffer. Text at offset 40 in m_text, added
                // when m_repeatedText holds 10 bytes, gets offset 10.
                b.offset = m_repeatedText.size();
                m_repeatedText.append(m_text, values[c].offset, values[c].size);
            }
            m_repeated.push_back(b);
        }
        m_repeatedNumbers.push_back(m_rowNumbers[size_t(r)]);
        return false;
    }
    if (rc == SQLITE_CONSTRAINT_UNIQUE && m_plan.unique >= 0) {
        // A reset keeps the bindings, so for a filter only npp has to be replaced by null before
        // the second step.
        sqlite3_reset(st);
        if (m_plan.name == utf8("usl")) {
            // Filters are ordered by npp, which must be unique: a repeated number goes to the end.
            sqlite3_bind_null(st, m_plan.unique + 1);
            // If this fails as well, rc falls through to the general error below.
            rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                m_renumber.push_back(sqlite3_last_insert_rowid(m_db));
        } else {
            m_notes.add(
                utf8("таблица %1, %2: значение %3 «%4» повторяется — строка пропущена")
                    .arg(m_plan.name, label(r), m_plan.columns[m_plan.unique], text(values[m_plan.unique])));
            return false;
        }
    }
    if (rc != SQLITE_DONE) {
        const data::DbError e = data::DbError::fromEngine(m_db, rc);
        sqlite3_reset(st);
        throw ExchangeError(
            utf8("Не удалось записать строку таблицы %1 (%2): %3").arg(m_plan.name, label(r), e.message()));
    }
    sqlite3_reset(st);
    ++m_plan.written;
    return true;
}

void TableWriter::bind(sqlite3_stmt* st, int index, const Bound& b)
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
        // SQLITE_STATIC means SQLite does not copy the text, so m_text must not change between
        // binding and the end of the step.
        sqlite3_bind_text(st, index, m_text.data() + b.offset, int(b.size), SQLITE_STATIC);
        break;
    }
}

QString TableWriter::text(const Bound& b) const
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

QString TableWriter::label(int r) const
{
    if (m_plan.key >= 0) {
        const Bound& k = m_bound[size_t(r) * size_t(m_columns) + size_t(m_plan.key)];
        // A key that is null, as in finish(), leaves the row's place in the old table as its name.
        if (k.type == Bound::Integer)
            return utf8("k=%1").arg(k.i);
    }
    return utf8("строка %1").arg(m_rowNumbers[size_t(r)]);
}

QString TableWriter::where() const
{
    // Looks in the old row, since the key may not have been converted yet when a note is made. A
    // key that is not an integer there gives the row number.
    if (m_plan.key >= 0) {
        const int from = m_plan.from[size_t(m_plan.key)];
        if (from >= 0 && (*m_row)[size_t(from)].tag == IntegerValue)
            return utf8("k=%1").arg((*m_row)[size_t(from)].i);
    }
    return utf8("строка %1").arg(m_rowNumber);
}

void TableWriter::dropped(int column, const Value& v, const char* why)
{
    m_notes.add(utf8("таблица %1, %2: значение «%3» столбца %4 %5 — записано NULL")
                    .arg(m_plan.name, where(), valueText(v), m_plan.columns[column], utf8(why)));
    // The null still fills the column's place; without it the later values of the batch would
    // shift by one.
    null();
}

void TableWriter::text(const char* p, size_t n)
{
    if (n == 0)
        return null(); // empty text and NULL alike are NULL
    // An offset and not a pointer, because appending may move m_text. It must be taken before the
    // append.
    m_bound.push_back({Bound::Text, 0, 0, m_text.size(), n});
    m_text.append(p, n);
}

// Must append exactly one Bound on each path, as flush() finds values by position alone.
void TableWriter::convert(int c, const std::vector<Value>& row)
{
    const int from = m_plan.from[size_t(c)];
    if (from < 0)
        return null();
    const Value& v = row[size_t(from)];
    // These become NULL without a note, as does empty text; dropped() is for values that are
    // present but do not fit.
    if (v.tag == NullValue || v.tag == UnsupportedValue)
        return null();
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
        // Takes whole numbers only: 12.0 becomes 12 and 12.5 is dropped. Below 9e15 a double holds
        // whole numbers exactly, and the cast to qint64 cannot overflow.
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
        // Only a date value or text can give a date; a plain number is dropped with a note.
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
        if (v.tag == DateValue) {
            if (const std::optional<std::string> iso = isoFromJetDate(v.d))
                return text(*iso);
            return dropped(c, v, "не дата");
        }
        // The temporary string lasts until the call returns, and text() copies its bytes into
        // m_text.
        return text(valueText(v).toStdString());
    }
}

} // namespace exchange
