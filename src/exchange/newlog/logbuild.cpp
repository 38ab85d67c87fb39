#include "logbuild.h"

#include "dberror.h"
#include "newlog.h"
#include "query.h"
#include "schema.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

namespace exchange {

using data::utf8;

data::DbHandle openForBuilding(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    data::DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw data::DbError::fromEngine(raw, rc);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

namespace {

void insertList(sqlite3* db, const char* table, const QStringList& names)
{
    data::Statement insert(db, QStringLiteral("INSERT INTO %1 (npp, name) VALUES (?1, ?2)").arg(utf8(table)));
    qint64 npp = 0;
    for (const QString& name : names) {
        insert.bind(1, ++npp);
        insert.bind(2, name);
        insert.step();
        insert.reset();
    }
}

void insertFilters(sqlite3* db, const std::vector<Filter>& filters)
{
    data::Statement insert(db, utf8("INSERT INTO usl (npp, name, usl) VALUES (?1, ?2, ?3)"));
    qint64 npp = 0;
    for (const Filter& f : filters) {
        insert.bind(1, ++npp);
        insert.bind(2, utf8(f.name));
        if (f.condition)
            insert.bind(3, utf8(f.condition));
        else
            insert.bindNull(3);
        insert.step();
        insert.reset();
    }
}

} // namespace

void fillBasics(sqlite3* db, const std::vector<Filter>& filters)
{
    data::Statement unit(db, utf8("INSERT INTO vars (var_name, str_val) VALUES ('freq_in', ?1)"));
    unit.bind(1, utf8(kDefaultUnit));
    unit.step();
    insertList(db, "modes", defaultModes());
    insertList(db, "types", defaultTypes());
    insertFilters(db, filters);
}

void buildIndexes(sqlite3* db)
{
    // One long sort on this thread took twice as long as runs of a megabyte sorted by four workers and
    // merged; a larger cache only keeps more keys in that one sort.
    const int workers = std::min(4, std::max(1, QThread::idealThreadCount()) - 1);
    data::exec(db, utf8("PRAGMA threads = %1; PRAGMA cache_size = -1024").arg(workers));
    data::createIndexes(db);
}

const Filter kAllFilter = {kAllFilterName, nullptr};

QString insertStatement(int rows)
{
    QString sql = utf8("INSERT INTO log (");
    for (int c = 0; c < kInsertColumns; ++c)
        sql += (c ? utf8(", ") : QString()) + QString::fromLatin1(columnName(c));
    sql += utf8(") VALUES ");
    for (int row = 0; row < rows; ++row) {
        sql += row ? utf8(", (") : utf8("(");
        for (int c = 0; c < kInsertColumns; ++c)
            sql += (c ? utf8(", ?") : utf8("?")) + QString::number(row * kInsertColumns + c + 1);
        sql += QLatin1Char(')');
    }
    return sql;
}

} // namespace exchange
