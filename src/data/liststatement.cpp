#include "liststatement.h"

namespace data {

QString listQueryText(const QString& expression, const QString& condition)
{
    QString sql = QStringLiteral("select k,(") + expression + QStringLiteral(") as fr, qth, pr from log ");
    if (!condition.isEmpty()) {
        sql += QStringLiteral("where ") + condition;
        // A condition that ends in a "--" comment would comment out the order by as well.
        if (condition.contains(QStringLiteral("--")))
            sql += QLatin1Char('\n');
    }
    return sql + QStringLiteral(" order by freq_rx ");
}

} // namespace data
