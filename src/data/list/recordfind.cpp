#include "recordfind.h"

#include "connection.h"
#include "dberror.h"
#include "hardening.h"
#include "liststatement.h"
#include "sqlfunctions.h"
#include "sqlite.h"
#include "statementclock.h"

#include <QScopeGuard>
#include <algorithm>
#include <sqlite3.h>

namespace data {

namespace {

QString at(size_t i)
{
    return QStringLiteral(":at%1").arg(i);
}

// Whether the rows from column `i` on are on `side` of the place's values from `i` on. A NULL comes
// before every value, and a comparison with NULL is never true, so NULLs are written out as IS [NOT] NULL.
QString beside(const QStringList& columns, const std::vector<QVariant>& place, Side side, bool orEqual,
               size_t i)
{
    if (i == size_t(columns.size()))
        return orEqual ? QStringLiteral("1") : QStringLiteral("0");
    const QString& c = columns[qsizetype(i)];
    const bool null = place[i].isNull();
    QString past;
    if (side == Side::After)
        past = null ? c + QStringLiteral(" IS NOT NULL") : c + QStringLiteral(" > ") + at(i);
    else
        past = null ? QStringLiteral("0")
                    : c + QStringLiteral(" < ") + at(i) + QStringLiteral(" OR ") + c +
                          QStringLiteral(" IS NULL");
    const QString equal = null ? c + QStringLiteral(" IS NULL") : c + QStringLiteral(" = ") + at(i);
    return QStringLiteral("(") + past + QStringLiteral(" OR (") + equal + QStringLiteral(" AND ") +
           beside(columns, place, side, orEqual, i + 1) + QStringLiteral("))");
}

// Whether `text` can be part of a number as the engine's LIKE writes it (see formatReal()).
bool mayBeInNumber(const QString& text)
{
    for (const QChar c : text) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')))
            return QStringLiteral("-Inf").contains(text, Qt::CaseInsensitive) ||
                   QStringLiteral("NaN").contains(text, Qt::CaseInsensitive);
    }
    return true;
}

// A find given up because a newer one is wanted.
struct Stopped {};

} // namespace

QString besidePlace(const QStringList& columns, const std::vector<QVariant>& place, Side side, bool orEqual)
{
    Q_ASSERT(place.size() == size_t(columns.size()));
    return beside(columns, place, side, orEqual, 0);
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

QString RecordFinder::statementText(const QStringList& order, const QString& part, bool withNumber) const
{
    const QStringList shown = listShownColumns(m_expression);
    QStringList matches;
    // The frequency is matched against the number as the engine writes it, with a point (see the LIKE
    // function); the others as they are.
    for (qsizetype i = withNumber ? 0 : 1; i < shown.size(); ++i)
        matches << shown[i] + (i == 0 ? QStringLiteral(" LIKE :number") : QStringLiteral(" LIKE :text")) +
                       QStringLiteral(" ESCAPE '\\'");
    // The cheap tests first: the engine tries the terms in the order written.
    QString sql = QStringLiteral("SELECT k FROM log WHERE ");
    if (!part.isEmpty())
        sql += part + QStringLiteral(" AND ");
    // A condition that ends in a "--" comment ends its line there.
    if (!m_condition.isEmpty())
        sql += QStringLiteral("(") + m_condition + QStringLiteral("\n) AND ");
    sql += QStringLiteral("(") + matches.join(QStringLiteral(" OR ")) + QStringLiteral(")");
    return sql + QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(',')) + QStringLiteral(" LIMIT 1");
}

std::optional<qint64> RecordFinder::first(const Run& run, const QString& sql, const QString& text,
                                          const std::vector<QVariant>& place) const
{
    if (run.stop && run.stop->load())
        throw Stopped();
    sqlite3* db = run.db;
    Statement s(db, sql);
    const auto bind = [&](const QString& name, const QVariant& value) {
        const int i = sqlite3_bind_parameter_index(s.handle(), name.toUtf8().constData());
        if (i > 0)
            s.bind(i, value);
    };
    bind(QStringLiteral(":text"), containsPattern(text));
    bind(QStringLiteral(":number"), containsPattern(numberText(text)));
    for (size_t i = 0; i < place.size(); ++i)
        bind(at(i), place[i]);
    // The limit on a LIKE's pattern keeps conditions short; the find's own patterns are the user's text
    // made literal, as long as it is typed (the statement clock still bounds the whole).
    const int likeLimit = sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    const int needed = int(
        std::max(containsPattern(text).toUtf8().size(), containsPattern(numberText(text)).toUtf8().size()));
    if (needed > likeLimit)
        sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, needed);
    const auto restore =
        qScopeGuard([db, likeLimit] { sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, likeLimit); });
    const int limit = run.timeLimit;
    StatementClock clock(db, limit, run.stop);
    const int rc = sqlite3_step(s.handle());
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(s.handle(), 0);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (clock.stopped())
        throw Stopped();
    if (clock.expired())
        throw DbError(QStringLiteral("Поиск выполнялся дольше %1 с и был остановлен: условие фильтра "
                                     "слишком сложное для этого журнала. Упростите условие.")
                          .arg(QString::number(limit / 1000.0)),
                      sql, rc);
    throw DbError::fromEngine(db, rc, sql);
}

QString RecordFinder::numberText(const QString& text) const
{
    // The grid writes the number with the locale's separator and sign.
    QString number = text;
    if (m_locale.decimalPoint() != QStringLiteral("."))
        number.replace(m_locale.decimalPoint(), QStringLiteral("."));
    if (m_locale.negativeSign() != QStringLiteral("-"))
        number.replace(m_locale.negativeSign(), QStringLiteral("-"));
    return number;
}

RecordFinder::Found RecordFinder::find(const QString& text, std::optional<qint64> current, From from) const
{
    if (text.isEmpty())
        return {};
    return findOn({m_connection.handle(), m_connection.statementTimeLimit(), nullptr}, text, current, from);
}

RecordFinder::Job RecordFinder::job(const QString& text, std::optional<qint64> current, From from) const
{
    // Closed: said now, on the window's thread. The engine's name of the file is where a link leads.
    const QString path = QString::fromUtf8(sqlite3_db_filename(m_connection.handle(), "main"));
    const int busyTimeout = m_connection.busyTimeout();
    const int timeLimit = m_connection.statementTimeLimit();
    // The copy's connection is not used by the job, only its list.
    return [finder = *this, path, busyTimeout, timeLimit, text, current,
            from](const std::atomic<bool>& stop) -> std::optional<Found> {
        if (text.isEmpty())
            return Found{};
        const DbHandle db = openForReading(path, busyTimeout);
        registerSqlFunctions(db.get());
        try {
            return finder.findOn({db.get(), timeLimit, &stop}, text, current, from);
        } catch (const Stopped&) {
            return std::nullopt;
        }
    };
}

RecordFinder::Found RecordFinder::findOn(const Run& run, const QString& text, std::optional<qint64> current,
                                         From from) const
{
    sqlite3* db = run.db;
    const QStringList order = listOrderColumns();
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
    const bool number = mayBeInNumber(numberText(text));
    const auto search = [&](const QString& part) {
        return first(run, statementText(order, part, number), text, place);
    };
    if (place.empty())
        return {search({}), false};

    // Each part of the list is a range of the first column, which the engine seeks in the index instead
    // of walking up to it; NULLs, which come first, are a part of their own.
    const QString& lead = order[0];
    const bool leadNull = place[0].isNull();
    const bool here = from == From::Current;
    const QString after = besidePlace(order, place, Side::After, here);
    if (const auto key = search(leadNull ? after : lead + QStringLiteral(" >= :at0 AND ") + after))
        return {key, false};
    // Nothing after the cursor: from the start of the list up to it (at it too when going on from it).
    const QString before = besidePlace(order, place, Side::Before, !here);
    auto key = search(lead + QStringLiteral(" IS NULL AND ") + before);
    if (!key && !leadNull)
        key = search(lead + QStringLiteral(" <= :at0 AND ") + before);
    return {key, key.has_value()};
}

} // namespace data
