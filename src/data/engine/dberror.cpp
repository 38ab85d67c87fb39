#include "dberror.h"

#include "files.h"

#include <QRegularExpression>
#include <cerrno>
#include <sqlite3.h>

namespace data {

namespace {

// The primary result codes a rule answers to, as bits (every primary code is below 32).
constexpr unsigned codes(auto... code)
{
    return ((1u << code) | ...);
}
constexpr unsigned kAnyCode = 0;

// How the engine's message is put for the user: the first rule whose codes and pattern both match gives
// the words, in which %1.. stand for the pattern's captures. The engine's own text follows in brackets.
struct Rule {
    unsigned codes;      // kAnyCode, or codes(...) of the primary result codes
    const char* pattern; // nullptr for any wording
    const char* text;
};

constexpr Rule kRules[] = {
    // A STRICT column refusing what it cannot convert, named without its table as the editor names it.
    {kAnyCode, "^cannot store \\w+ value in REAL column (?:\\w+\\.)?(\\w+)$",
     "Значение не подходит для столбца %1: нужно число, например 145000000 или 145500000.5. Исправьте "
     "значение и сохраните ещё раз."},
    {kAnyCode, "^cannot store \\w+ value in INTEGER column (?:\\w+\\.)?(\\w+)$",
     "Значение не подходит для столбца %1: нужно целое число. Исправьте значение и сохраните ещё раз."},
    {kAnyCode, "^cannot store \\w+ value in (\\w+) column (?:\\w+\\.)?(\\w+)$",
     "Значение не подходит для столбца %2 (тип %1). Исправьте значение и сохраните ещё раз."},
    {kAnyCode, "^CHECK constraint failed: data_is_date$",
     "Значение не подходит для столбца data: нужна существующая дата (день, месяц и год, при необходимости "
     "со временем). Исправьте дату и сохраните ещё раз."},
    {kAnyCode, "^no such column: (.+)$", "Нет такого столбца: %1."},
    {kAnyCode, "^no such table: (.+)$",
     "В базе данных нет таблицы %1. Проверьте файл командой «logdb check log.mdb»."},
    {kAnyCode, "^no such function: (.+)$", "Неизвестная функция: %1."},
    {kAnyCode, "^near \"(.*)\": syntax error$", "Синтаксическая ошибка в SQL рядом с «%1»."},
    {kAnyCode, "^unrecognized token: \"(.*)\"$",
     "Непонятный фрагмент в SQL: «%1» (возможно, не закрыта кавычка)."},
    {kAnyCode, "^incomplete input$",
     "Условие SQL оборвано на полуслове (возможно, не закрыта скобка или кавычка)."},
    {kAnyCode, "^UNIQUE constraint failed: (.+)$",
     "Такое значение уже есть в столбце %1, а повторы в нём запрещены."},
    {kAnyCode, "^CHECK constraint failed: (.+)$", "Значение не прошло проверку %1."},
    {kAnyCode, "^database is locked$",
     "База данных занята другой программой, и она не освободилась за отведённое время. Изменения не "
     "записаны; повторите попытку немного позже."},
    {kAnyCode, "^attempt to write a readonly database$",
     "Файл базы данных открыт только для чтения: изменения не записаны. Проверьте права на файл и папку."},
    {kAnyCode, "^file is not a database$", "Файл не является базой данных этой программы."},
    {kAnyCode, "^database disk image is malformed$",
     "Файл базы данных повреждён. Проверьте его командой «logdb check log.mdb» и восстановите из копии."},
    {kAnyCode, "^not authorized$", "Этот запрос не разрешён: условие фильтра может только читать журнал."},
    {kAnyCode, "^interrupted$", "Запрос прерван."},
    {kAnyCode, "^database or disk is full$",
     "Диск заполнен: изменения не записаны. Освободите место на диске и повторите попытку."},
    {kAnyCode, "^cannot modify (\\w+) because it is a view$",
     "%1 в файле базы данных — представление (view), а не таблица, и изменить его нельзя: изменения не "
     "записаны. Проверьте файл командой «logdb check log.mdb»."},
    {kAnyCode, "^Expression tree is too large \\(maximum depth (\\d+)\\)$",
     "Условие слишком сложное: в нём больше %1 уровней вложенности. Упростите условие."},
    {kAnyCode, "^parser stack overflow$",
     "Условие слишком сложное для разбора: в нём слишком много вложенных скобок. Упростите условие."},
    {kAnyCode, "^string or blob too big$",
     "Значение получилось длиннее, чем может быть в журнале. Сократите текст или упростите условие."},
    {kAnyCode, "^LIKE or GLOB pattern too complex$",
     "Образец в LIKE или GLOB слишком длинный для условия фильтра. Сократите образец."},
    {kAnyCode, "^ESCAPE expression must be a single character$",
     "После ESCAPE должен стоять ровно один символ."},
    {kAnyCode, "^too many terms in compound SELECT$",
     "В запросе слишком много частей, соединённых UNION. Упростите условие."},
    {kAnyCode, "^too many columns (.*)$", "В запросе слишком много столбцов (%1)."},
    {kAnyCode, "^too many SQL variables$", "В запросе слишком много параметров."},
    {kAnyCode, "^out of memory$", "Не хватило памяти для выполнения запроса."},
    {kAnyCode, "^disk I/O error$",
     "Ошибка чтения или записи файла базы данных (диск или сетевая папка). Проверьте носитель и повторите "
     "попытку."},
    {kAnyCode, "^unable to open database file$",
     "Не удалось открыть файл базы данных или его журнал рядом с ним. Проверьте права на папку."},
    {kAnyCode, "^wrong number of arguments to function (\\w+)\\(\\)$",
     "Неверное число аргументов у функции %1."},
    {kAnyCode, "^ambiguous column name: (.+)$",
     "Столбец %1 есть в нескольких таблицах запроса: укажите таблицу."},
    {kAnyCode, "^misuse of aggregate(?: function)?:? (\\w+)\\(\\)$",
     "Функция %1 считает итог по многим строкам, и в условии так её использовать нельзя."},
    {kAnyCode, "^sub-select returns (\\d+) columns - expected 1$",
     "Вложенный запрос возвращает столбцов: %1, а нужен один."},
    {kAnyCode, "^no such collation sequence: (.+)$", "Неизвестный порядок сравнения (COLLATE): %1."},
    {kAnyCode, "^integer overflow$", "Целое число вышло за допустимые пределы."},
    {kAnyCode, "^malformed JSON$", "Текст JSON записан с ошибкой."},
    {kAnyCode, "^no such module: (.+)$",
     "Таблица в файле базы данных — виртуальная (модуль %1), а программа виртуальных таблиц не читает. "
     "Проверьте файл командой «logdb check log.mdb»."},
    {kAnyCode, "^(\\d+)\\w* ORDER BY term does not match any column in the result set$",
     "Условие изменило вид списка: %1-й член ORDER BY не совпадает ни с одним столбцом."},
    {kAnyCode, "^SELECTs to the left and right of (.+) do not have the same number of result columns$",
     "Части запроса слева и справа от %1 возвращают разное число столбцов."},
    {kAnyCode, "^database table is locked",
     "Таблица занята другим запросом этой программы. Повторите попытку."},
    // A view or trigger the file brings along; the program creates none and runs nothing unsafe for one.
    {kAnyCode, "^unsafe use of (\\w+)\\(\\)$",
     "Файл базы данных содержит представление или триггер, который вызывает функцию %1, а программа не "
     "выполняет такие функции из файла: изменения не записаны. Проверьте файл командой «logdb check "
     "log.mdb»."},
    // A message the rules above do not know is still introduced in Russian by its kind.
    {codes(SQLITE_FULL), nullptr, "Диск заполнен: изменения не записаны"},
    {codes(SQLITE_IOERR), nullptr, "Ошибка чтения или записи файла базы данных"},
    {codes(SQLITE_NOMEM), nullptr, "Не хватило памяти"},
    {codes(SQLITE_TOOBIG), nullptr, "Значение слишком длинное"},
    {codes(SQLITE_CANTOPEN), nullptr, "Не удалось открыть файл базы данных"},
    {codes(SQLITE_PERM, SQLITE_AUTH), nullptr, "Нет разрешения на эту операцию"},
    {codes(SQLITE_READONLY), nullptr, "Файл базы данных открыт только для чтения: изменения не записаны"},
    {codes(SQLITE_BUSY, SQLITE_LOCKED), nullptr, "База данных занята"},
    {codes(SQLITE_CORRUPT, SQLITE_NOTADB), nullptr, "Файл базы данных повреждён"},
    {codes(SQLITE_CONSTRAINT), nullptr, "Значение не прошло проверку"},
    {codes(SQLITE_ERROR), nullptr, "Ошибка в запросе SQL"},
};

// Words for a code no rule knows either.
constexpr const char* kUnknown = "Ошибка базы данных";

bool answersTo(const Rule& rule, int rc)
{
    const int primary = rc & 0xff;
    return rule.codes == kAnyCode || (primary < 32 && ((rule.codes >> primary) & 1u));
}

QString withEngineText(const QString& text, const QString& engine)
{
    return text + QStringLiteral(" (") + engine + QStringLiteral(")");
}

} // namespace

DbError::DbError(const QString& message, const QString& statement, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(code)
{
}

DbError DbError::fromEngine(sqlite3* db, int rc, const QString& statement)
{
    // The engine keeps the system's error of a failed write only now and then; errno is still the one the
    // call that failed left, as this is built right after it.
    const int systemError = db && sqlite3_system_errno(db) ? sqlite3_system_errno(db) : errno;
    const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return DbError(explainEngineMessage(rc, engine, systemError), statement, rc);
}

DbError DbError::within(const QString& before, const QString& after) const
{
    return DbError(before + m_message + after, m_statement, m_code);
}

QString explainEngineMessage(int rc, const QString& engine, int systemError)
{
    // A write refused by the system for the size a file may have (ulimit -f): the engine says only "disk
    // I/O error".
    if ((rc & 0xff) == SQLITE_IOERR && systemError == EFBIG)
        return withEngineText(QStringLiteral("Не удалось записать файл базы данных: ") + errnoText(EFBIG) +
                                  QStringLiteral(". Изменения не записаны"),
                              engine);
    return explainEngineMessage(rc, engine);
}

QString explainEngineMessage(int rc, const QString& engine)
{
    for (const Rule& rule : kRules) {
        if (!answersTo(rule, rc))
            continue;
        QString text = QString::fromUtf8(rule.text);
        if (rule.pattern) {
            const QRegularExpression re(QString::fromUtf8(rule.pattern));
            const auto m = re.match(engine);
            if (!m.hasMatch())
                continue;
            // From the last capture down, so that %1 does not take the start of %10.
            for (int i = m.lastCapturedIndex(); i >= 1; --i)
                text.replace(QStringLiteral("%") + QString::number(i), m.captured(i));
        }
        return withEngineText(text, engine);
    }
    return withEngineText(QString::fromUtf8(kUnknown), engine);
}

} // namespace data
