#include "exporter.h"

#include "cancelled.h"
#include "connection.h"
#include "dberror.h"
#include "exchangeerror.h"
#include "filesink.h"
#include "liststatement.h"
#include "outputfile.h"
#include "query.h"
#include "slicedexport.h"
#include "sqlite.h"
#include "watchedwriter.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace exchange {

namespace {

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

// Every column of the records the list shows, in its order: the list's statement, run as it stands,
// joined to the table by key. CROSS JOIN keeps the list as the outer loop.
QString exportStatement(const QString& condition)
{
    return QStringLiteral("select ") + columnList(QStringLiteral("log.")) + QStringLiteral(" from (") +
           data::listQueryText(QStringLiteral("freq_rx"), condition) +
           QStringLiteral(") as list cross join log on log.k = list.k");
}

// The list and the table read in one snapshot, so another program's write between them changes nothing.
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
        std::unique_ptr<Writer> writer = makeWriter(format, file.tempPath());
        if (!writer)
            throw ExchangeError(
                QStringLiteral("В формат %1 записывать нельзя: из него можно только добавлять записи.")
                    .arg(formatName(format)));
        WatchedWriter watched(*writer, options);
        Writer& target = options.progress || options.cancelRequested ? watched : *writer;
        data::Query list(&log);
        list.setRunsCondition(!condition.isEmpty());
        ReadSnapshot snapshot(log.handle());
        if (writer->formatsPieces()) {
            list.setSql(data::listQueryText(QStringLiteral("freq_rx"), condition));
            writeInListOrder(log, list, target);
        } else {
            list.setSql(exportStatement(condition));
            list.forEachRow([&](sqlite3_stmt* stmt) { target.add(Row(stmt)); });
        }
        if (watched.stopped())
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
