#include "dberror.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace data {

DbError::DbError(const QString& message, const QString& statement, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(code)
{
}

DbError DbError::fromEngine(sqlite3* db, int rc, const QString& statement)
{
    const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return DbError(explainEngineMessage(rc, engine), statement, rc);
}

DbError DbError::within(const QString& before, const QString& after) const
{
    return DbError(before + m_message + after, m_statement, m_code);
}

QString explainEngineMessage(int rc, const QString& engine)
{
    struct Rule {
        const char* pattern;
        const char* text; // %1.. are the pattern's captures
    };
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
        // A view or trigger the file brings along; the program creates none and runs nothing unsafe for one.
        {"^unsafe use of (\\w+)\\(\\)$",
         "Файл базы данных содержит представление или триггер, который вызывает функцию %1, а программа не "
         "выполняет такие функции из файла: изменения не записаны. Проверьте файл командой «logdb check "
         "log.mdb»."},
    };
    for (const Rule& rule : rules) {
        const QRegularExpression re(QString::fromUtf8(rule.pattern));
        const auto m = re.match(engine);
        if (!m.hasMatch())
            continue;
        QString text = QString::fromUtf8(rule.text);
        for (int i = m.lastCapturedIndex(); i >= 1; --i)
            text.replace(QStringLiteral("%") + QString::number(i), m.captured(i));
        return text + QStringLiteral(" (") + engine + QStringLiteral(")");
    }
    Q_UNUSED(rc);
    return QStringLiteral("Ошибка базы данных: ") + engine;
}

} // namespace data
