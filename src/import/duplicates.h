#pragma once

// Which incoming records the log holds already. A record is a duplicate when the log holds one equal in
// every field the format carries, compared as the format writes it: our CSV and XLSX compare every
// column; a receiver's list the frequency as the format rounds it, the name an export would make from the
// stored record and the modulation through the modes table (with the service where the format keeps it,
// and CHIRP's transmit frequency and comment); EiBi the frequency, the station and the description. So an
// export added back to the log it came from adds nothing, and distinct records are all kept. A record
// equal to one before it in the same file is a duplicate too.

#include "format.h"
#include "record.h"

#include <string>
#include <vector>

namespace data {
class Connection;
}

namespace exchange {

// The record as the format gives it back after writing it: the fields read back as the reader would.
Record asWrittenBy(Format format, const Record& stored);

// The fields `format` carries, in one text that compares equal exactly when they do.
std::string comparedFields(Format format, const Record& record);

// For each of `records` (as read from a file of `format`), whether it is a duplicate of a record in the
// log or of an earlier one in the list. The log is asked by frequency through its index, before anything
// is added; the memory is a hash and a place per record (16 bytes) and its frequency (8), besides the
// records themselves.
std::vector<bool> findDuplicates(data::Connection& log, Format format, const std::vector<Record>& records);

} // namespace exchange
