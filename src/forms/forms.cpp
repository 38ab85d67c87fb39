#include "forms.h"

#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

namespace forms {

void applyFormFont(QWidget* window, int pixelSize)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    window->setFont(font);
}

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void setClientSize(QWidget* window, int width, int height)
{
    int menu = 0;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuBar())
        menu = main->menuBar()->sizeHint().height();
    window->resize(width, height + menu);
}

} // namespace forms
