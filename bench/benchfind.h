#pragma once

// The find's floor: the statement the find line runs from a record on, stepped by the engine's own LIKE on a
// bare connection to the same file (no program functions), with the same bound values. For letters the
// engine's LIKE gives the same answer as the program's (Latin case alone is folded).

#include "benchutil.h"
#include "liststatement.h"
#include "recordfind.h"
#include "sqlite.h"

#include <QFile>
#include <QString>
#include <QVariant>
#include <sqlite3.h>
#include <vector>

namespace bench {

struct EngineFind {
    double ms = 0;
    qint64 key = -1; // -1: none
};

// `text` holds no digit, point or sign, so the frequency is not matched (as the find leaves it out then).
inline EngineFind engineFind(const QString& path, const data::RecordFinder& finder, const QString& text,
                             qint64 fromKey)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const data::DbHandle db(raw);
    const QStringList order = data::listOrderColumns();
    std::vector<QVariant> place;
    {
        data::Statement read(db.get(), QStringLiteral("SELECT ") + order.join(QLatin1Char(',')) +
                                           QStringLiteral(" FROM log WHERE k = ") + QString::number(fromKey));
        if (read.step()) {
            for (int i = 0; i < order.size(); ++i)
                place.push_back(read.value(i));
        }
    }
    const QString part = place[0].isNull() ? data::besidePlace(order, place, data::Side::After, true)
                                           : order[0] + QStringLiteral(" >= :at0 AND ") +
                                                 data::besidePlace(order, place, data::Side::After, true);
    const QString sql = finder.statementText(order, part, false);
    EngineFind result;
    result.ms = milliseconds([&] {
        data::Statement s(db.get(), sql);
        s.bind(sqlite3_bind_parameter_index(s.handle(), ":text"), data::containsPattern(text));
        for (size_t i = 0; i < place.size(); ++i) {
            const int at =
                sqlite3_bind_parameter_index(s.handle(), QStringLiteral(":at%1").arg(i).toUtf8().constData());
            if (at > 0)
                s.bind(at, place[i]);
        }
        if (s.step())
            result.key = sqlite3_column_int64(s.handle(), 0);
    });
    return result;
}

} // namespace bench
