#include "adder.h"

#include "connection.h"
#include "dberror.h"
#include "files.h"
#include "readers.h"
#include "toolerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace exchange {

using logtool::ToolError;

namespace {

constexpr qint64 kProgressEvery = 50000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // The kind first, without opening: a FIFO would hold the open for good, a device give bytes without end.
    const data::PathKind kind = data::pathKind(path);
    if (kind == data::PathKind::Missing)
        throw ToolError(QStringLiteral("Файл %1 не найден.").arg(shown));
    if (kind != data::PathKind::Regular)
        throw ToolError(
            QStringLiteral("%1 — не обычный файл, а %2: записи читаются только из обычного файла.")
                .arg(shown, data::pathKindWords(kind)));
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("Файл %1 не открывается: %2.").arg(shown, file.errorString()));
    return file.readAll();
}

void bindFrequency(data::Statement& s, int index, const std::optional<double>& value)
{
    if (value)
        s.bind(index, *value);
    else
        s.bindNull(index);
}

void bindText(data::Statement& s, int index, const QString& value)
{
    if (value.isEmpty())
        s.bindNull(index);
    else
        s.bind(index, value);
}

QString insertStatement()
{
    QString values;
    for (int c = 0; c < kColumnCount; ++c)
        values += (c ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(c + 1);
    return QStringLiteral("insert into log (%1) values (%2)").arg(columnList(), values);
}

} // namespace

AddSummary addRecords(data::Connection& log, const QString& path, Format format, const AddOptions& options)
{
    const QString fileName = QFileInfo(path).fileName();
    try {
        const QByteArray bytes = readFile(path);
        const std::vector<Record> records = readRecords(format, bytes, fileName);
        AddSummary summary;
        if (format == Format::Eibi)
            summary.encoding = eibiEncoding(bytes);
        summary.read = qint64(records.size());
        data::Transaction transaction(log);
        sqlite3* db = log.handle();
        data::Statement insert(db, insertStatement());
        // The list's index (freq_rx, qth, pr) finds the frequency; the records added before are seen too.
        data::Statement known(db,
                              QStringLiteral("select 1 from log where freq_rx is ?1 and pr is ?2 limit 1"));
        qint64 done = 0;
        for (const Record& r : records) {
            if (options.progress && ++done % kProgressEvery == 0)
                options.progress(done, summary.read);
            if (!options.withDuplicates) {
                bindFrequency(known, 1, r.freqRx);
                bindText(known, 2, r.pr);
                const bool duplicate = known.step();
                known.reset();
                if (duplicate) {
                    ++summary.duplicates;
                    continue;
                }
            }
            bindFrequency(insert, 1, r.freqRx);
            bindFrequency(insert, 2, r.freqTx);
            for (int c = 2; c < kColumnCount; ++c)
                bindText(insert, c + 1, r.*textColumn(c));
            try {
                insert.step();
            } catch (const data::DbError& e) {
                throw ToolError(fileName, r.line, e.message());
            }
            insert.reset();
            ++summary.added;
            if (options.added)
                options.added(r);
        }
        if (!options.dryRun)
            transaction.commit();
        return summary;
    } catch (const ToolError& e) {
        throw ToolError(e.message() + QStringLiteral(" Ничего не добавлено."));
    } catch (const data::DbError& e) {
        throw ToolError(e.message() + QStringLiteral(" Ничего не добавлено."));
    }
}

} // namespace exchange
