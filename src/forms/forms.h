#pragma once

// Helpers every window of the program shares.

class QFont;
class QString;
class QLineEdit;
class QWidget;

#include "guard.h"

#include <QShowEvent>
#include <initializer_list>

namespace forms {

// The font every window, box and message is drawn in. It stands in for the old platform's "MS Sans
// Serif" at 11 pixels (8 points), which Linux does not have: Liberation Sans is close enough in width
// for every caption to fit the layouts drawn for that font. Buttons of the tool windows use 16 pixels.
QFont formFont(int pixelSize = 11);
void applyFormFont(QWidget* window, int pixelSize = 11);

// A message box, unless one of the same teller (`telling`) is on the screen: requests queued behind a failed
// one fail the same way while the first message is read, and the user is told once.
void tellOnce(bool& telling, QWidget* owner, const QString& text, bool error);

// Centres a window on its screen; windows call it when first shown.
void centreOnScreen(QWidget* window);

// Shows each box's text from its beginning (setting a text leaves the view at its end).
void showTextFromStart(std::initializer_list<QLineEdit*> boxes);

// What every window does on being shown: only a show anew counts (not a restore from the task bar), the
// first one centres the window, and the window's show handler runs through the handler guard.
template <class F> void windowShown(QWidget* window, QShowEvent* event, bool& shownBefore, F&& formShow)
{
    if (event->spontaneous())
        return;
    if (!shownBefore) {
        shownBefore = true;
        centreOnScreen(window);
    }
    platform::guarded(window, std::forward<F>(formShow));
}

// Sets the size of a window's client area, which for a main window lies below its menu bar.
void setClientSize(QWidget* window, int width, int height);

} // namespace forms
