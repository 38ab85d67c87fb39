#pragma once

// Helpers every window of the program shares.

class QWidget;

namespace forms {

// The old platform's default font: "MS Sans Serif" at 11 pixels, with the system's fallback where it
// is not installed; buttons of the tool windows use 16 pixels.
void applyFormFont(QWidget* window, int pixelSize = 11);

// Centres a window on its screen; windows call it when first shown.
void centreOnScreen(QWidget* window);

// Sets the size of a window's client area, which for a main window lies below its menu bar.
void setClientSize(QWidget* window, int width, int height);

} // namespace forms
