/*
 * Helpers that give windows their font, position and size and show messages; they keep no state,
 * and the flag in tellOnce() belongs to its caller.
 */
#include "forms.h"

#include "messagebox.h"

#include <QFont>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>

namespace forms {

QFont formFont(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points, so the text keeps its proportion to layouts of fixed pixel size.
    font.setPixelSize(pixelSize);
    return font;
}

void applyFormFont(QWidget* window, int pixelSize)
{
    window->setFont(formFont(pixelSize));
}

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // move() places the frame's corner, hence the frame's size: a 600x400 frame in a 1920x1040
    // area at 0,0 goes to 659,319.
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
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

void tellOnce(bool& telling, QWidget* owner, const QString& text, bool error)
{
    if (telling)
        return;
    telling = true;
    // Lowers the flag even if the box throws; the caller's flag must outlive this call.
    const auto done = qScopeGuard([&telling] { telling = false; });
    if (error)
        platform::MessageBox::error(owner, text);
    else
        platform::MessageBox::information(owner, text);
}

} // namespace forms
