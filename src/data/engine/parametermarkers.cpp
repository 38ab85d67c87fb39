/*
 * Collects the names of :name parameters from the parts of an SQL text that scanSql reports as
 * code, keeping one spelling, the first met, of names differing only in case.
 */
#include "sqltext.h"

namespace data {

QStringList parameterMarkers(const QString& sql)
{
    QStringList names;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
        if (kind != SqlPart::Code)
            return;
        for (qsizetype i = from; i + 1 < to; ++i) {
            if (sql[i] != QLatin1Char(':') || !isNameChar(sql[i + 1]))
                continue;
            qsizetype j = i + 1;
            while (j < to && isNameChar(sql[j]))
                ++j;
            // With ":ab" at i = 0, j stops at 3, so mid(1, 2) takes "ab" without the colon.
            const QString name = sql.mid(i + 1, j - i - 1);
            bool seen = false;
            for (const QString& s : names)
                seen = seen || s.compare(name, Qt::CaseInsensitive) == 0;
            if (!seen)
                names << name;
            i = j - 1;
        }
    });
    return names;
}

} // namespace data
