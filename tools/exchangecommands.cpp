#include "exchangecommands.h"

#include "adder.h"
#include "connection.h"
#include "exporter.h"
#include "logtool.h"
#include "numbers.h"
#include "query.h"
#include "utf8.h"

#include <QFileInfo>

namespace logtool {

using data::utf8;

namespace {

// The log opened as the program opens it.
void openLog(data::Connection& connection, const QString& path)
{
    connection.setConnectionString(data::connectionStringFor(path));
    connection.open();
}

QString describe(const exchange::Record& r)
{
    QStringList parts;
    // Shown to a person: the locale's decimal separator, as the windows show the frequency.
    parts << (r.freqRx ? data::numberForDisplay(*r.freqRx) + utf8(" Гц") : utf8("без частоты"));
    for (const QString* text : {&r.pr, &r.mode, &r.qth, &r.sl}) {
        if (!text->isEmpty())
            parts << QString(*text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return parts.join(utf8(" · "));
}

} // namespace

void exportRecords(const ExportRequest& request, QTextStream& out)
{
    data::Connection log;
    openLog(log, request.log);
    const exchange::WriteReport report =
        exchange::exportList(log, request.filter, request.format, request.out);
    out << utf8("В файл %1 (формат %2) записано записей: %3.")
               .arg(QFileInfo(request.out).fileName(), exchange::formatName(request.format))
               .arg(report.records);
    if (report.withoutFrequency)
        out << utf8(" Записей без частоты приёма (в этом формате им нет места) не записано: %1.")
                   .arg(report.withoutFrequency);
    if (report.outOfRange)
        out << utf8(" Записей с частотой приёма вне диапазона формата (%1) не записано: %2.")
                   .arg(exchange::frequencyRangeText(request.format))
                   .arg(report.outOfRange);
    if (report.renamed)
        out << utf8(" Названий, в которых знаки, недопустимые в формате, заменены: %1.").arg(report.renamed);
    out << Qt::endl;
}

void addRecords(const AddRequest& request, QTextStream& out, QTextStream& progress)
{
    data::Connection log;
    openLog(log, request.log);
    exchange::AddOptions options;
    options.dryRun = request.dryRun;
    options.withDuplicates = request.withDuplicates;
    if (request.dryRun)
        options.added = [&](const exchange::Record& r) {
            out << utf8("строка %1: %2").arg(r.line).arg(describe(r)) << '\n';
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
    const QString file = QFileInfo(request.in).fileName();
    QString format = exchange::formatName(request.format);
    if (!s.encoding.isEmpty())
        format += utf8(", кодировка %1").arg(s.encoding);
    if (request.dryRun)
        out << utf8("Добавилось бы записей: %1 из %2 (файл %3, формат %4), пропущено как повторы: %5. "
                    "Журнал не изменён (--dry-run).")
                   .arg(s.added)
                   .arg(s.read)
                   .arg(file, format)
                   .arg(s.duplicates);
    else
        out << utf8("Добавлено записей: %1 из %2 (файл %3, формат %4), пропущено как повторы: %5.")
                   .arg(s.added)
                   .arg(s.read)
                   .arg(file, format)
                   .arg(s.duplicates);
    if (s.duplicates && !request.withDuplicates)
        out << utf8(" Повтор — запись, равная записи журнала или строке выше во всём, что хранит формат; "
                    "добавить и их: --with-duplicates.");
    out << Qt::endl;
}

} // namespace logtool
