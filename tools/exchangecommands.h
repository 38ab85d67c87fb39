#pragma once

// logdb export and logdb add: the log's records out to other programs' lists and back in.

#include "format.h"

#include <QString>
#include <QTextStream>

namespace logtool {

struct ExportRequest {
    QString log;
    QString out;
    exchange::Format format = exchange::Format::Csv;
    QString filter; // empty: the whole log
};

struct AddRequest {
    QString log;
    QString in;
    exchange::Format format = exchange::Format::Csv;
    bool dryRun = false;
    bool withDuplicates = false;
};

// Each prints its summary on `out` (and, for add, a progress line on `progress`); failures are thrown.
// What the open of the log did beside it (a journal rolled back, a -wal set aside) goes to `notices`, as
// does a side file set aside while the command runs.
void exportRecords(const ExportRequest& request, QTextStream& out, QTextStream& notices);
// The open's notices go to `progress`, the stream of what is not the result.
void addRecords(const AddRequest& request, QTextStream& out, QTextStream& progress);

} // namespace logtool
