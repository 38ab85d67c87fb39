#include "recordfind.h"

#include "connection.h"
#include "dberror.h"
#include "liststatement.h"
#include "sqlite.h"
#include "statementclock.h"

#include <sqlite3.h>

namespace data {

namespace {

QString at(size_t i)
{
    return QStringLiteral(":at%1").arg(i);
}

// Whether the rows from column `i` on come after the place's values from `i` on. A NULL comes before
// every value, and `c > NULL` is never true, so a NULL in the place is written out as IS [NOT] NULL.
QString after(const QStringList& columns, const std::vector<QVariant>& place, size_t i, bool orEqual)
{
    if (i == size_t(columns.size()))
        return orEqual ? QStringLiteral("1") : QStringLiteral("0");
    const QString& c = columns[qsizetype(i)];
    const bool null = place[i].isNull();
    const QString greater = null ? c + QStringLiteral(" IS NOT NULL") : c + QStringLiteral(" > ") + at(i);
    const QString equal = null ? c + QStringLiteral(" IS NULL") : c + QStringLiteral(" = ") + at(i);
    return QLatin1Char('(') + greater + QStringLiteral(" OR (") + equal + QStringLiteral(" AND ") +
           after(columns, place, i + 1, orEqual) + QStringLiteral("))");
}

} // namespace

QString afterPlace(const QStringList& columns, const std::vector<QVariant>& place, bool orEqual)
{
    Q_ASSERT(place.size() == size_t(columns.size()));
    QString sql = after(columns, place, 0, orEqual);
    // Said once more as a plain range, which the engine seeks in the index instead of walking up to it.
    if (!place.empty() && !place[0].isNull())
        sql = columns[0] + QStringLiteral(" >= ") + at(0) + QStringLiteral(" AND ") + sql;
    return sql;
}

QString containsPattern(const QString& text)
{
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        if (QStringLiteral("%_*?#[\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

RecordFinder::RecordFinder(Connection& connection, const QString& frequencyExpression,
                           const QString& condition, const QLocale& locale)
    : m_connection(connection), m_expression(frequencyExpression), m_condition(condition), m_locale(locale)
{
}

QString RecordFinder::statementText(const QStringList& order, const std::vector<QVariant>& place,
                                    bool orEqual) const
{
    const QStringList shown = listShownColumns(m_expression);
    QStringList matches;
    // The frequency is matched against the number as the engine writes it, with a point (see the LIKE
    // function); the others as they are.
    for (qsizetype i = 0; i < shown.size(); ++i)
        matches << shown[i] + (i == 0 ? QStringLiteral(" LIKE :number") : QStringLiteral(" LIKE :text")) +
                       QStringLiteral(" ESCAPE '\\'");
    QString sql =
        QStringLiteral("SELECT k FROM log WHERE (") + matches.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!place.empty())
        sql += QStringLiteral(" AND ") + afterPlace(order, place, orEqual);
    // A condition that ends in a "--" comment ends its line there.
    if (!m_condition.isEmpty())
        sql += QStringLiteral(" AND (") + m_condition + QStringLiteral("\n)");
    return sql + QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(',')) + QStringLiteral(" LIMIT 1");
}

std::optional<qint64> RecordFinder::first(const QString& sql, const QString& text,
                                          const std::vector<QVariant>& place) const
{
    sqlite3* db = m_connection.handle();
    Statement s(db, sql);
    const auto bind = [&](const QString& name, const QVariant& value) {
        const int i = sqlite3_bind_parameter_index(s.handle(), name.toUtf8().constData());
        if (i > 0)
            s.bind(i, value);
    };
    QString number = text;
    if (m_locale.decimalPoint() != QStringLiteral("."))
        number.replace(m_locale.decimalPoint(), QStringLiteral("."));
    if (m_locale.negativeSign() != QStringLiteral("-"))
        number.replace(m_locale.negativeSign(), QStringLiteral("-"));
    bind(QStringLiteral(":text"), containsPattern(text));
    bind(QStringLiteral(":number"), containsPattern(number));
    for (size_t i = 0; i < place.size(); ++i)
        bind(at(i), place[i]);
    const int limit = m_connection.statementTimeLimit();
    StatementClock clock(db, limit);
    const int rc = sqlite3_step(s.handle());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.handle(), 0);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (clock.expired())
        throw DbError(QStringLiteral("Поиск выполнялся дольше %1 с и был остановлен: условие фильтра "
                                     "слишком сложное для этого журнала. Упростите условие.")
                          .arg(QString::number(limit / 1000.0)),
                      sql, rc);
    throw DbError::fromEngine(db, rc, sql);
}

RecordFinder::Found RecordFinder::find(const QString& text, std::optional<qint64> current, From from) const
{
    if (text.isEmpty())
        return {};
    sqlite3* db = m_connection.handle();
    const QStringList order = listOrderColumns(db, listQueryText(m_expression, m_condition));
    std::vector<QVariant> place;
    if (current) {
        Statement read(db, QStringLiteral("SELECT ") + order.join(QLatin1Char(',')) +
                               QStringLiteral(" FROM log WHERE k = :k"));
        read.bind(sqlite3_bind_parameter_index(read.handle(), ":k"), *current);
        if (read.step()) {
            for (int i = 0; i < order.size(); ++i)
                place.push_back(read.value(i));
        }
    }
    if (place.empty())
        return {first(statementText(order, {}, false), text, {}), false};
    if (const auto key = first(statementText(order, place, from == From::Current), text, place))
        return {key, false};
    // Nothing after the cursor: the first from the start is at or before it.
    const auto key = first(statementText(order, {}, false), text, {});
    return {key, key.has_value()};
}

} // namespace data
