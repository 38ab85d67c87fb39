/*
 * Turns a file into rows of the log in one transaction. The whole file is read and parsed before
 * the transaction opens, duplicates are then looked up, and the remaining records go through a
 * single prepared insert. An error at any of these steps leaves before the commit.
 */
#include "adder.h"

#include "connection.h"
#include "dberror.h"
#include "duplicates.h"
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
    // A folder gets the same "not found" message as a missing file, since isFile() is false for
    // both.
    if (!QFileInfo(path).isFile())
        throw ToolError(QStringLiteral("Файл %1 не найден.").arg(shown));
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
    // A null and an empty string both become NULL, so the two are not told apart in the log.
    if (value.isEmpty())
        s.bindNull(index);
    else
        s.bind(index, value);
}

QString insertStatement()
{
    QString values;
    // Numbered parameters in column order, "?1, ?2, ...": column c is bound as c + 1.
    for (int c = 0; c < kColumnCount; ++c)
        values += (c ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(c + 1);
    return QStringLiteral("insert into log (%1) values (%2)").arg(columnList(), values);
}

} // namespace

AddSummary addRecords(data::Connection& log, const QString& path, Format format, const AddOptions& options)
{
    const QString fileName = QFileInfo(path).fileName();
    try {
        const std::vector<Record> records = readRecords(format, readFile(path), fileName);
        AddSummary summary;
        summary.read = qint64(records.size());
        data::Transaction transaction(log);
        sqlite3* db = log.handle();
        // Asked before anything is added, so that only the log's own records and earlier lines count.
        const std::vector<bool> duplicate =
            options.withDuplicates ? std::vector<bool>(records.size()) : findDuplicates(log, format, records);
        data::Statement insert(db, insertStatement());
        qint64 done = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            // Duplicates count towards progress too: 120000 records give calls at 50000 and
            // 100000.
            if (options.progress && ++done % kProgressEvery == 0)
                options.progress(done, summary.read);
            if (duplicate[i]) {
                ++summary.duplicates;
                continue;
            }
            // The two frequencies are columns 0 and 1, hence the text columns start at 2.
            bindFrequency(insert, 1, r.freqRx);
            bindFrequency(insert, 2, r.freqTx);
            for (int c = 2; c < kColumnCount; ++c)
                bindText(insert, c + 1, r.*textColumn(c));
            try {
                insert.step();
            } catch (const data::DbError& e) {
                // Adds the record's line in the input file to the engine's message.
                throw ToolError(fileName, r.line, e.message());
            }
            // SQLite takes new bindings only after a reset.
            insert.reset();
            ++summary.added;
            if (options.added)
                options.added(r);
        }
        // A dry run does the same inserts, counts and callbacks, so it meets the same engine
        // errors; only the commit is left out.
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
