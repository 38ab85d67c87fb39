/*
 * Tries every non-blank saved condition inside the list query and gathers those that fail or use &
 * as an operator. The conditions are read in npp order through one query, while a second is given
 * new text for each of them. The message decides whether a filter is reported; hints found by
 * scanning the text only extend it.
 */
#include "filtercheck.h"

#include "connection.h"
#include "dberror.h"
#include "liststatement.h"
#include "query.h"
#include "sqltext.h"
#include "utf8.h"

#include <sqlite3.h>

namespace data {

namespace {

// Whether `c` occurs in the SQL text outside strings, quoted names and comments.
bool occursInCode(const QString& sql, QChar c)
{
    // The scan goes on after a match, so the result is accumulated. With '#', name = 'A#1' does
    // not count, but d > #12/31/2004# does.
    bool found = false;
    scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
        found = found || (kind == SqlPart::Code && QStringView(sql).mid(from, to - from).contains(c));
    });
    return found;
}

// Whether a table has the named columns; a log without them has nothing to check here.
bool hasColumns(Connection& connection, const char* table, std::initializer_list<const char*> columns)
{
    for (const char* c : columns) {
        // With no output pointers the call serves only as an existence test, limited to the main
        // database.
        if (sqlite3_table_column_metadata(connection.handle(), "main", table, c, nullptr, nullptr, nullptr,
                                          nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace

QList<FilterProblem> checkFilters(Connection& connection, FilterCheck how)
{
    QList<FilterProblem> problems;
    // An empty result can therefore also mean that nothing was checked.
    if (!hasColumns(connection, "usl", {"npp", "name", "usl"}) ||
        !hasColumns(connection, "log", {"k", "freq_rx", "qth", "pr"}))
        return problems;
    Query filters(&connection);
    filters.setSql(utf8("select npp, name, usl from usl order by npp"));
    filters.open();
    Query list(&connection);
    for (filters.first(); !filters.eof(); filters.next()) {
        const QString condition = filters.field(utf8("usl")).asString();
        if (condition.trimmed().isEmpty())
            continue;
        FilterProblem p;
        p.npp = filters.field(utf8("npp")).asInteger();
        p.name = filters.field(utf8("name")).asString();
        p.condition = condition;
        QStringList hints;
        if (occursInCode(condition, QLatin1Char('#')))
            hints << utf8("даты пишите в кавычках в виде '2004-12-31', а не #12/31/2004#");
        const bool ampersand = occursInCode(condition, QLatin1Char('&'));
        if (ampersand)
            hints << utf8("строки склеивайте знаком ||, а не & (здесь & — побитовое «и» над числами)");
        // The frequency in hertz: the unit changes nothing the condition could refer to.
        list.setSql(listQueryText(utf8("freq_rx"), condition));
        list.setRunsCondition(true);
        if (how == FilterCheck::Compile) {
            p.message = list.prepareError();
        } else {
            // Caught for each filter, so one failing condition does not keep the later ones from
            // being checked.
            try {
                list.open();
                list.close();
            } catch (const DbError& e) {
                p.message = e.message();
            }
        }
        // A condition the engine accepts has no message yet, so & needs one of its own to be
        // reported. A '#' alone never causes a report.
        if (p.message.isEmpty() && ampersand)
            p.message = utf8("условие выполняется, но знак & в нём значит не то, что в старой версии");
        if (p.message.isEmpty())
            continue;
        if (!hints.isEmpty())
            p.message += utf8(" Подсказка: ") + hints.join(utf8("; ")) + utf8(".");
        problems << p;
    }
    return problems;
}

QString describeFilterProblem(const FilterProblem& problem)
{
    // The condition and the message go in with a single arg() call, so a LIKE '%4' inside the
    // condition is not taken for the message's place. Line feeds in the condition become spaces.
    return utf8("фильтр «%1» (№ %2, условие: %3) не работает: %4")
        .arg(problem.name)
        .arg(problem.npp)
        .arg(QString(problem.condition).replace(QLatin1Char('\n'), QLatin1Char(' ')), problem.message);
}

} // namespace data
