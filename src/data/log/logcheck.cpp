#include "logcheck.h"

#include "connection.h"
#include "dberror.h"
#include "filtercheck.h"
#include "numbers.h"
#include "query.h"
#include "schema.h"
#include "utf8.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace data {

namespace {

// Records whose frequency no radio has: below zero or past 3000 GHz. An add before the readers checked
// the range stored 1e308 MHz as -9.2e18 Hz; such a log must not be called sound.
QString frequencyProblem(Connection& connection)
{
    Query q(&connection);
    q.setSql(utf8("select count(*), min(k) from log where freq_rx < 0 or freq_rx > :top or freq_tx < 0 or "
                  "freq_tx > :top"));
    q.setParameter(utf8("top"), kMaxFrequencyHz);
    q.open();
    const qint64 count = q.field(0).asInteger();
    if (count == 0)
        return {};
    return utf8(
               "записей с частотой вне диапазона радиочастот (от 0 до 3000 ГГц): %1, первая — запись k = %2. "
               "Исправьте или удалите их в редакторе.")
        .arg(count)
        .arg(q.field(1).asInteger());
}

} // namespace

QStringList checkLog(const QString& path)
{
    Connection connection;
    connection.setConnectionString(connectionStringFor(path));
    connection.setReadOnly(true);
    try {
        connection.open();
    } catch (const DbError& e) {
        return {e.message()}; // the program's own words for a missing, empty or foreign file
    }
    QStringList found = connection.sideFindings();
    try {
        found += checkDatabase(connection.handle(), true, connection.statementTimeLimit());
    } catch (const DbError& e) {
        // Damage bad enough to stop the integrity check itself.
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            return {utf8("файл повреждён: проверка целостности прервана, файл не читается до конца (%1). "
                         "Восстановите журнал из резервной копии.")
                        .arg(QString::fromUtf8(sqlite3_errstr(e.code())))};
        return {e.message()};
    }
    // The integrity check reports up to a hundred engine lines (and stops there); one sentence with the first
    // few says the same to a user.
    const QString integrityPrefix = utf8("проверка целостности: ");
    QStringList engineLines;
    QStringList problems;
    for (const QString& p : found) {
        if (!p.startsWith(integrityPrefix)) {
            problems << p;
            continue;
        }
        for (const QString& line :
             p.mid(integrityPrefix.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(utf8("***")))
                engineLines << line.trimmed();
        }
    }
    if (!engineLines.isEmpty())
        problems
            << utf8("файл повреждён: проверка целостности нашла ошибок: %1 (%2%3). Восстановите журнал из "
                    "резервной копии.")
                   .arg(engineLines.size() >= 100 ? utf8("100 и больше")
                                                  : QString::number(engineLines.size()))
                   .arg(engineLines.mid(0, 3).join(utf8("; ")),
                        engineLines.size() > 3 ? utf8("; …") : QString());
    // Saved conditions the engine will not run; not worth trying on a file that is damaged.
    if (engineLines.isEmpty()) {
        for (const FilterProblem& p : checkFilters(connection))
            problems << describeFilterProblem(p);
    }
    if (problems.isEmpty()) {
        try {
            if (const QString p = frequencyProblem(connection); !p.isEmpty())
                problems << p;
        } catch (const DbError& e) {
            problems << e.message();
        }
    }
    return problems;
}

bool upgradeLog(const QString& path, QString* notice)
{
    Connection connection;
    connection.setConnectionString(connectionStringFor(path));
    connection.open();
    if (notice)
        *notice = connection.keptNotice();
    connection.requireWritable();
    const qint64 v = [&] {
        Statement version(connection.handle(), QStringLiteral("PRAGMA user_version"));
        return version.step() ? version.columnInt64(0) : 0;
    }();
    // A later version is not this one's to mend, nor "already current".
    if (v > kSchemaVersion)
        throw DbError(utf8("Журнал %1 создан более новой версией программы (версия схемы %2, эта программа "
                           "знает версию %3) и не обновлён: его обновляет та версия, что его создала.")
                          .arg(QFileInfo(path).fileName())
                          .arg(v)
                          .arg(kSchemaVersion));
    if (!hasOldListIndexes(connection.handle()) && hasScheduleTable(connection.handle()))
        return false;
    upgradeSchema(connection.handle());
    return true;
}

} // namespace data
