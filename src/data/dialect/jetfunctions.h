#pragma once

// The functions filter conditions written for the old database engine commonly call, with that engine's
// meanings: UCase, LCase, Len, Left, Right, Mid, InStr, Trim, LTrim, RTrim, IIf, Nz, Val, Year, Month
// and Day (the string ones also with the old "$" suffix: Left$, Mid$...). Texts are counted in UTF-16
// characters as the old engine counted them, comparisons inside InStr ignore case (Cyrillic too), and
// Year/Month/Day read the ISO dates of column `data`.
//
// True and False need nothing: SQLite reads them as the constants 1 and 0, which is what a comparison
// gives here, so  (freq_tx is null) = True  keeps its meaning. The old engine's True was -1; only a
// condition that spells out that number differs.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace data {

void registerJetFunctions(sqlite3* db);
// The names registerJetFunctions() gives, "$" forms included.
QStringList jetFunctionNames();

// Left and Right are join keywords to SQLite's parser, so  Left(qth, 3)  would be a syntax error. This
// quotes those two names where they are called as functions ("Left"(qth, 3)), leaving strings, quoted
// names and comments alone. Any other text comes back unchanged.
QString withJetFunctionNames(const QString& sql);

} // namespace data
