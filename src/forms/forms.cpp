#include "forms.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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

void fitLabel(QLabel* label, int width)
{
    QFont font = label->font();
    for (int stretch = 100; stretch >= 70; stretch -= 5) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= width)
            break;
    }
    label->setFont(font);
    label->adjustSize();
}

void showTextFromStart(std::initializer_list<QLineEdit*> boxes)
{
    for (QLineEdit* box : boxes)
        box->setCursorPosition(0);
}

void setClientSize(QWidget* window, int width, int height)
{
    int menu = 0;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuBar())
        menu = main->menuBar()->sizeHint().height();
    window->resize(width, height + menu);
}

} // namespace forms
