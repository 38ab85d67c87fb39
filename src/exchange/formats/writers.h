#pragma once

// Writers of list files. The records come one at a time, straight from the engine, in the list's
// order, and go to the file as they come; nothing is kept of them but what the format needs of the
// records before (unique names).

#include "format.h"
#include "numbers.h"
#include "record.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>
#include <span>
#include <string_view>

struct sqlite3_stmt;
struct sqlite3_value;

namespace exchange {

// A row of the export statement, whose columns are the log's columns in table order (without the key).
// Valid until the next row.
class Row {
public:
    // `first` is the statement's column that holds freq_rx; `kept`, what the log kept of the record's own
    // fields in the format written (see Record::kept), if anything.
    explicit Row(sqlite3_stmt* stmt, int first = 0, const QList<std::pair<QString, QString>>* kept = nullptr);
    bool isNull(int column) const;
    double number(int column) const;
    std::string_view utf8(int column) const; // empty for NULL
    Record record() const;
    // The record with only the texts of `columns` (the frequencies always).
    Record record(std::span<const int> columns) const;
    // The record's times on air, «0600-0700 Mo-Fr; 1800-1900», when the statement has the column on_air
    // after the log's; empty otherwise.
    std::string_view onAir() const;
    // The record's receptions as one JSON array, when the statement has the column receptions after
    // on_air; empty otherwise and when it has none.
    std::string_view receptions() const;
    // The statement, for the columns after the log's (from end()): a reception's in an ADIF export.
    sqlite3_stmt* statement() const { return m_stmt; }
    int end() const { return m_end; }

private:
    sqlite3_stmt* m_stmt;
    int m_end;
    // Each value is asked for once; the sqlite3_value calls take no lock of their own.
    sqlite3_value* m_values[kColumnCount];
    sqlite3_value* m_onAir = nullptr;
    const QList<std::pair<QString, QString>>* m_kept;
    sqlite3_value* m_receptions = nullptr;
};

// What a writer did, for the summary.
struct WriteReport {
    qint64 records = 0;
    qint64 renamed = 0;          // names in which characters the format cannot carry were replaced
    qint64 withoutFrequency = 0; // left out of a receiver's list, which has no bookmark without one
    qint64 outOfRange = 0;       // left out: received on a frequency the format cannot hold
    qint64 notRadio = 0;         // our tables: written without a frequency no radio has, which no add takes
};

// A frequency a radio can have (the readers take no other): from 0 to 3000 GHz.
inline bool isRadioFrequency(double hertz)
{
    return std::isfinite(hertz) && hertz >= 0 && hertz <= data::kMaxFrequencyHz;
}

class Writer {
public:
    virtual ~Writer() = default;
    virtual void add(const Row& row) = 0;
    // Writes what is kept and closes the file.
    virtual WriteReport finish() = 0;
};

// What the log kept of a format's own that belongs to the whole file: the colours of Gqrx's tags, and
// whether SDR++'s bookmarks came in lists (then they go back in lists, a list a service).
struct KeptForFile {
    QHash<QString, QString> tagColours;
    bool lists = false;
};

// A writer of `format` into a new file at `path` (which the caller has created, empty). Gqrx's tag
// section comes before the bookmarks: `services` are the services (sl) of the bookmarks to come, each
// once, in the order they first come; the other formats need nothing ahead.
std::unique_ptr<Writer> makeWriter(Format format, const QString& path, const QStringList& services = {},
                                   const KeptForFile& kept = {});

std::unique_ptr<Writer> makeCsvWriter(const QString& path);
std::unique_ptr<Writer> makeXlsxWriter(const QString& path);
std::unique_ptr<Writer> makeSdrppWriter(const QString& path, bool lists);
std::unique_ptr<Writer> makeSdrsharpWriter(const QString& path);
std::unique_ptr<Writer> makeGqrxWriter(const QString& path, const QStringList& services,
                                       const QHash<QString, QString>& tagColours);
std::unique_ptr<Writer> makeChirpWriter(const QString& path);
// Writes a reception a row: the log's columns, then receptionColumns().
std::unique_ptr<Writer> makeAdifWriter(const QString& path);
// The reception's columns the ADIF writer reads after the record's, each behind `prefix`.
QString receptionColumns(const QString& prefix);

} // namespace exchange
