#include "liststatement.h"

namespace data {

DisplayUnit displayUnit(const QString& unit)
{
    const QString title = QStringLiteral("Частота (") + unit + QStringLiteral(")");
    if (unit == QStringLiteral("Гц"))
        return {QStringLiteral("freq_rx"), title};
    if (unit == QStringLiteral("КГц"))
        return {QStringLiteral("freq_rx/1000"), title};
    if (unit == QStringLiteral("МГц"))
        return {QStringLiteral("freq_rx/1000000"), title};
    if (unit == QStringLiteral("ГГц"))
        return {QStringLiteral("freq_rx/1000000000"), title};
    if (unit == QStringLiteral("метры"))
        return {QStringLiteral("round(300000000/freq_rx,2)"), QStringLiteral("Длина волны(м)")};
    return {QStringLiteral("freq_rx"), title};
}

QString listQueryText(const QString& expression, const QString& condition)
{
    return listStatementText(QStringLiteral("k,(") + expression + QStringLiteral(") as fr, qth, pr"),
                             condition);
}

QString listStatementText(const QString& columns, const QString& condition)
{
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from log ");
    if (!condition.isEmpty()) {
        sql += QStringLiteral("where ") + condition;
        // A condition that ends in a "--" comment would comment out the order by as well.
        if (condition.contains(QStringLiteral("--")))
            sql += QLatin1Char('\n');
    }
    // Records of one frequency by key, the order they were added in; both list indexes walk exactly this.
    return sql + QStringLiteral(" order by freq_rx, k ");
}

QStringList listShownColumns(const QString& expression)
{
    return {QLatin1Char('(') + expression + QLatin1Char(')'), QStringLiteral("qth"), QStringLiteral("pr")};
}

QStringList listOrderColumns()
{
    return {QStringLiteral("freq_rx"), QStringLiteral("k")};
}

} // namespace data
