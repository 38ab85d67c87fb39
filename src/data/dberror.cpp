/*
 * Turns SQLite failures into DbError exceptions whose text a Russian-speaking user can act on.
 * fromEngine fetches the engine's English message and passes it with the result code to
 * explainEngineMessage, which looks for a matching rule and otherwise falls back to a general
 * phrase chosen by the code. Either way the engine's own words stay at the end in parentheses, so
 * the exact cause is not lost. within wraps a finished error in more context without translating
 * it again.
 */
#include "dberror.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace data {

// The message is held twice: as UTF-8 in the runtime_error base, for code that only knows what(),
// and as a QString, which within() builds on.
DbError::DbError(const QString& message, const QString& statement, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(code)
{
}

// rc must come from the latest call on db, because sqlite3_errmsg describes that call; another
// call on the connection in between may replace the message. With a null db only the general text
// for rc is available, which can still find a rule: SQLITE_BUSY gives "database is locked".
DbError DbError::fromEngine(sqlite3* db, int rc, const QString& statement)
{
    const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return DbError(explainEngineMessage(rc, engine), statement, rc);
}

// Returns a new error and leaves this one as it was. Statement and code are carried over, so
// callers can still tell the kind of failure after the text has grown.
DbError DbError::within(const QString& before, const QString& after) const
{
    return DbError(before + m_message + after, m_statement, m_code);
}

// Tries the rules in order against the message text, then falls back to the result code. The
// result is never empty, since even an unknown code gets the general phrase and the engine's text.
QString explainEngineMessage(int rc, const QString& engine)
{
    // Both strings are UTF-8 literals and must be read with fromUtf8, or the Cyrillic text would
    // be garbled.
    struct Rule {
        const char* pattern;
        const char* text; // %1.. are the pattern's captures
    };
    // The first match wins, so a narrow rule must stand before a wider one: REAL and INTEGER
    // before the rule for other column types, data_is_date before the general CHECK rule. Patterns
    // are anchored at the start and, but for "database table is locked", at the end, so that
    // message may carry a table name after it. A message worded differently from its pattern
    // simply drops to the fallback below.
    static const Rule rules[] = {
        // A STRICT column refusing what it cannot convert, named without its table as the editor names it.
        {"^cannot store \\w+ value in REAL column (?:\\w+\\.)?(\\w+)$",
         "Значение не подходит для столбца %1: нужно число, например 145000000 или 145500000.5. Исправьте "
         "значение "
         "и сохраните ещё раз."},
        {"^cannot store \\w+ value in INTEGER column (?:\\w+\\.)?(\\w+)$",
         "Значение не подходит для столбца %1: нужно целое число. Исправьте значение и сохраните ещё раз."},
        {"^cannot store \\w+ value in (\\w+) column (?:\\w+\\.)?(\\w+)$",
         "Значение не подходит для столбца %2 (тип %1). Исправьте значение и сохраните ещё раз."},
        {"^CHECK constraint failed: data_is_date$",
         "Значение не подходит для столбца data: нужна существующая дата (день, месяц и год, при "
         "необходимости со "
         "временем). Исправьте дату и сохраните ещё раз."},
        {"^no such column: (.+)$", "Нет такого столбца: %1."},
        {"^no such table: (.+)$",
         "В базе данных нет таблицы %1. Проверьте файл командой «logdb check log.mdb»."},
        {"^no such function: (.+)$", "Неизвестная функция: %1."},
        {"^near \"(.*)\": syntax error$", "Синтаксическая ошибка в SQL рядом с «%1»."},
        {"^unrecognized token: \"(.*)\"$", "Непонятный фрагмент в SQL: «%1» (возможно, не закрыта кавычка)."},
        {"^incomplete input$",
         "Условие SQL оборвано на полуслове (возможно, не закрыта скобка или кавычка)."},
        {"^UNIQUE constraint failed: (.+)$",
         "Такое значение уже есть в столбце %1, а повторы в нём запрещены."},
        {"^CHECK constraint failed: (.+)$", "Значение не прошло проверку %1."},
        {"^database is locked$",
         "База данных занята другой программой, и она не освободилась за отведённое время. Изменения не "
         "записаны; повторите попытку немного позже."},
        {"^attempt to write a readonly database$", "Файл базы данных открыт только для чтения: изменения не "
                                                   "записаны. Проверьте права на файл и папку."},
        {"^file is not a database$", "Файл не является базой данных этой программы."},
        {"^database disk image is malformed$",
         "Файл базы данных повреждён. Проверьте его командой «logdb check log.mdb» и восстановите из копии."},
        {"^not authorized$", "Этот запрос не разрешён: условие фильтра может только читать журнал."},
        {"^interrupted$", "Запрос прерван."},
        {"^database or disk is full$",
         "Диск заполнен: изменения не записаны. Освободите место на диске и повторите попытку."},
        {"^cannot modify (\\w+) because it is a view$",
         "%1 в файле базы данных — представление (view), а не таблица, и изменить его нельзя: изменения не "
         "записаны. Проверьте файл командой «logdb check log.mdb»."},
        {"^Expression tree is too large \\(maximum depth (\\d+)\\)$",
         "Условие слишком сложное: в нём больше %1 уровней вложенности. Упростите условие."},
        {"^parser stack overflow$",
         "Условие слишком сложное для разбора: в нём слишком много вложенных скобок. Упростите условие."},
        {"^string or blob too big$",
         "Значение получилось длиннее, чем может быть в журнале. Сократите текст или упростите условие."},
        {"^LIKE or GLOB pattern too complex$",
         "Образец в LIKE или GLOB слишком длинный для условия фильтра. Сократите образец."},
        {"^ESCAPE expression must be a single character$", "После ESCAPE должен стоять ровно один символ."},
        {"^too many terms in compound SELECT$",
         "В запросе слишком много частей, соединённых UNION. Упростите условие."},
        {"^too many columns (.*)$", "В запросе слишком много столбцов (%1)."},
        {"^too many SQL variables$", "В запросе слишком много параметров."},
        {"^out of memory$", "Не хватило памяти для выполнения запроса."},
        {"^disk I/O error$",
         "Ошибка чтения или записи файла базы данных (диск или сетевая папка). Проверьте носитель и "
         "повторите попытку."},
        {"^unable to open database file$",
         "Не удалось открыть файл базы данных или его журнал рядом с ним. Проверьте права на папку."},
        {"^wrong number of arguments to function (\\w+)\\(\\)$", "Неверное число аргументов у функции %1."},
        {"^ambiguous column name: (.+)$", "Столбец %1 есть в нескольких таблицах запроса: укажите таблицу."},
        {"^misuse of aggregate(?: function)?:? (\\w+)\\(\\)$",
         "Функция %1 считает итог по многим строкам, и в условии так её использовать нельзя."},
        {"^sub-select returns (\\d+) columns - expected 1$",
         "Вложенный запрос возвращает столбцов: %1, а нужен один."},
        {"^no such collation sequence: (.+)$", "Неизвестный порядок сравнения (COLLATE): %1."},
        {"^integer overflow$", "Целое число вышло за допустимые пределы."},
        {"^malformed JSON$", "Текст JSON записан с ошибкой."},
        {"^no such module: (.+)$",
         "Таблица в файле базы данных — виртуальная (модуль %1), а программа виртуальных таблиц не читает. "
         "Проверьте файл командой «logdb check log.mdb»."},
        {"^(\\d+)\\w* ORDER BY term does not match any column in the result set$",
         "Условие изменило вид списка: %1-й член ORDER BY не совпадает ни с одним столбцом."},
        {"^SELECTs to the left and right of (.+) do not have the same number of result columns$",
         "Части запроса слева и справа от %1 возвращают разное число столбцов."},
        {"^database table is locked", "Таблица занята другим запросом этой программы. Повторите попытку."},
        // A view or trigger the file brings along; the program creates none and runs nothing unsafe for one.
        {"^unsafe use of (\\w+)\\(\\)$",
         "Файл базы данных содержит представление или триггер, который вызывает функцию %1, а программа не "
         "выполняет такие функции из файла: изменения не записаны. Проверьте файл командой «logdb check "
         "log.mdb»."},
    };
    for (const Rule& rule : rules) {
        // Expressions are compiled as the loop reaches them, so a message costs as many
        // compilations as there are rules up to its match.
        const QRegularExpression re(QString::fromUtf8(rule.pattern));
        const auto m = re.match(engine);
        if (!m.hasMatch())
            continue;
        QString text = QString::fromUtf8(rule.text);
        // Counts down because "%1" is also the beginning of "%10". For "cannot store TEXT value in
        // BLOB column t.pic" the captures are BLOB and pic: %2 becomes pic first, then %1 becomes
        // BLOB. A rule without captures skips the loop, as its last index is 0.
        for (int i = m.lastCapturedIndex(); i >= 1; --i)
            text.replace(QStringLiteral("%") + QString::number(i), m.captured(i));
        return text + QStringLiteral(" (") + engine + QStringLiteral(")");
    }
    // A message the rules do not know is still introduced in Russian by its kind.
    const char* kind = "Ошибка базы данных";
    // Extended result codes keep the primary code in their low eight bits:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Without the
    // mask, extended codes would miss their case. There is no default, so other codes keep the
    // general phrase set above.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        kind = "Диск заполнен: изменения не записаны";
        break;
    case SQLITE_IOERR:
        kind = "Ошибка чтения или записи файла базы данных";
        break;
    case SQLITE_NOMEM:
        kind = "Не хватило памяти";
        break;
    case SQLITE_TOOBIG:
        kind = "Значение слишком длинное";
        break;
    case SQLITE_CANTOPEN:
        kind = "Не удалось открыть файл базы данных";
        break;
    // Reached by wordings such as "access permission denied" or "authorization denied", which
    // differ from the "not authorized" rule.
    case SQLITE_PERM:
    case SQLITE_AUTH:
        kind = "Нет разрешения на эту операцию";
        break;
    case SQLITE_READONLY:
        kind = "Файл базы данных открыт только для чтения: изменения не записаны";
        break;
    // BUSY is a conflict with another connection and LOCKED one within the same connection or a
    // shared cache; the phrase fits both.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        kind = "База данных занята";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        kind = "Файл базы данных повреждён";
        break;
    // Constraints without a rule of their own end here, for example "NOT NULL constraint failed:
    // t.c" or a foreign key failure.
    case SQLITE_CONSTRAINT:
        kind = "Значение не прошло проверку";
        break;
    // The code SQLite gives for most faults in the statement itself; the text in parentheses is
    // then what tells them apart.
    case SQLITE_ERROR:
        kind = "Ошибка в запросе SQL";
        break;
    }
    return QString::fromUtf8(kind) + QStringLiteral(" (") + engine + QStringLiteral(")");
}

} // namespace data
