#include "schema.h"

#include "dberror.h"
#include "guardedread.h"
#include "hardening.h"
#include "peerfields.h"
#include "receptions.h"
#include "sqlfunctions.h"
#include "sqlite.h"
#include "sqltext.h"
#include "utf8.h"

#include <sqlite3.h>

namespace data {

namespace {

// `data` holds an ISO date, optionally with the time of day: "2024-12-31" or "2024-12-31 23:59:00". The
// engine refuses anything else, so a filter can compare dates as text and the editor can show them in the
// user's own date format. date() and time() pass "2023-02-29" or "24:00:00" through unchanged; going
// through the day number normalises them, so only a real day and time read back as written.
const char* const kLogTable = "CREATE TABLE log (\n"
                              "  k       INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                              "  freq_rx REAL,\n"
                              "  freq_tx REAL,\n"
                              "  data    TEXT CONSTRAINT data_is_date CHECK (data IS NULL\n"
                              "            OR (data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'\n"
                              "                AND date(julianday(data)) IS data)\n"
                              "            OR (data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                              "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'\n"
                              "                AND datetime(julianday(data)) IS data)),\n"
                              "  qth_rx  TEXT COLLATE NOCASE,\n"
                              "  mode    TEXT COLLATE NOCASE,\n"
                              "  qth     TEXT COLLATE NOCASE,\n"
                              "  sl      TEXT COLLATE NOCASE,\n"
                              "  pr      TEXT COLLATE NOCASE,\n"
                              "  type    TEXT COLLATE NOCASE,\n"
                              "  call    TEXT COLLATE NOCASE,\n"
                              "  comment TEXT COLLATE NOCASE,\n"
                              "  none    TEXT\n"
                              ") STRICT";

const char* const kUslTable = "CREATE TABLE usl (\n"
                              "  k    INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                              "  npp  INTEGER UNIQUE,\n"
                              "  name TEXT COLLATE NOCASE,\n"
                              "  usl  TEXT\n"
                              ") STRICT";

const char* const kVarsTable = "CREATE TABLE vars (\n"
                               "  var_name TEXT UNIQUE,\n"
                               "  str_val  TEXT\n"
                               ") STRICT";

const char* const kModesTable = "CREATE TABLE modes (\n"
                                "  npp  INTEGER,\n"
                                "  name TEXT\n"
                                ") STRICT";

const char* const kTypesTable = "CREATE TABLE types (\n"
                                "  npp  INTEGER,\n"
                                "  name TEXT\n"
                                ") STRICT";

// One row a slot: the hours in minutes of the UTC day, the days as a mask (bit 0 Monday), the week of the
// month (0: every week), days of the year from–to (0: none), the days as the schedule wrote them, and what
// EiBi says beside them: language, target area, transmitter site, persistence code.
const char* const kScheduleTable = "CREATE TABLE IF NOT EXISTS schedule (\n"
                                   "  k           INTEGER NOT NULL,\n"
                                   "  start_min   INTEGER NOT NULL,\n"
                                   "  end_min     INTEGER NOT NULL,\n"
                                   "  days        INTEGER NOT NULL,\n"
                                   "  week        INTEGER NOT NULL DEFAULT 0,\n"
                                   "  irregular   INTEGER NOT NULL DEFAULT 0,\n"
                                   "  from_day    INTEGER NOT NULL DEFAULT 0,\n"
                                   "  to_day      INTEGER NOT NULL DEFAULT 0,\n"
                                   "  days_text   TEXT,\n"
                                   "  lang        TEXT,\n"
                                   "  target      TEXT,\n"
                                   "  site        TEXT,\n"
                                   "  persistence INTEGER\n"
                                   ") STRICT";

} // namespace

QStringList scheduleStatements()
{
    // "On air now" reads the time index alone and looks the keys up in log; a record's rows come by key in
    // the order they are shown, so an export's line for each record needs no sort.
    return {utf8(kScheduleTable),
            utf8("CREATE INDEX IF NOT EXISTS schedule_key ON schedule (k, start_min, end_min)"),
            utf8("CREATE INDEX IF NOT EXISTS schedule_time ON schedule (start_min, end_min, days, week, "
                 "irregular, from_day, to_day, k)")};
}

bool hasScheduleTable(sqlite3* db)
{
    Statement table(db,
                    QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'schedule' "
                                   "COLLATE NOCASE"));
    return table.step();
}

void ensureScheduleTable(sqlite3* db)
{
    if (hasScheduleTable(db))
        return;
    for (const QString& sql : scheduleStatements())
        exec(db, sql);
}

const QList<TableLayout>& requiredTables()
{
    static const QList<TableLayout> tables = {
        {"log", logColumns()},
        {"usl", {QStringLiteral("k"), QStringLiteral("npp"), QStringLiteral("name"), QStringLiteral("usl")}},
        {"vars", {QStringLiteral("var_name"), QStringLiteral("str_val")}},
        {"modes", {QStringLiteral("npp"), QStringLiteral("name")}},
        {"types", {QStringLiteral("npp"), QStringLiteral("name")}},
    };
    return tables;
}

QStringList logColumns()
{
    QStringList names;
    for (const char* name : kLogColumns)
        names << QString::fromLatin1(name);
    return names;
}

QStringList indexStatements()
{
    // The list query reads k, freq_rx, qth and pr in (freq_rx, k) order; log_list answers it without
    // touching the table. With a filter, the engine would otherwise read every row of the table (ten times
    // slower on a big log, and every save re-queries the list): log_filter also carries the short columns
    // that conditions test, so those lists are read from an index too. The memos (call, comment) stay out;
    // conditions on them read the table. Both begin with (freq_rx, k): whichever the engine walks, records
    // of one frequency come by key, as the list's order by says, and no condition makes it sort.
    return {
        utf8("CREATE INDEX log_list ON log (freq_rx, k, qth, pr)"),
        utf8("CREATE INDEX log_filter ON log (freq_rx, k, qth, pr, mode, sl, type, data, qth_rx, freq_tx)")};
}

bool hasOldListIndexes(sqlite3* db)
{
    Statement version(db, QStringLiteral("PRAGMA user_version"));
    const qint64 v = version.step() ? version.columnInt64(0) : 0;
    return v >= 1 && v < kSchemaVersion;
}

void upgradeSchema(sqlite3* db)
{
    const bool oldIndexes = hasOldListIndexes(db);
    if (!oldIndexes && hasScheduleTable(db))
        return;
    // The names are the program's own only on the table log: a user's index of that name elsewhere stays.
    for (const char* name : {"log_list", "log_filter"}) {
        if (!oldIndexes)
            break; // only the schedule table is made
        Statement owner(
            db, QStringLiteral("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = ?1"));
        owner.bind(1, QString::fromLatin1(name));
        if (owner.step() && owner.columnText(0) != QStringLiteral("log"))
            throw DbError(
                QStringLiteral("В журнале есть индекс %1 у таблицы %2, а программа даёт это имя своему "
                               "индексу таблицы log. Журнал не обновлён и не изменён: переименуйте "
                               "этот индекс (или удалите его, если он не нужен) и обновите журнал снова.")
                    .arg(QString::fromLatin1(name), owner.columnText(0)));
    }
    // One transaction: a failure (a full disk) leaves the old indexes and the old version.
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (oldIndexes) {
            exec(db, QStringLiteral("DROP INDEX IF EXISTS log_list"));
            exec(db, QStringLiteral("DROP INDEX IF EXISTS log_filter"));
            createIndexes(db);
            exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        }
        ensureScheduleTable(db);
        exec(db, QStringLiteral("COMMIT"));
    } catch (const DbError& e) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw e.within(QStringLiteral("Обновление отменено, журнал остался прежним: "));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

QStringList schemaStatements(bool withIndexes)
{
    QStringList s = {utf8(kLogTable), utf8(kUslTable), utf8(kVarsTable), utf8(kModesTable),
                     utf8(kTypesTable)};
    if (withIndexes)
        s += indexStatements();
    return s + scheduleStatements();
}

void createSchema(sqlite3* db, bool withIndexes)
{
    for (const QString& sql : schemaStatements(withIndexes))
        exec(db, sql);
    exec(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
}

void createIndexes(sqlite3* db)
{
    for (const QString& sql : indexStatements())
        exec(db, sql);
}

namespace {

// Each index and table (its CHECK constraints, generated columns and defaults) whose SQL calls one of the
// program's functions, with the name it calls: the engine would compute it with the program's meaning
// when the program writes, and with SQLite's own in every other tool. LIKE is called without brackets.
struct ReplacedCall {
    QString type;
    QString name;
    QString function;
};

QList<ReplacedCall> replacedFunctionCalls(sqlite3* db)
{
    const QStringList functions = sqlFunctionNames();
    QList<ReplacedCall> calls;
    Statement objects(db, QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE type IN ('index', "
                                         "'table') AND sql IS NOT NULL ORDER BY type, name"));
    while (objects.step()) {
        const QString sql = objects.columnText(2);
        QString called;
        scanSql(sql, [&](SqlPart kind, qsizetype from, qsizetype to) {
            if (kind != SqlPart::Code || !called.isEmpty())
                return;
            for (qsizetype i = from; i < to && called.isEmpty();) {
                if (!sql[i].isLetter() && sql[i] != QLatin1Char('_')) {
                    ++i;
                    continue;
                }
                qsizetype j = i + 1;
                while (j < to && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') ||
                                  sql[j] == QLatin1Char('$')))
                    ++j;
                const QString word = sql.mid(i, j - i);
                qsizetype k = j;
                while (k < sql.size() && sql[k].isSpace())
                    ++k;
                const bool isLike = word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0;
                if (functions.contains(word, Qt::CaseInsensitive) &&
                    (isLike || (k < sql.size() && sql[k] == QLatin1Char('('))))
                    called = word;
                i = j;
            }
        });
        if (!called.isEmpty())
            calls.push_back({objects.columnText(0), objects.columnText(1), called});
    }
    return calls;
}

// Records are found by k, which must be the row's own number the engine hands out; a WITHOUT ROWID table
// or a key of another type orders and finds records differently. True too when there is no table log.
bool logKeyIsRowid(sqlite3* db)
{
    Statement log(db,
                  QStringLiteral("SELECT (SELECT count(*) FROM pragma_table_info('log') WHERE name = 'k' "
                                 "COLLATE NOCASE AND type = 'INTEGER' COLLATE NOCASE AND pk = 1), "
                                 "(SELECT count(*) FROM pragma_table_info('log') WHERE pk > 0), "
                                 "(SELECT count(*) FROM pragma_index_list('log') WHERE origin = 'pk') "
                                 "FROM sqlite_schema WHERE type = 'table' AND name = 'log' COLLATE NOCASE"));
    return !log.step() || (log.columnInt64(0) == 1 && log.columnInt64(1) == 1 && log.columnInt64(2) == 0);
}

const QString kLogKeyProblem = QStringLiteral(
    "ключ k таблицы log — не номер записи, который назначает база данных (INTEGER PRIMARY KEY): таблица "
    "создана иначе (например, WITHOUT ROWID или с текстовым ключом), а программа находит записи по этому "
    "ключу и не может надёжно показывать, выгружать и изменять их");

QString describeCall(const ReplacedCall& call)
{
    return QStringLiteral("%1 %2 вызывает функцию %3, которую программа заменяет своей: изменения, "
                          "записанные программой, разошлись бы с тем, как её считают другие программы")
        .arg(call.type == QStringLiteral("index") ? QStringLiteral("индекс") : QStringLiteral("таблица"),
             call.name, call.function);
}

const QStringList kScheduleColumns = {
    QStringLiteral("k"),          QStringLiteral("start_min"), QStringLiteral("end_min"),
    QStringLiteral("days"),       QStringLiteral("week"),      QStringLiteral("irregular"),
    QStringLiteral("from_day"),   QStringLiteral("to_day"),    QStringLiteral("days_text"),
    QStringLiteral("lang"),       QStringLiteral("target"),    QStringLiteral("site"),
    QStringLiteral("persistence")};

// The schedule table is optional; when it is there, what "on air now" and the panel read must be in it.
QStringList scheduleProblems(sqlite3* db, int statementTimeLimit)
{
    QStringList problems;
    Statement kind(db, QStringLiteral("SELECT type FROM sqlite_schema WHERE name = 'schedule' COLLATE NOCASE "
                                      "AND sql LIKE 'create virtual table%'"));
    if (kind.step())
        return {QStringLiteral("schedule — виртуальная таблица, а не обычная: программа её не читает")};
    Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info('schedule')"));
    QStringList present;
    while (info.step())
        present << info.columnText(0);
    for (const QString& column : kScheduleColumns) {
        if (!present.contains(column, Qt::CaseInsensitive))
            problems
                << QStringLiteral("в таблице schedule нет столбца %1: время в эфире не читается").arg(column);
    }
    Statement indexes(db,
                      QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN "
                                     "('schedule_key', 'schedule_time')"));
    if (indexes.step() && indexes.columnInt64(0) < 2)
        problems << QStringLiteral("у таблицы schedule нет индексов schedule_key и schedule_time: «В эфире "
                                   "сейчас» и панель «Что на этой частоте» читают её целиком; обновите файл "
                                   "командой «logdb upgrade ФАЙЛ»");
    if (!problems.isEmpty())
        return problems;
    try {
        GuardedRead bad(
            db,
            QStringLiteral("SELECT count(*), (SELECT count(*) FROM schedule WHERE k NOT IN (SELECT k "
                           "FROM log)) FROM schedule WHERE start_min NOT BETWEEN 0 AND 1439 OR "
                           "end_min NOT BETWEEN 1 AND 1440 OR days NOT BETWEEN 0 AND 127 OR week "
                           "NOT BETWEEN 0 AND 5 OR from_day NOT BETWEEN 0 AND 365 OR to_day NOT "
                           "BETWEEN 0 AND 365"),
            statementTimeLimit, QStringLiteral("Чтение таблицы schedule"));
        if (bad.step()) {
            if (bad.columnInt64(0) > 0)
                problems << QStringLiteral("в таблице schedule строк со временем или днями вне своих границ: "
                                           "%1; такие строки никогда не в эфире")
                                .arg(bad.columnInt64(0));
            if (bad.columnInt64(1) > 0)
                problems << QStringLiteral("в таблице schedule строк удалённых записей: %1 (их k нет в log); "
                                           "они ничего не показывают, а удалить их можно командой sqlite3 "
                                           "«DELETE FROM schedule WHERE k NOT IN (SELECT k FROM log)»")
                                .arg(bad.columnInt64(1));
        }
    } catch (const DbError& e) {
        problems << e.message();
    }
    return problems;
}

} // namespace

QStringList foreignSchemaObjects(sqlite3* db)
{
    QStringList found;
    Statement triggers(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_schema WHERE type = 'trigger' "
                                          "ORDER BY name"));
    while (triggers.step())
        found << QStringLiteral("в нём есть триггер %1 на таблице %2, а программа триггеров не создаёт: он "
                                "срабатывает при изменениях и может незаметно менять или удалять записи")
                     .arg(triggers.columnText(0), triggers.columnText(1));
    Statement tables(
        db, QStringLiteral("SELECT name, type, sql LIKE 'create virtual table%' FROM sqlite_schema "
                           "WHERE name IN ('log', 'usl', 'vars', 'schedule') COLLATE NOCASE ORDER BY name"));
    while (tables.step()) {
        if (tables.columnText(1) == QStringLiteral("view"))
            found << QStringLiteral("%1 в нём — представление (view), а не обычная таблица")
                         .arg(tables.columnText(0));
        else if (tables.columnInt64(2))
            found << QStringLiteral("%1 в нём — виртуальная таблица, а не обычная").arg(tables.columnText(0));
    }
    for (const ReplacedCall& call : replacedFunctionCalls(db))
        found << QStringLiteral("в нём ") + describeCall(call);
    if (!logKeyIsRowid(db))
        found << QStringLiteral("в нём ") + kLogKeyProblem;
    return found;
}

QStringList checkDatabase(sqlite3* db, bool integrity, int statementTimeLimit)
{
    QStringList problems;
    bool unitReadable = false; // vars with its var_name column, where the display unit is kept
    for (const TableLayout& table : requiredTables()) {
        const QString name = QString::fromUtf8(table.name);
        Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
        info.bind(1, name);
        QStringList present;
        while (info.step())
            present << info.columnText(0);
        if (present.isEmpty()) {
            problems << QStringLiteral("нет таблицы %1").arg(name);
            continue;
        }
        for (const QString& column : table.columns) {
            if (!present.contains(column, Qt::CaseInsensitive))
                problems << QStringLiteral("в таблице %1 нет столбца %2").arg(name, column);
        }
        if (name == QStringLiteral("vars"))
            unitReadable = present.contains(QStringLiteral("var_name"), Qt::CaseInsensitive);
    }
    {
        // A view or virtual table in a table's place answers the checks above but is not the table.
        Statement kinds(
            db, QStringLiteral("SELECT name, type, sql LIKE 'create virtual table%' FROM sqlite_schema "
                               "WHERE type IN ('view', 'table') ORDER BY name"));
        while (kinds.step()) {
            const QString name = kinds.columnText(0);
            bool required = false;
            for (const TableLayout& table : requiredTables())
                required = required || name.compare(QString::fromUtf8(table.name), Qt::CaseInsensitive) == 0;
            if (!required)
                continue;
            if (kinds.columnText(1) == QStringLiteral("view"))
                problems << QStringLiteral("%1 — представление (view), а не таблица: программа не может "
                                           "записывать в него изменения")
                                .arg(name);
            else if (kinds.columnInt64(2))
                problems << QStringLiteral("%1 — виртуальная таблица, а не обычная: программа её не читает")
                                .arg(name);
        }
    }
    if (!logKeyIsRowid(db))
        problems << kLogKeyProblem +
                        QStringLiteral(". Перенесите записи в журнал, созданный командой «logdb create»");
    if (unitReadable) {
        try {
            GuardedRead unit(db, QStringLiteral("SELECT count(*) FROM vars WHERE var_name = 'freq_in'"),
                             statementTimeLimit, QStringLiteral("Чтение таблицы vars"));
            if (unit.step() && unit.columnInt64(0) == 0)
                problems << QStringLiteral(
                    "в таблице vars нет строки freq_in (единица отображения частоты): выбор "
                    "единицы в окне «Отображение частоты» не будет сохраняться");
        } catch (const DbError& e) {
            problems << e.message();
        }
    }
    {
        Statement version(db, QStringLiteral("PRAGMA user_version"));
        const qint64 v = version.step() ? version.columnInt64(0) : 0;
        if (v > kSchemaVersion)
            problems << QStringLiteral(
                            "файл создан более новой версией программы (версия схемы %1, эта программа "
                            "знает версию %2)")
                            .arg(v)
                            .arg(kSchemaVersion);
        else if (v >= 1 && v < kSchemaVersion)
            problems << QStringLiteral(
                            "индексы списка прежнего вида (версия схемы %1): записи одной частоты список "
                            "упорядочивает сам, а после каждой правки перечитывает целиком, что на большом "
                            "журнале заметно медленнее; обновите файл командой «logdb upgrade ФАЙЛ» "
                            "(записи не меняются)")
                            .arg(v);
    }
    {
        // The program makes no triggers; one that came with the file runs on every edit and may change or
        // delete records unseen.
        Statement triggers(db,
                           QStringLiteral("SELECT name, tbl_name FROM sqlite_schema WHERE type = 'trigger' "
                                          "ORDER BY name"));
        while (triggers.step())
            problems << QStringLiteral(
                            "в файле есть триггер %1 на таблице %2: программа триггеров не создаёт, "
                            "а он срабатывает при изменениях и может незаметно менять или удалять "
                            "записи; удалите его, если он не ваш")
                            .arg(triggers.columnText(0), triggers.columnText(1));
    }
    if (hasScheduleTable(db))
        problems += scheduleProblems(db, statementTimeLimit);
    problems += checkReceptionTables(db);
    problems += peerFieldsProblems(db);
    const QList<ReplacedCall> calls = replacedFunctionCalls(db);
    for (const ReplacedCall& call : calls)
        problems << describeCall(call) + QStringLiteral("; программа открывает такой файл только для чтения");
    if (integrity) {
        // With the program's functions the engine would compute those indexes its own way and find them
        // wrong: the file is then checked as other tools see it, by a connection without them.
        DbHandle stock;
        if (!calls.isEmpty())
            stock = openForReading(QString::fromUtf8(sqlite3_db_filename(db, "main")), 0, true);
        Statement check(stock ? stock.get() : db, QStringLiteral("PRAGMA integrity_check"));
        while (check.step()) {
            const QString line = check.columnText(0);
            if (line != QStringLiteral("ok"))
                problems << QStringLiteral("проверка целостности: ") + line;
        }
    }
    return problems;
}

} // namespace data
