#include "liststatement.h"

#include "listorder.h"
#include "sqlite.h"

#include <QRegularExpression>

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
    QString sql = QStringLiteral("select k,(") + expression + QStringLiteral(") as fr, qth, pr from log ");
    if (!condition.isEmpty()) {
        sql += QStringLiteral("where ") + condition;
        // A condition that ends in a "--" comment would comment out the order by as well.
        if (condition.contains(QStringLiteral("--")))
            sql += QLatin1Char('\n');
    }
    return sql + QStringLiteral(" order by freq_rx ");
}

QStringList listShownColumns(const QString& expression)
{
    return {QLatin1Char('(') + expression + QLatin1Char(')'), QStringLiteral("qth"), QStringLiteral("pr")};
}

QStringList listOrderColumns(sqlite3* db, const QString& listSql)
{
    // An index entry ends with the key, so rows equal in the index's columns come by key; a list sorted
    // without an index keeps the table's order, which is the key's, among equal frequencies.
    static const QRegularExpression walk(
        QStringLiteral("^(?:SCAN|SEARCH) log USING (?:COVERING )?INDEX (\\S+)(?: \\(.*\\))?$"));
    QRegularExpressionMatch m;
    for (const QString& step : planOf(db, listSql.toUtf8())) {
        m = walk.match(step);
        if (m.hasMatch())
            break;
    }
    QStringList columns;
    if (m.hasMatch()) {
        Statement info(db,
                       QStringLiteral("SELECT name FROM pragma_index_xinfo(:index) WHERE key AND cid >= 0"));
        info.bind(1, m.captured(1));
        while (info.step())
            columns << info.columnText(0);
    }
    if (columns.isEmpty() || columns[0] != QStringLiteral("freq_rx"))
        columns = {QStringLiteral("freq_rx")};
    return columns << QStringLiteral("k");
}

} // namespace data
