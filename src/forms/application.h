#pragma once

#include <QLocale>

class QApplication;

namespace forms {

// Loads Qt's own Russian texts for standard buttons and boxes ("Да", "Нет", "Отмена").
void installRussianTranslation(QApplication& app);

// The locale dates and numbers follow: the one the user chose, or Russian, the program's own language,
// where none was chosen (the C and POSIX locales, which would show "22 Dec 2026" and "145.5").
QLocale programLocale(const QLocale& system = QLocale::system());

} // namespace forms
