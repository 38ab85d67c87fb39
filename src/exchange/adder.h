#pragma once

#include "format.h"
#include "record.h"

#include <QString>
#include <functional>

namespace data {
class Connection;
}

namespace exchange {

struct AddOptions {
    bool dryRun = false;         // do everything, then roll back
    bool withDuplicates = false; // add also the records the log holds already (see duplicates.h)
    // Called with each record that is (or with dryRun would be) added.
    std::function<void(const Record&)> added;
    // Called now and then on long inputs with the records handled so far and the total (0: not known, as
    // records are added while the file is read).
    std::function<void(qint64 done, qint64 total)> progress;
    // Called with each record skipped as a duplicate.
    std::function<void(const Record&)> duplicate;
    // Asked every few hundred records; true stops the add with Cancelled, nothing added.
    std::function<bool()> cancelRequested;
};

struct AddSummary {
    qint64 read = 0;
    qint64 added = 0;
    qint64 duplicates = 0; // skipped: equal to a record in the log or before them in the file
    QString encoding;      // the text encoding the file was read in, where the format leaves it open (EiBi)
};

// Adds the records of the file `path` in `format` to the open log, in one transaction: a fault anywhere
// adds nothing, and the message names the file, the line and what is wrong (or the log, when its file
// fails).
AddSummary addRecords(data::Connection& log, const QString& path, Format format,
                      const AddOptions& options = {});

} // namespace exchange
