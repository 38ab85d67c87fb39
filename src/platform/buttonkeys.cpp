#include "buttonkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace platform {

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // Key events go to the focused widget, so a button receiving one has the focus.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        return true;
    }
};

} // namespace

void enterPressesButtons()
{
    // The filter goes with the application, and with it the guard.
    static QPointer<EnterPressesButtons> installed;
    if (installed)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    installed = new EnterPressesButtons(app);
    app->installEventFilter(installed);
}

} // namespace platform
