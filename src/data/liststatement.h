#pragma once

// The main list's statement: the key, the frequency in the display unit, the place and the owner of every
// observation a filter condition lets through, in frequency order. The window, the tool's filter check and
// the importer's check all run this one text, so a condition that works in one works in all.

#include <QString>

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

} // namespace data
