#pragma once

// The find line under the main list: the next record of the list, in the list's order, whose text in a
// column the list shows contains what was typed.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace data {

class Connection;

class RecordFinder {
public:
    // The list as listQueryText() builds it from `frequencyExpression` (displayUnit()) and `condition`
    // (the filter's, empty for none). `locale` is the one the grid writes numbers in.
    RecordFinder(Connection& connection, const QString& frequencyExpression, const QString& condition,
                 const QLocale& locale = QLocale());

    enum class From {
        Current,     // the cursor's record counts (typing in the find line)
        AfterCurrent // the next one on (Enter, «Найти далее»)
    };
    struct Found {
        std::optional<qint64> key; // none: no record of the list has the text
        bool wrapped = false;      // none after the cursor: found going on from the list's start
    };

    // The text is taken as it is (no wildcards), letter case ignored as the filters' LIKE ignores it, for
    // Cyrillic as for Latin; the frequency is matched as the grid writes it. `current` is the key under
    // the cursor (none: an empty list, or a record gone, and the find starts at the list's start). An
    // empty text finds nothing. Throws DbError (the list's condition refused, the time limit).
    Found find(const QString& text, std::optional<qint64> current, From from) const;

    // The same find as a job for another thread, so that the window goes on while it runs: the text, the
    // cursor and the list are taken now (throws DbError while the log is closed). The job reads the file on
    // a connection of its own, for reading only, with the program's SQL functions: one connection is never
    // used by two threads at once. It sees what the log's connection has committed. Once `stop` is set it
    // gives up within a few thousand of the engine's steps and gives nothing; it throws as find() does.
    using Job = std::function<std::optional<Found>(const std::atomic<bool>& stop)>;
    Job job(const QString& text, std::optional<qint64> current, From from) const;

    // The statement that finds the first record, in the list's `order` (listOrderColumns()), of a part of
    // the list (a condition on the place, bound as :at0...; empty: all of it); for the benchmark's plan.
    QString statementText(const QStringList& order, const QString& part, bool withNumber = true) const;

private:
    struct Run {
        sqlite3* db;
        int timeLimit;
        const std::atomic<bool>* stop; // none: runs to its end
    };
    Found findOn(const Run& run, const QString& text, std::optional<qint64> current, From from) const;
    std::optional<qint64> first(const Run& run, const QString& sql, const QString& text,
                                const std::vector<QVariant>& place) const;
    QString numberText(const QString& text) const;

    Connection& m_connection;
    QString m_expression;
    QString m_condition;
    QLocale m_locale;
};

// The rows on one side of the place `place` (values of `columns`, bound as :at0, :at1...) in the order of
// `columns`, NULLs first as the engine sorts them; the row at the place too with `orEqual`. A condition for
// a WHERE clause. The one comparison of places in the list: the list's order is listOrderColumns().
enum class Side { Before, After };
QString besidePlace(const QStringList& columns, const std::vector<QVariant>& place, Side side, bool orEqual);

// `text` as a LIKE pattern (with ESCAPE '\\') that finds it anywhere, every wildcard of the filters
// (% _ * ? # [) taken literally.
QString containsPattern(const QString& text);

} // namespace data
