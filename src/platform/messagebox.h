#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace platform {

// Every box the program shows goes through here, so that tests can answer it and read what it said.
class MessageBox {
public:
    enum class Kind { Error, Information, Confirmation, GridConfirmation, Choice };

    struct Shown {
        QWidget* owner = nullptr;
        Kind kind = Kind::Error;
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // A choice's two answers, the captions of Yes (the default) and No.
        QStringList choices = {};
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

    // A question with two answers named by their own captions and «Отмена»: 0 for the first (the default,
    // Enter), 1 for the second, -1 for «Отмена» or Esc.
    static int choose(QWidget* owner, const QString& caption, const QString& text, const QString& first,
                      const QString& second);

    static QMessageBox::StandardButton show(const Shown& box);
};

} // namespace platform
