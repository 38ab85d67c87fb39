#include "listguard.h"

#include "dberror.h"
#include "jetfunctions.h"

#include <sqlite3.h>

namespace data {

// Functions a list may not call: they hand out or take memory addresses (a file's filter could make the
// engine jump where it points), load code or read and write files, write behind the statement's back, or
// take the engine's raw storage apart. The last three are the command-line shell's, should a build ever
// register them.
bool isRefusedFunction(const char* name)
{
    static const char* const refused[] = {
        "fts3_tokenizer", "fts5",       "matchinfo", "offsets",        "snippet",
        "highlight",      "bm25",       "optimize",  "load_extension", "rtreenode",
        "rtreedepth",     "rtreecheck", "readfile",  "writefile",      "edit",
    };
    for (const char* r : refused) {
        if (name && sqlite3_stricmp(name, r) == 0)
            return true;
    }
    return false;
}

// Whether the current SELECT may do what it asks for: reading only, no recursion (a result that never
// ends would freeze the window), no attached files, no pragmas, no writes, no refused functions.
int readOnlyAuthorizer(void* context, int action, const char*, const char* function, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (!isRefusedFunction(function))
            return SQLITE_OK;
        static_cast<ListAuthorization*>(context)->refusedFunction = QString::fromUtf8(function);
        return SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

StmtHandle prepareStatement(sqlite3* db, const QString& sql, bool forResultSet)
{
    // The engine reads a statement only up to a NUL, so the checks below would not see what follows it, and
    // whatever was appended after the user's text (the list's "order by") would be cut off.
    if (sql.contains(QChar(0)))
        throw DbError(QStringLiteral("В тексте запроса есть нулевой символ (NUL): всё, что стоит после него, "
                                     "пропало бы. Уберите этот символ из текста."),
                      sql);
    const QByteArray utf8 = withJetFunctionNames(sql).toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    ListAuthorization authorization;
    if (forResultSet)
        sqlite3_set_authorizer(db, readOnlyAuthorizer, &authorization);
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &raw, &tail);
    if (forResultSet)
        sqlite3_set_authorizer(db, nullptr, nullptr);
    StmtHandle stmt(raw);
    if (rc != SQLITE_OK) {
        if (!authorization.refusedFunction.isEmpty())
            throw DbError(QStringLiteral("Этот запрос не разрешён: функция %1 работает с адресами памяти, "
                                         "файлами или устройством самой базы данных, а список может только "
                                         "читать журнал.")
                              .arg(authorization.refusedFunction),
                          sql, rc);
        if (rc == SQLITE_AUTH)
            throw DbError(
                QStringLiteral("Этот запрос не разрешён: список может только читать журнал (без записи, "
                               "рекурсивных запросов, команд PRAGMA и подключения других файлов)."),
                sql, rc);
        throw DbError::fromEngine(db, rc, sql);
    }
    if (!stmt)
        throw DbError(QStringLiteral("Текст запроса пуст."), sql);
    // The engine takes a comment left open at the end as running to the end, so whatever was appended after
    // the user's text (the list's "order by") would vanish without a word.
    if (!sqlite3_complete((utf8 + "\n;").constData()))
        throw DbError(
            QStringLiteral("Текст запроса обрывается внутри комментария /* ... */: всё, что стоит после "
                           "«/*», пропало бы. Закройте комментарий знаками */."),
            sql);

    // Whatever follows the first statement must be nothing but blanks, comments and semicolons.
    const char* end = utf8.constData() + utf8.size();
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* nextTail = nullptr;
        sqlite3_set_authorizer(
            db, [](void*, int, const char*, const char*, const char*, const char*) { return SQLITE_DENY; },
            nullptr);
        const int nrc = sqlite3_prepare_v2(db, tail, int(end - tail), &next, &nextTail);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        sqlite3_finalize(next);
        if (nrc != SQLITE_OK || next)
            throw DbError(
                QStringLiteral("В тексте запроса больше одной инструкции SQL: после первой стоит ещё "
                               "текст. Допускается только одна инструкция."),
                sql);
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    if (forResultSet) {
        if (!sqlite3_stmt_readonly(stmt.get()))
            throw DbError(QStringLiteral("Этот запрос не разрешён: список может только читать журнал."), sql);
        if (sqlite3_column_count(stmt.get()) == 0)
            throw DbError(QStringLiteral("Запрос не возвращает строк."), sql);
    }
    return stmt;
}

StmtHandle prepareReadOnly(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* raw = nullptr;
    ListAuthorization authorization;
    sqlite3_set_authorizer(db, readOnlyAuthorizer, &authorization);
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    StmtHandle stmt(raw);
    if (rc != SQLITE_OK)
        stmt.reset();
    return stmt;
}

} // namespace data
