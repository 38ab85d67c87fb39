#include "exporter.h"

#include "connection.h"
#include "exchangeerror.h"
#include "liststatement.h"
#include "outputfile.h"
#include "query.h"
#include "sqlite.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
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
    throw Error(
        QStringLiteral("В журнале нет фильтра «%1». Сохранённые фильтры: %2.")
            .arg(name, names.isEmpty() ? QStringLiteral("нет ни одного") : names.join(QStringLiteral(", "))));
}

// Every column of the records the list shows, in its order: the list's statement, run as it stands,
// joined to the table by key. CROSS JOIN keeps the list as the outer loop.
QString exportStatement(const QString& condition)
{
    QString columns;
    for (int c = 0; c < kColumnCount; ++c)
        columns +=
            (c ? QStringLiteral(", log.") : QStringLiteral("log.")) + QString::fromLatin1(columnName(c));
    return QStringLiteral("select ") + columns + QStringLiteral(" from (") +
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

// Fetching each record by key in the list's order reads the table at random, several times slower than
// reading it through once. For writers that make each record's text on its own, the list gives only the
// order; the table is read through in its own order, each record's text made and put in its place.
void exportThroughTable(data::Connection& log, data::Query& list, Writer& writer)
{
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<qint64> keys;
    list.forEachRow([&](sqlite3_stmt* stmt) { keys.push_back(sqlite3_column_int64(stmt, 0)); });
    if (keys.empty())
        return;
    const qint64 largest = *std::max_element(keys.begin(), keys.end());
    const qint64 smallest = *std::min_element(keys.begin(), keys.end());
    // Keys are dense in practice (the engine hands them out in turn); a sparse log goes through a hash.
    const bool dense = smallest >= 0 && largest < 4 * qint64(keys.size()) + 1024;
    std::vector<uint32_t> placeOfKey(dense ? size_t(largest) + 1 : 0, kNone);
    QHash<qint64, uint32_t> sparsePlace;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (dense)
            placeOfKey[size_t(keys[i])] = uint32_t(i);
        else
            sparsePlace.insert(keys[i], uint32_t(i));
    }
    std::vector<qint64>().swap(keys);
    const auto placeOf = [&](qint64 k) {
        if (dense)
            return k >= 0 && k <= largest ? placeOfKey[size_t(k)] : kNone;
        return sparsePlace.value(k, kNone);
    };

    const size_t count = dense ? size_t(std::count_if(placeOfKey.begin(), placeOfKey.end(),
                                                      [](uint32_t p) { return p != kNone; }))
                               : size_t(sparsePlace.size());
    std::vector<uint64_t> start(count + 1, 0);
    std::vector<uint32_t> length(count, 0);
    std::string text;
    text.reserve(count * 160); // about what a record of a real log takes
    QString columns;
    for (int c = 0; c < kColumnCount; ++c)
        columns += QStringLiteral(", ") + QString::fromLatin1(columnName(c));
    data::Statement table(log.handle(), QStringLiteral("select k") + columns + QStringLiteral(" from log"));
    // Every sqlite3_column_* call takes the connection's mutex; held over the loop, each is a cheap re-entry.
    sqlite3_mutex* mutex = sqlite3_db_mutex(log.handle());
    sqlite3_mutex_enter(mutex);
    const auto release = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    while (table.step()) {
        const uint32_t place = placeOf(table.columnInt64(0));
        if (place == kNone)
            continue;
        const size_t before = text.size();
        writer.format(Row(table.handle(), 1), text);
        start[place] = before;
        length[place] = uint32_t(text.size() - before);
    }
    for (size_t i = 0; i < count; ++i)
        writer.addFormatted(std::string_view(text).substr(start[i], length[i]));
}

} // namespace

WriteReport exportList(data::Connection& log, const QString& filterName, Format format, const QString& path)
{
    const QString condition = filterName.isEmpty() ? QString() : filterCondition(log, filterName);
    OutputFile file(path);
    std::unique_ptr<Writer> writer = makeWriter(format, file.tempPath());
    if (!writer)
        throw Error(QStringLiteral("В формат %1 записывать нельзя: из него можно только добавлять записи.")
                        .arg(formatName(format)));
    data::Query list(&log);
    ReadSnapshot snapshot(log.handle());
    if (writer->formatsPieces()) {
        list.setSql(data::listQueryText(QStringLiteral("freq_rx"), condition));
        exportThroughTable(log, list, *writer);
    } else {
        list.setSql(exportStatement(condition));
        list.forEachRow([&](sqlite3_stmt* stmt) { writer->add(Row(stmt)); });
    }
    const WriteReport report = writer->finish();
    writer.reset();
    file.commit();
    return report;
}

} // namespace exchange
