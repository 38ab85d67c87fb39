#pragma once

// Thin RAII wrappers over the SQLite C API, used inside the data layer and by the database tool.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept;
};

using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// One prepared statement. Throws DbError with the engine's message on every failure.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql);

    void bind(int index, const QString& text);
    void bindUtf8(int index, std::string_view utf8); // text already in UTF-8, copied by the engine
    // Text in UTF-8 that the caller keeps as it is until the next step is done: the engine reads it there,
    // without a copy.
    void bindUtf8Kept(int index, std::string_view utf8);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bindNull(int index);
    void bind(int index, const QVariant& value);

    // One step: true while a row is there, false when done.
    bool step();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    QString columnText(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QVariant value(int column) const;

    sqlite3_stmt* handle() const { return m_stmt.get(); }

private:
    sqlite3* m_db;
    QString m_sql;
    StmtHandle m_stmt;
};

// Binds null, an integer (int, qint64, bool), a double, or anything else as its text; the engine's code.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// A column of the current row as null, qint64, double or QString.
QVariant columnValue(sqlite3_stmt* stmt, int column);

// Runs statements that return no rows (several may be given, separated by ';'). Throws DbError.
void exec(sqlite3* db, const QString& sql);

} // namespace data
