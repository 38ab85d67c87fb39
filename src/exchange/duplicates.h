#pragma once

// Which incoming records the log holds already. A record is a duplicate when the log holds one equal in
// every field the format carries, compared as the format writes it: our CSV and XLSX compare every
// column; a receiver's list the frequency as the format rounds it, the name an export would make from the
// stored record and the modulation through the modes table (with the service where the format keeps it,
// and CHIRP's transmit frequency and comment); EiBi the frequency, the station, the place (country and site)
// and the description. So an export added back to the log it came from adds nothing, and distinct records are
// all kept. A record equal to one before it in the same file is a duplicate too. A name SDR++'s export
// numbered («a (2)») also matches the log's record that gave the name without the number.

#include "format.h"
#include "keyfilter.h"
#include "record.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace data {
class Connection;
}

namespace exchange {

class Row;

// The record as the format gives it back after writing it: the fields read back as the reader would;
// nothing where the format writes nothing for it (no receive frequency, or one outside its range).
std::optional<Record> asWrittenBy(Format format, const Record& stored);

// The fields `format` carries, in one text that compares equal exactly when they do.
std::string comparedFields(Format format, const Record& record);

// Tells, record by record as the file is read and added, whether one is a duplicate of a record the log
// held before the add or of an earlier line of the file (added meanwhile). Each is asked the log by
// frequency through the list's index; nothing is kept of the records but what the engine holds, and a
// filter of their keys in bits (about one a byte of the file, `inputBytes`): into a log that was empty, a
// record whose key the filter has not seen is asked nothing.
class DuplicateCheck {
public:
    DuplicateCheck(data::Connection& log, Format format, qint64 inputBytes = 0);
    ~DuplicateCheck();
    DuplicateCheck(const DuplicateCheck&) = delete;
    DuplicateCheck& operator=(const DuplicateCheck&) = delete;

    // Whether the log needs asking about the record (`utf8`: its texts in UTF-8): false when it is new for
    // certain. Asked of every record in the file's order, before isDuplicate() of the same record, on any
    // one thread: it uses nothing of the log's.
    bool mayBeDuplicate(const Record& record, const Utf8Texts& utf8);
    // Asks the log, for a record mayBeDuplicate() did not clear.
    bool isDuplicate(const Record& record);
    // After isDuplicate() said yes: the log's record it equals when that record has no times on air (an
    // EiBi line added by a release that kept none), which the add then gives the line's; none otherwise.
    std::optional<qint64> timelessMatch() const { return m_timelessMatch; }

private:
    struct Statements;
    // A row of the log as a record, with what of its slots EiBi compares beyond its description.
    Record storedRecord(const Row& row, qint64 key);
    Format m_format;
    // The largest key before the add (none: the log was empty); larger ones are the file's own records.
    std::optional<qint64> m_lastKey;
    std::unique_ptr<Statements> m_statements;
    std::vector<int> m_comparedColumns; // the texts compared, by column
    KeyFilter m_added;
    std::string m_key; // the record's compared fields, its room kept from one record to the next
    std::optional<qint64> m_timelessMatch;
};

} // namespace exchange
