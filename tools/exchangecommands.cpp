#include "exchangecommands.h"

#include "adder.h"
#include "connection.h"
#include "exporter.h"
#include "numbers.h"
#include "query.h"
#include "summarytext.h"
#include "utf8.h"

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace logtool {

using data::utf8;

namespace {

// The log opened as the program opens it; what the open did beside it is said, as the window says it.
void openLog(data::Connection& connection, const QString& path, QTextStream& notices)
{
    connection.setConnectionString(data::connectionStringFor(path));
    connection.setSideFileHandler([&notices](const QString& words) { notices << words << Qt::endl; });
    connection.open();
    if (!connection.keptNotice().isEmpty())
        notices << connection.keptNotice() << Qt::endl;
}

// One line for one record: with no frequency and only qth set to Тверь it gives "без частоты ·
// Тверь".
QString describe(const exchange::Record& r)
{
    QStringList parts;
    // Shown to a person: the locale's decimal separator, as the windows show the frequency.
    parts << (r.freqRx ? data::numberForDisplay(*r.freqRx) + utf8(" Гц") : utf8("без частоты"));
    // Empty fields are skipped so that no separators stand side by side, and line breaks become
    // spaces to keep the record on one line.
    for (const QString* text : {&r.pr, &r.mode, &r.qth, &r.sl}) {
        if (!text->isEmpty())
            parts << QString(*text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return parts.join(utf8(" · "));
}

// For the tests alone: with LOGDB_TEST_HOLD_EXPORT set, the export stops at its first progress report with
// its file half written, says "held" on the error stream and waits there until its input closes, so that a
// test kills it in the middle for certain instead of by timing.
exchange::ExportOptions testHold()
{
    exchange::ExportOptions options;
    if (qEnvironmentVariableIsSet("LOGDB_TEST_HOLD_EXPORT"))
        options.progress = [held = false](qint64) mutable {
            if (std::exchange(held, true))
                return;
            fputs("held\n", stderr);
            fflush(stderr);
            char c;
            while (read(STDIN_FILENO, &c, 1) > 0) {
            }
        };
    return options;
}

} // namespace

void exportRecords(const ExportRequest& request, QTextStream& out, QTextStream& notices)
{
    data::Connection log;
    openLog(log, request.log, notices);
    const exchange::WriteReport report =
        exchange::exportList(log, request.filter, request.format, request.out, testHold());
    out << exchange::exportSummaryText(QFileInfo(request.out).fileName(), request.format, report);
    out << Qt::endl;
}

void addRecords(const AddRequest& request, QTextStream& out, QTextStream& progress)
{
    data::Connection log;
    openLog(log, request.log, progress);
    exchange::AddOptions options;
    options.dryRun = request.dryRun;
    options.withDuplicates = request.withDuplicates;
    if (request.dryRun)
        options.added = [&](const exchange::Record& r) {
            // A file without lines (SDR++'s JSON) has none to name.
            if (r.line > 0)
                out << utf8("строка %1: ").arg(r.line);
            out << describe(r) << '\n';
        };
    bool progressShown = false;
    options.progress = [&](qint64 done, qint64 total) {
        progress << (total > 0 ? utf8("\rзаписей: %1 из %2").arg(done).arg(total)
                               : utf8("\rзаписей: %1").arg(done))
                 << Qt::flush;
        progressShown = true;
    };
    const exchange::AddSummary s = exchange::addRecords(log, request.in, request.format, options);
    if (progressShown)
        progress << Qt::endl;
    out << exchange::addSummaryText(QFileInfo(request.in).fileName(), request.format, s, request.dryRun);
    if (request.dryRun)
        out << utf8(" Журнал не изменён (--dry-run).");
    if (s.duplicates && !request.withDuplicates)
        out << utf8(" Повтор — запись, равная записи журнала или строке выше во всём, что хранит формат; "
                    "добавить и их: --with-duplicates.");
    out << Qt::endl;
}

} // namespace logtool
