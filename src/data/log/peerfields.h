#pragma once

// What another program's file said of a record that the log has no column for (CHIRP's tones and power,
// SDR#'s shift, Gqrx's bandwidth, SDR++'s list), kept in a table of its own beside `log`, keyed by its k:
// one row a field, by the format's name and the field's own name in that format. A file of an earlier
// release has no such table until an add keeps something; the log's own tables are not touched.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

struct sqlite3;

namespace data {

class Statement;

using PeerFields = QList<std::pair<QString, QString>>; // name, value

bool hasPeerFieldsTable(sqlite3* db);
// Creates it when it is not there. Throws DbError.
void ensurePeerFieldsTable(sqlite3* db);
// What is wrong with the table, for the log's check; empty when it is fine or not there.
QStringList peerFieldsProblems(sqlite3* db);

// Keeps the fields of records as they are added (a statement prepared once).
class PeerFieldsWriter {
public:
    explicit PeerFieldsWriter(sqlite3* db);
    ~PeerFieldsWriter();
    void add(qint64 key, const QString& format, const PeerFields& fields);

private:
    sqlite3* m_db;
    std::unique_ptr<Statement> m_insert; // made with the first fields, and the table with it
};

// The kept fields of records in one format, asked for record after record; nothing when the log keeps
// none in that format.
class PeerFieldsReader {
public:
    PeerFieldsReader(sqlite3* db, const QString& format);
    ~PeerFieldsReader();
    bool any() const { return m_select != nullptr; }
    PeerFields of(qint64 key);

private:
    std::unique_ptr<Statement> m_select;
};

// Every field kept of one record, for a window: format, name and value, by format and name.
QList<QStringList> keptFieldsOf(sqlite3* db, qint64 key);

} // namespace data
