#pragma once

// Helpers every window of the program shares.

class QLabel;
class QLineEdit;
class QWidget;

#include "guard.h"

#include <QShowEvent>
#include <initializer_list>

namespace forms {

// The old platform's default font: "MS Sans Serif" at 11 pixels, with the system's fallback where it
// is not installed; buttons of the tool windows use 16 pixels.
void applyFormFont(QWidget* window, int pixelSize = 11);

// Centres a window on its screen; windows call it when first shown.
void centreOnScreen(QWidget* window);

// Narrows a label's font just enough for its text to fit `width` pixels. Layouts are drawn for the old
// platform's font; the font that stands in for it may be wider, and a caption cut off by the box beside
// it would no longer say what the box is for.
void fitLabel(QLabel* label, int width);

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
