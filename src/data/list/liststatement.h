#pragma once

// The main list's statement: the key, the frequency in the display unit, the place and the owner of every
// observation a filter condition lets through, by frequency and then by key. The window, the tool's filter
// check and the importer's check all run this one text, so a condition that works in one works in all.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace data {

// The display unit's expression for the frequency column and that column's title.
struct DisplayUnit {
    QString expression;
    QString title;
};
// An unknown unit (or none) shows hertz.
DisplayUnit displayUnit(const QString& storedUnit);

// The list query for a frequency expression and a filter condition (empty: none).
QString listQueryText(const QString& expression, const QString& condition);
// The same records in the same order with other columns (SQL's text of them, such as "k, freq_rx").
QString listStatementText(const QString& columns, const QString& condition);

// What the list shows for a frequency expression: the frequency first, then the place and the owner.
QStringList listShownColumns(const QString& expression);

// The columns of the list statement in the order its rows come, the key last: a row's place in the list.
// Anything that must go through the list as it is shown (the find) takes the order from here.
QStringList listOrderColumns();

} // namespace data
