#pragma once

// Saved filter conditions the engine cannot run. Conditions written for the old engine mostly run here
// unchanged (its LIKE wildcards and common functions are provided), but some of its syntax has no
// counterpart: #12/31/2004# date literals, the & operator for joining text (which SQLite reads as a
// bitwise AND, so such a condition runs but means something else), Mod, Now() and the like.

#include <QList>
#include <QString>

namespace data {

class Connection;

struct FilterProblem {
    qint64 npp = 0;
    QString name;
    QString condition;
    QString message; // the engine's message, with a hint where the cause is a known old-engine habit
};

enum class FilterCheck {
    Compile, // only what the engine rejects before reading a row: syntax, unknown names and functions
    Run,     // the whole list, which also finds errors that only some rows raise (Year('abc'))
};

// Puts each saved condition into the main window's list query and lists the filters the engine rejects
// or that use &, in the filters' order. A log without the usl or log table has no filters to check;
// checkDatabase() reports the missing table.
QList<FilterProblem> checkFilters(Connection& connection, FilterCheck how = FilterCheck::Run);

// One line for the tool's output: the filter's name and what is wrong.
QString describeFilterProblem(const FilterProblem& problem);

} // namespace data
