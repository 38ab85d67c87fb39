/*
 * Keeps name/value pairs for a record key and a format in an optional table, and reads them back.
 * The table is made when the first non-empty set of fields is added; reading and checking treat
 * its absence as nothing kept. The writer and the reader each hold one prepared statement and
 * rebind it from record to record.
 */
#include "peerfields.h"

#include "dberror.h"
#include "sqlite.h"

namespace data {

namespace {

// The primary key allows one value per k, format and name, which the writer's INSERT OR REPLACE
// relies on.
const char* const kTable = "CREATE TABLE IF NOT EXISTS peer_fields (\n"
                           "  k      INTEGER NOT NULL,\n"
                           "  format TEXT NOT NULL,\n"
                           "  name   TEXT NOT NULL,\n"
                           "  value  TEXT NOT NULL,\n"
                           "  PRIMARY KEY (k, format, name)\n"
                           ") STRICT, WITHOUT ROWID";

const char* const kColumns[] = {"k", "format", "name", "value"};

} // namespace

bool hasPeerFieldsTable(sqlite3* db)
{
    Statement table(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                                       "'peer_fields' COLLATE NOCASE"));
    return table.step();
}

void ensurePeerFieldsTable(sqlite3* db)
{
    if (!hasPeerFieldsTable(db))
        exec(db, QString::fromUtf8(kTable));
}

QStringList peerFieldsProblems(sqlite3* db)
{
    if (!hasPeerFieldsTable(db))
        return {};
    Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info('peer_fields')"));
    QStringList present;
    while (info.step())
        present << info.columnText(0);
    QStringList problems;
    for (const char* column : kColumns) {
        // Extra columns pass unreported; a table with only k and format gives two problems, for
        // name and value.
        if (!present.contains(QString::fromLatin1(column), Qt::CaseInsensitive))
            problems << QStringLiteral(
                            "в таблице peer_fields нет столбца %1: поля других программ, сохранённые "
                            "при добавлении, не читаются и не записываются")
                            .arg(QString::fromLatin1(column));
    }
    return problems;
}

PeerFieldsWriter::PeerFieldsWriter(sqlite3* db) : m_db(db) {}

// Defined here because the header only declares Statement, and unique_ptr needs the complete type
// to delete it.
PeerFieldsWriter::~PeerFieldsWriter() = default;

void PeerFieldsWriter::add(qint64 key, const QString& format, const PeerFields& fields)
{
    if (fields.isEmpty())
        return;
    // The table has to exist before the INSERT is prepared, since SQLite resolves table names at
    // that point.
    if (!m_insert) {
        ensurePeerFieldsTable(m_db);
        m_insert = std::make_unique<Statement>(
            m_db,
            QStringLiteral("INSERT OR REPLACE INTO peer_fields (k, format, name, value) VALUES (?1, ?2, "
                           "?3, ?4)"));
    }
    for (const auto& [name, value] : fields) {
        // SQLite refuses new bindings on a stepped statement until it is reset. If a name repeats
        // in `fields`, the last value stays.
        m_insert->reset();
        m_insert->bind(1, key);
        m_insert->bind(2, format);
        m_insert->bind(3, name);
        m_insert->bind(4, value);
        m_insert->step();
    }
}

PeerFieldsReader::PeerFieldsReader(sqlite3* db, const QString& format)
{
    if (!hasPeerFieldsTable(db))
        return;
    {
        Statement any(db, QStringLiteral("SELECT 1 FROM peer_fields WHERE format = ?1 LIMIT 1"));
        any.bind(1, format);
        // Without a row in this format m_select stays null, so any() is false and of() runs no
        // query.
        if (!any.step())
            return;
    }
    m_select = std::make_unique<Statement>(
        db, QStringLiteral("SELECT name, value FROM peer_fields WHERE k = ?1 AND format = ?2 ORDER BY name"));
    // Bound once: of() sets only ?1, and sqlite3_reset leaves bindings in place.
    m_select->bind(2, format);
}

PeerFieldsReader::~PeerFieldsReader() = default;

PeerFields PeerFieldsReader::of(qint64 key)
{
    PeerFields fields;
    if (!m_select)
        return fields;
    m_select->reset();
    m_select->bind(1, key);
    while (m_select->step())
        fields.emplace_back(m_select->columnText(0), m_select->columnText(1));
    return fields;
}

QList<QStringList> keptFieldsOf(sqlite3* db, qint64 key)
{
    QList<QStringList> rows;
    if (!hasPeerFieldsTable(db))
        return rows;
    Statement select(db, QStringLiteral("SELECT format, name, value FROM peer_fields WHERE k = ?1 ORDER BY "
                                        "format, name"));
    select.bind(1, key);
    while (select.step())
        rows << QStringList{select.columnText(0), select.columnText(1), select.columnText(2)};
    return rows;
}

} // namespace data
