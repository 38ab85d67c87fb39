#pragma once

// The summaries of an export and an add, worded once for the command line and the windows alike.

#include "adder.h"
#include "format.h"
#include "writers.h"

#include <QString>

namespace exchange {

// «В файл F (формат X) записано записей: N.», then what was left out or renamed.
QString exportSummaryText(const QString& fileName, Format format, const WriteReport& report);

// «Добавлено записей: N из M (файл F, формат X), пропущено как повторы: D.»; with `dryRun`, what would
// have been added («Добавилось бы …»).
QString addSummaryText(const QString& fileName, Format format, const AddSummary& summary, bool dryRun);

} // namespace exchange
