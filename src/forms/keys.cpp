/*
 * Holds the keyboard help as a constant table of group, keys and action, and hands it out as a
 * read-only view. The rows are plain text, tied to no shortcut or key handler: a key set
 * elsewhere, such as Ctrl+N on a menu action, works the same whatever its row says, so both have
 * to be changed together. Nothing is built at run time, so keyTable() needs no preparation.
 */
#include "keys.h"

namespace forms {

namespace {

// The captions are named once so that the rows of a group carry exactly the same text; one typed
// by hand could differ by a letter and read as another window.
constexpr QStringView kMain = u"Главное окно «Справочник наблюдений»";
// Part of the main window, but a group of its own, since Enter and Esc have their own meaning in
// it.
constexpr QStringView kFind = u"Строка поиска под таблицей";
constexpr QStringView kEditor = u"Окно записи «Частота»";
constexpr QStringView kFilters = u"«Редактор фильтров»";
constexpr QStringView kUnits = u"«Параметры отображения частоты сигнала»";
constexpr QStringView kReceiver = u"«Приёмник»";
constexpr QStringView kBand = u"«Диапазон»";
// One group for two windows, which share its single row.
constexpr QStringView kKeys = u"«Клавиши» и «О программе»";

// A new row goes beside the others of its group. A key has several rows in one group when its
// effect depends on the focus: under kEditor, Enter starts a new line in the text boxes but
// presses a button that has the focus. Commas part the keys and a plus joins a combination, so
// "F4, Alt+Down" is two keys and "Ctrl+Tab" one.
constexpr KeyEntry kTable[] = {
    {kMain, u"Insert", u"«Добавить»: новая запись в окне «Частота»"},
    {kMain, u"F3", u"«Изменить»: запись под курсором в окне «Частота»"},
    {kMain, u"Delete", u"«Удалить»: запись под курсором, после вопроса «Удалить запись?» (Enter — «Да»)"},
    {kMain, u"Ctrl+Delete", u"удалить запись под курсором после вопроса таблицы (OK или «Отмена»)"},
    {kMain, u"Ctrl+F", u"«Найти…»: строка поиска под таблицей"},
    {kMain, u"Ctrl+G", u"«Найти далее»: следующая запись с тем же текстом"},
    {kMain, u"F5", u"«Настроить приёмник»: частота и модуляция записи под курсором — в приёмник"},
    {kMain, u"F6", u"«Следить за приёмником»: включить или выключить"},
    {kMain, u"F7", u"«Диапазон…»: записи списка на оси частот рядом с распределением полос"},
    {kMain, u"Ctrl+N", u"«Создать журнал…»: новый, пустой журнал, открытый сразу"},
    {kMain, u"Ctrl+O", u"«Открыть журнал…»"},
    {kMain, u"Ctrl+Q", u"«Выход»"},
    {kMain, u"F1", u"«Клавиши»: этот список"},
    {kMain, u"Alt+Ф, Alt+З, Alt+Н, Alt+С",
     u"меню «Файл», «Запись», «Настройки», «Справка»; в открытом меню подчёркнутая буква выбирает пункт"},
    {kMain, u"Up, Down, PgUp, PgDown", u"по записям таблицы"},
    {kMain, u"Home, End, Ctrl+Home, Ctrl+End", u"первая и последняя запись"},
    {kMain, u"Tab, Shift+Tab", u"по столбцам таблицы"},
    {kMain, u"Ctrl+Tab, Ctrl+Shift+Tab", u"из таблицы к следующему (предыдущему) элементу окна"},
    {kMain, u"F4, Alt+Down", u"раскрыть список фильтров"},
    {kMain, u"Backspace", u"в списке фильтров: снять выбор фильтра"},

    {kFind, u"Ctrl+F", u"открыть строку, её текст выделен"},
    {kFind, u"Enter, Ctrl+G", u"следующая запись с этим текстом; после последней — с начала списка"},
    {kFind, u"Esc", u"закрыть строку; курсор остаётся на найденной записи"},

    {kEditor, u"Tab, Shift+Tab", u"к следующему (предыдущему) полю"},
    {kEditor, u"F4, Alt+Down", u"раскрыть список модуляций или типов сигнала"},
    {kEditor, u"Enter, Shift+Enter", u"в позывных и описании: новая строка"},
    {kEditor, u"Enter", u"на кнопке: нажать её («Сохранить», «Отмена»)"},
    {kEditor, u"Alt+П", u"«С приёмника»: частота приема и модуляция — с приёмника"},
    {kEditor, u"Esc", u"«Отмена»: закрыть, ничего не сохраняя"},

    {kFilters, u"Up, Down, Home, End", u"по фильтрам списка"},
    {kFilters, u"Ctrl+Delete", u"удалить фильтр под курсором после вопроса"},
    {kFilters, u"Tab, Shift+Tab", u"в списке — по столбцам, в остальном окне — по элементам"},
    {kFilters, u"Ctrl+Tab, Ctrl+Shift+Tab", u"из списка к следующему (предыдущему) элементу окна"},
    {kFilters, u"Enter, Shift+Enter", u"в условии: новая строка"},
    {kFilters, u"Enter", u"на кнопке: нажать её"},

    {kUnits, u"Up, Down, Left, Right", u"выбрать единицу, по кругу: от «Метрах» снова к «Герцах»"},
    {kUnits, u"Tab, Shift+Tab", u"к единицам (одна остановка на все пять) и к кнопкам"},
    {kUnits, u"Enter", u"на кнопке: нажать её («Сохранить», «Отмена»)"},

    {kReceiver, u"Tab, Shift+Tab", u"к следующему (предыдущему) полю"},
    {kReceiver, u"Enter", u"на кнопке: нажать её («Проверить», «OK», «Отмена»)"},
    {kReceiver, u"Esc", u"«Отмена»: закрыть, ничего не сохраняя"},

    {kBand, u"+, -", u"приблизить, отдалить (колесо мыши — вокруг указателя)"},
    {kBand, u"Left, Right, PgUp, PgDown", u"сдвиг по частоте (мышью — перетаскиванием)"},
    {kBand, u"Home", u"весь спектр, от 3 кГц до 3000 ГГц"},
    {kBand, u"F5",
     u"настроить приёмник на запись под курсором таблицы (щелчок по отметке ставит его на её запись)"},
    {kBand, u"F6", u"«Следить за приёмником»: включить или выключить; частота приёмника — зелёная линия"},
    {kBand, u"Esc", u"закрыть окно"},

    {kKeys, u"Esc", u"закрыть окно"},
};

} // namespace

// The length comes from the array's type, so a new row needs no count changed. The array and its
// literals last as long as the program, and a caller may keep the span.
std::span<const KeyEntry> keyTable()
{
    return kTable;
}

} // namespace forms
