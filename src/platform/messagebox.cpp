#include "messagebox.h"

#include <QApplication>
#include <QWidget>

namespace platform {

namespace {
MessageBox::Handler& handler()
{
    static MessageBox::Handler h;
    return h;
}
} // namespace

void MessageBox::setHandler(Handler h)
{
    handler() = std::move(h);
}

QMessageBox::StandardButton MessageBox::show(const Shown& box)
{
    if (handler())
        return handler()(box);
    QMessageBox mb(box.icon, box.caption, box.text, box.buttons, box.owner);
    if (box.buttons & QMessageBox::No)
        mb.setDefaultButton(QMessageBox::No);
    return QMessageBox::StandardButton(mb.exec());
}

void MessageBox::error(QWidget* owner, const QString& text)
{
    Shown box;
    box.owner = owner;
    box.kind = Kind::Error;
    box.caption = QStringLiteral("Ошибка");
    box.text = text;
    box.icon = QMessageBox::Critical;
    box.buttons = QMessageBox::Ok;
    show(box);
}

bool MessageBox::confirmDeletion(QWidget* owner)
{
    Shown box;
    box.owner = owner;
    box.kind = Kind::Confirmation;
    box.caption = QStringLiteral("Запрос на подтверждение");
    box.text = QStringLiteral("Удалить запись?");
    box.icon = QMessageBox::Critical;
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    return show(box) == QMessageBox::Yes;
}

bool MessageBox::confirmGridDeletion(QWidget* owner)
{
    Shown box;
    box.owner = owner;
    box.kind = Kind::GridConfirmation;
    box.caption = QStringLiteral("Подтверждение");
    box.text = QStringLiteral("Удалить запись?");
    box.icon = QMessageBox::Question;
    box.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    return show(box) == QMessageBox::Ok;
}

} // namespace platform
