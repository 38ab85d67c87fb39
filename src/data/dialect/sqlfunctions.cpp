#include "sqlfunctions.h"

#include "dberror.h"
#include "jetfunctions.h"
#include "like.h"
#include "numbers.h"
#include "statementclock.h"

#include <QString>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace data {

namespace {

std::string_view textArg(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, size_t(sqlite3_value_bytes(v))) : std::string_view();
}

// A real is matched as the user reads it (145000000, 145500000.5), not as the engine writes it
// (145000000.0), so that  freq_rx like '*000'  finds what the old engine found.
std::string_view likeArg(sqlite3_value* v, QByteArray& storage)
{
    if (sqlite3_value_type(v) != SQLITE_FLOAT)
        return textArg(v);
    storage = formatReal(sqlite3_value_double(v)).toLatin1();
    return std::string_view(storage.constData(), size_t(storage.size()));
}

// A pattern parsed once per statement, with the escape it was parsed with as the statement gave it.
struct KeptPattern {
    LikePattern pattern;
    std::string escape; // the escape argument's bytes; empty: none
};

void deletePattern(void* p)
{
    delete static_cast<KeptPattern*>(p);
}

// like(pattern, text [, escape]): SQLite calls it for  text LIKE pattern [ESCAPE escape].
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // NULL
    if (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return;
    QByteArray textStorage;
    const std::string_view text = likeArg(argv[1], textStorage);
    const std::string_view escapeBytes = argc == 3 ? textArg(argv[2]) : std::string_view();
    // A match can take pattern length x text length steps inside this one call, where the engine's clock
    // does not look: it is asked here.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const auto stopped = [db] { return StatementClock::expiredOn(db); };
    const auto result = [ctx](std::optional<bool> matched) {
        if (matched)
            sqlite3_result_int(ctx, *matched ? 1 : 0);
        else
            sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    };
    // The parsed pattern is kept with the argument for as long as SQLite keeps it constant, so a filter
    // over a million rows parses its pattern and its escape once. The escape may still change from row to
    // row: its bytes are compared, not decoded.
    const auto* kept = static_cast<const KeptPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (kept && kept->escape == escapeBytes) {
        result(kept->pattern.matches(text, stopped));
        return;
    }
    QByteArray patternStorage;
    const std::string_view pattern = likeArg(argv[0], patternStorage);
    const int limit = sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.size() > size_t(limit)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    std::optional<char32_t> escape;
    if (argc == 3) {
        const std::u32string e = codePoints(escapeBytes);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    auto* compiled = new KeptPattern{LikePattern(pattern, escape), std::string(escapeBytes)};
    result(compiled->pattern.matches(text, stopped));
    sqlite3_set_auxdata(ctx, 0, compiled, deletePattern); // may free it at once; not used after this
}

void create(sqlite3* db, const char* name, int argc, void (*fn)(sqlite3_context*, int, sqlite3_value**))
{
    const int rc =
        sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError::fromEngine(db, rc);
}

} // namespace

QStringList sqlFunctionNames()
{
    return QStringList{QStringLiteral("like")} + jetFunctionNames();
}

void registerSqlFunctions(sqlite3* db)
{
    create(db, "like", 2, likeFunction);
    create(db, "like", 3, likeFunction);
    registerJetFunctions(db);
}

} // namespace data
