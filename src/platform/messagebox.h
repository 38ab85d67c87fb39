#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace platform {

// Every box the program shows goes through here, so that tests can answer it and read what it said.
class MessageBox {
public:
    enum class Kind { Error, Information, Confirmation, GridConfirmation };

    struct Shown {
        QWidget* owner = nullptr;
        Kind kind = Kind::Error;
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };
    // A test installs a handler; it is given each box instead of the user and returns the button
    // pressed. With no handler the real box is shown.
    using Handler = std::function<QMessageBox::StandardButton(const Shown&)>;
    static void setHandler(Handler handler);

    // The error box of the event-handler boundary.
    static void error(QWidget* owner, const QString& text);
    // Something the user should know that went right, with the information icon.
    static void information(QWidget* owner, const QString& text);

    // "Удалить запись?" owned by `owner`, Yes/No with the stop icon; true only for Yes.
    static bool confirmDeletion(QWidget* owner);

    // The grid's own confirmation before Ctrl+Delete removes the current row.
    static bool confirmGridDeletion(QWidget* owner);

    static QMessageBox::StandardButton show(const Shown& box);
};

} // namespace platform
