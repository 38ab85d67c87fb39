#pragma once

// Which incoming records the log holds already. A record is a duplicate when the log holds one equal in
// every field the format carries, compared as the format writes it: our CSV and XLSX compare every
// column; a receiver's list the frequency as the format rounds it, the name an export would make from the
// stored record and the modulation through the modes table (with the service where the format keeps it,
// and CHIRP's transmit frequency and comment); EiBi the frequency, the station and the description. So an
// export added back to the log it came from adds nothing, and distinct records are all kept. A record
// equal to one before it in the same file is a duplicate too. A name SDR++'s export numbered («a (2)»)
// also matches the log's record that gave the name without the number.

#include "format.h"
#include "record.h"

#include <memory>
#include <optional>
#include <string>

namespace data {
class Connection;
}

namespace exchange {

// The record as the format gives it back after writing it: the fields read back as the reader would;
// nothing where the format writes nothing for it (no receive frequency, or one outside its range).
std::optional<Record> asWrittenBy(Format format, const Record& stored);

// The fields `format` carries, in one text that compares equal exactly when they do.
std::string comparedFields(Format format, const Record& record);

// Tells, record by record as the file is read and added, whether one is a duplicate of a record the log
// held before the add or of an earlier line of the file (added meanwhile). Each is asked the log by
// frequency through the list's index; nothing is kept of the records but what the engine holds.
class DuplicateCheck {
public:
    DuplicateCheck(data::Connection& log, Format format);
    ~DuplicateCheck();
    DuplicateCheck(const DuplicateCheck&) = delete;
    DuplicateCheck& operator=(const DuplicateCheck&) = delete;

    bool isDuplicate(const Record& record);

private:
    struct Statements;
    Format m_format;
    bool m_logEmpty = true;
    qint64 m_lastOwn = 0; // the largest key before the add: larger ones are the file's own records
    std::unique_ptr<Statements> m_statements;
};

} // namespace exchange
