#include "adder.h"

#include "cancelled.h"
#include "connection.h"
#include "dberror.h"
#include "duplicates.h"
#include "exchangeerror.h"
#include "files.h"
#include "peerfields.h"
#include "readahead.h"
#include "readers.h"
#include "receptions.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace exchange {

namespace {

constexpr qint64 kProgressEvery = 50000;
constexpr qint64 kCancelEvery = 512;

// Opens the input, refusing what is not a regular file.
void openInput(QFile& file)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath());
    // The kind first, without opening: a FIFO would hold the open for good, a device give bytes without end.
    const data::PathKind kind = data::pathKind(file.fileName());
    if (kind == data::PathKind::Missing)
        throw ExchangeError(QStringLiteral("Файл %1 не найден.").arg(shown));
    if (kind != data::PathKind::Regular)
        throw ExchangeError(
            QStringLiteral("%1 — не обычный файл, а %2: записи читаются только из обычного файла.")
                .arg(shown, data::pathKindWords(kind)));
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Файл %1 не открывается: %2.").arg(shown, file.errorString()));
}

void bindFrequency(data::Statement& s, int index, const std::optional<double>& value)
{
    if (value)
        s.bind(index, *value);
    else
        s.bindNull(index);
}

// A text already in UTF-8, empty as null, kept until the statement is reset.
void bindText(data::Statement& s, int index, std::string_view utf8)
{
    if (utf8.empty())
        s.bindNull(index);
    else
        s.bindUtf8Kept(index, utf8);
}

// Whether the engine refused the record itself (a value the log does not take), not the log's file (a
// full disk, a fault of the disk or of the engine): only the first is the input line's fault.
bool refusesTheRecord(int code)
{
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_ERROR:
        return true;
    }
    return false;
}

// A failure of the log's file, worded as such and naming the log, not the input.
ExchangeError logFault(const data::Connection& log, const data::DbError& e)
{
    return ExchangeError(QStringLiteral("Не удалось добавить записи в журнал %1: %2")
                             .arg(QFileInfo(log.dataSource()).fileName(), e.message()));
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
        QFile file(path);
        openInput(file);
        AddSummary summary;
        // Our CSV, the one format of whole logs, is streamed; the others are read whole.
        QByteArray whole;
        if (format != Format::Csv) {
            whole = file.readAll();
            if (format == Format::Eibi)
                summary.encoding = eibiEncoding(whole);
        }
        data::Transaction transaction(log);
        sqlite3* db = log.handle();
        data::Statement insert(db, insertStatement());
        data::SlotWriter schedules(db);
        // Before the statements that read it: the table is made inside the add, so a failure takes it back.
        data::ensureScheduleTable(db);
        data::PeerFieldsWriter kept(db);
        std::optional<DuplicateCheck> known;
        if (!options.withDuplicates)
            known.emplace(log, format, file.size());
        // Records are added as they are read (the reading on a thread of its own), inside the
        // transaction: a fault further on rolls back the ones before it, and memory holds a piece of the
        // file and a few batches of records.
        ReadAhead records(
            [&](const RecordSink& take) {
                if (format == Format::Csv)
                    readCsv(file, fileName, take);
                else
                    forEachRecord(format, whole, fileName, take);
            },
            // Whether the log needs asking is found beside the reading, off this thread.
            [&](const Record& r, const Utf8Texts& utf8) { return known && known->mayBeDuplicate(r, utf8); });
        while (const Record* next = records.next()) {
            const Record& r = *next;
            const Utf8Texts& utf8 = records.utf8();
            ++summary.read;
            if (options.progress && summary.read % kProgressEvery == 0)
                options.progress(summary.read, 0);
            if (options.cancelRequested && summary.read % kCancelEvery == 0 && options.cancelRequested())
                throw Cancelled(); // the transaction rolls back
            try {
                if (records.sifted() && known->isDuplicate(r)) {
                    if (const std::optional<qint64> timeless = known->timelessMatch())
                        schedules.add(*timeless, r.onAir);
                    ++summary.duplicates;
                    if (options.duplicate)
                        options.duplicate(r);
                    continue;
                }
                bindFrequency(insert, 1, r.freqRx);
                bindFrequency(insert, 2, r.freqTx);
                for (int c = 2; c < kColumnCount; ++c)
                    bindText(insert, c + 1, utf8[c]);
                insert.step();
                const qint64 key = sqlite3_last_insert_rowid(db); // before the rows that go beside it
                schedules.add(key, r.onAir);
                kept.add(key, formatName(format), r.kept);
                // A duplicate's receptions stay out, above: adding the same file twice keeps them once.
                for (data::Reception reception : r.receptions) {
                    reception.key = key;
                    data::addReception(db, reception);
                }
            } catch (const data::DbError& e) {
                if ((e.code() & 0xff) == SQLITE_TOOBIG)
                    throw ExchangeError(fileName, r.line,
                                        QStringLiteral("поля записи вместе длиннее 16 МиБ, а больше журнал в "
                                                       "одной записи не принимает."));
                if (e.message().contains(QStringLiteral("data_is_date")))
                    throw ExchangeError(
                        fileName, r.line,
                        QStringLiteral("дата «%1» не читается: в файле дата пишется как "
                                       "ГГГГ-ММ-ДД, со временем — ГГГГ-ММ-ДД ЧЧ:ММ:СС (или с T "
                                       "вместо пробела), и такой день должен быть в календаре.")
                            .arg(r.data.left(40)));
                if (refusesTheRecord(e.code()))
                    throw ExchangeError(fileName, r.line, e.message());
                throw logFault(log, e);
            }
            insert.reset();
            ++summary.added;
            if (options.added)
                options.added(r);
        }
        try {
            if (!options.dryRun)
                transaction.commit();
        } catch (const data::DbError& e) {
            throw logFault(log, e);
        }
        return summary;
    } catch (const ExchangeError& e) {
        throw ExchangeError(e.message() + QStringLiteral(" Ничего не добавлено."));
    } catch (const data::DbError& e) {
        throw ExchangeError(e.message() + QStringLiteral(" Ничего не добавлено."));
    }
}

} // namespace exchange
