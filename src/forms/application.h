#pragma once

class QApplication;

namespace forms {

// Loads Qt's own Russian texts for standard buttons and boxes ("Да", "Нет", "Отмена").
void installRussianTranslation(QApplication& app);

// Creates the four windows in their order (Main first, so the others can name its connection), with the
// old platform's keyboard for all of them.
void createWindows();

// Hides every window (the main window's hide closes the connection), then destroys them.
void destroyWindows();

} // namespace forms
