#pragma once

// Rows as text, the one way the suites compare what a data set or an item model holds: a row per entry,
// its cells joined by a separator ('|' unless told).

#include "numbers.h"
#include "query.h"

#include <QAbstractItemModel>
#include <QStringList>

namespace testutil {

// How a value reads: as QVariant gives it with NULL empty or named "NULL", or as Field::asString gives
// it (reals with the digits that read back the same, NULL empty).
enum class Cells { Plain, NamedNull, Stored };

inline QString cellText(const QVariant& v, Cells cells)
{
    if (v.isNull())
        return cells == Cells::NamedNull ? QStringLiteral("NULL") : QString();
    if (cells == Cells::Stored && v.typeId() == QMetaType::Double)
        return data::formatReal(v.toDouble());
    return v.toString();
}

// Every row of a data set; the cursor stays where it was.
inline QStringList queryRows(const data::Query& q, Cells cells = Cells::Plain, QChar separator = u'|')
{
    QStringList rows;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < q.fieldCount(); ++c)
            values << cellText(q.value(r, c), cells);
        rows << values.join(separator);
    }
    return rows;
}

// Every row of an item model, as its display texts.
inline QStringList modelRows(const QAbstractItemModel& m)
{
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.data(m.index(r, c)).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace testutil
