#include "hardening.h"

#include "connection.h"
#include "dberror.h"

#include <QFile>
#include <QUrl>
#include <sqlite3.h>

namespace data {

namespace {

// What one call may cost: a log's values are texts a person typed, and LIKE patterns are short pieces of
// filter conditions. Far larger ones only come from a condition built to freeze the program.
constexpr int kMaxValueBytes = Connection::kMaxValueBytes;
constexpr int kMaxSqlBytes = 1 << 20;
constexpr int kMaxLikePatternBytes = 1000;

} // namespace

void hardenConnection(sqlite3* db)
{
    // A file's virtual table would run the module's code on whatever the file holds, and the program uses
    // none.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
    sqlite3_drop_modules(db, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlBytes);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kMaxLikePatternBytes);
}

QByteArray asItLiesName(const QString& path)
{
    return QByteArray("file:") + QUrl::toPercentEncoding(path, "/") + QByteArray("?immutable=1");
}

DbHandle openForReading(const QString& path, int busyTimeout, bool asItLies)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        asItLies ? asItLiesName(path).constData() : QFile::encodeName(path).constData(), &raw,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | (asItLies ? SQLITE_OPEN_URI : 0), nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(raw, rc);
    sqlite3_extended_result_codes(raw, 1);
    hardenConnection(raw);
    sqlite3_busy_timeout(raw, busyTimeout);
    return db;
}

} // namespace data
