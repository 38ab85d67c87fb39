#include "exporter.h"

#include "cancelled.h"
#include "connection.h"
#include "dberror.h"
#include "exchangeerror.h"
#include "filesink.h"
#include "liststatement.h"
#include "outputfile.h"
#include "peerfields.h"
#include "query.h"
#include "receptions.h"
#include "scheduletable.h"
#include "sqlite.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace exchange {

namespace {

constexpr qint64 kProgressEvery = 50000;
constexpr qint64 kCancelEvery = 512;

QString filterCondition(data::Connection& log, const QString& name)
{
    data::Query filters(&log);
    filters.setSql(QStringLiteral("select name, usl from usl order by npp"));
    filters.open();
    QStringList names;
    for (filters.first(); !filters.eof(); filters.next()) {
        const QString n = filters.field(QStringLiteral("name")).asString();
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return filters.field(QStringLiteral("usl")).asString();
        names << QStringLiteral("«%1»").arg(n);
    }
    throw ExchangeError(
        QStringLiteral("В журнале нет фильтра «%1». Сохранённые фильтры: %2.")
            .arg(name, names.isEmpty() ? QStringLiteral("нет ни одного") : names.join(QStringLiteral(", "))));
}

// The key, then every column of the records the list shows, in its order; `extra` (for our tables: the times
// on air and the receptions) last.
QString exportStatement(const QString& condition, const QString& extra)
{
    const QString columns = QStringLiteral("k, ") + columnList();
    return data::listStatementText(extra.isEmpty() ? columns : columns + QStringLiteral(", ") + extra,
                                   condition);
}

// What the log kept of the format's own for the whole file (see KeptForFile).
KeptForFile keptForFile(sqlite3* db, Format format)
{
    KeptForFile kept;
    if (!data::hasPeerFieldsTable(db))
        return kept;
    if (format == Format::Gqrx) {
        data::Statement colours(db,
                                QStringLiteral("SELECT substr(name, 8), min(value) FROM peer_fields WHERE "
                                               "format = 'gqrx' AND name LIKE 'Colour %' GROUP BY name"));
        while (colours.step())
            kept.tagColours.insert(colours.columnText(0), colours.columnText(1));
    } else if (format == Format::Sdrpp) {
        data::Statement lists(
            db, QStringLiteral("SELECT 1 FROM peer_fields WHERE format = 'sdrpp' AND name = 'list' LIMIT 1"));
        kept.lists = lists.step();
    }
    return kept;
}

// The services (sl) of the records that make bookmarks of `format`, each once, in the order the list
// first shows them: the tags a receiver's list names before its bookmarks. Services that differ only in
// letter case are different tags.
QStringList servicesInListOrder(data::Connection& log, const QString& condition, Format format)
{
    data::Query services(&log);
    services.setRunsCondition(!condition.isEmpty());
    services.setSql(
        QStringLiteral("select sl from (") +
        data::listStatementText(
            QStringLiteral("sl, freq_rx, row_number() over (order by freq_rx, k) as place"), condition) +
        QStringLiteral(
            ") where freq_rx >= :from and freq_rx < :below group by sl collate binary order by min(place)"));
    const FrequencyRange range = frequencyRange(format);
    services.setParameter(QStringLiteral("from"), range.from);
    services.setParameter(QStringLiteral("below"), range.below);
    QStringList found;
    services.forEachRow([&](sqlite3_stmt* stmt) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        found << QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0));
    });
    return found;
}

// The receptions of the records the list shows, in its order and each record's by time: a row a reception,
// the record's columns followed by the reception's (receptionColumns()). A log without receptions gives none.
QString receptionStatement(sqlite3* db, const QString& condition)
{
    if (!data::hasReceptionTable(db))
        return data::listStatementText(
            columnList() + QStringLiteral(", null, null, null, null, null, null, null"), QStringLiteral("0"));
    return QStringLiteral("select ") + columnList(QStringLiteral("list.")) + QStringLiteral(", ") +
           receptionColumns(QStringLiteral("r.")) + QStringLiteral(" from (") +
           data::listStatementText(columnList() + QStringLiteral(", k"), condition) +
           QStringLiteral(
               ") as list cross join reception as r on r.k = list.k order by list.freq_rx, list.k, r.utc, "
               "r.id");
}

// Everything read in one snapshot, so another program's write between two statements changes nothing.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3* db) : m_db(db) { data::exec(db, QStringLiteral("BEGIN")); }
    ~ReadSnapshot() { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* m_db;
};

} // namespace

WriteReport exportList(data::Connection& log, const QString& filterName, Format format, const QString& path,
                       const ExportOptions& options)
{
    const QString condition = filterName.isEmpty() ? QString() : filterCondition(log, filterName);
    OutputFile file(path);
    try {
        // Gqrx's tags and its bookmarks read from one state of the file.
        ReadSnapshot snapshot(log.handle());
        const QStringList services =
            format == Format::Gqrx ? servicesInListOrder(log, condition, format) : QStringList();
        std::unique_ptr<Writer> writer =
            makeWriter(format, file.tempPath(), services, keptForFile(log.handle(), format));
        if (!writer)
            throw ExchangeError(
                QStringLiteral("В формат %1 записывать нельзя: из него можно только добавлять записи.")
                    .arg(formatName(format)));
        const auto stopped = [&] { return options.cancelRequested && options.cancelRequested(); };
        qint64 written = 0;
        data::Query list(&log);
        list.setRunsCondition(!condition.isEmpty());
        // Our tables carry the records' times on air and receptions after the log's columns; ADIF is the
        // receptions a row each.
        const bool table = format == Format::Csv || format == Format::Xlsx;
        list.setSql(format == Format::Adif
                        ? receptionStatement(log.handle(), condition)
                        : exportStatement(condition, table ? data::onAirColumn(log.handle()) +
                                                                 QStringLiteral(", ") +
                                                                 data::receptionsColumn(log.handle())
                                                           : QString()));
        // Asked record by record only where the log keeps something of the format's own.
        data::PeerFieldsReader keptFields(log.handle(), formatName(format));
        data::PeerFields kept;
        list.forEachRow([&](sqlite3_stmt* stmt) {
            // The receptions' statement has no key in front.
            if (format == Format::Adif) {
                writer->add(Row(stmt));
            } else {
                if (keptFields.any())
                    kept = keptFields.of(sqlite3_column_int64(stmt, 0));
                writer->add(Row(stmt, 1, keptFields.any() ? &kept : nullptr));
            }
            ++written;
            if (written % kCancelEvery == 0 && stopped())
                throw Cancelled();
            if (options.progress && written % kProgressEvery == 0)
                options.progress(written);
        });
        if (stopped())
            throw Cancelled(); // before the file is put in place
        const WriteReport report = writer->finish();
        writer.reset();
        file.commit();
        return report;
    } catch (const WriteFailure& e) {
        // The writer wrote under a temporary name; the user knows the file by the one asked for.
        throw ExchangeError(QStringLiteral("Не удалось записать файл %1 в папке %2: %3. Файл не записан.")
                                .arg(QFileInfo(path).fileName(), data::nativeFolder(path), e.message()));
    }
}

} // namespace exchange
