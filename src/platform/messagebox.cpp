#include "messagebox.h"

#include "captionwidth.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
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
    // The box sizes itself to its text; a short question under a long caption («Удалить запись?») would
    // have the window manager cut the caption. A row as wide as the caption needs keeps it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(mb.layout()))
        grid->addItem(
            new QSpacerItem(captionWidth(box.caption), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    // As on the old platform, the first button is the default: Enter answers «Да» (or OK).
    if (box.buttons & QMessageBox::Yes)
        mb.setDefaultButton(QMessageBox::Yes);
    else if (box.buttons & QMessageBox::Ok)
        mb.setDefaultButton(QMessageBox::Ok);
    return QMessageBox::StandardButton(mb.exec());
}

void MessageBox::error(QWidget* owner, const QString& text)
{
    show({owner, Kind::Error, QStringLiteral("Ошибка"), text, QMessageBox::Critical, QMessageBox::Ok});
}

void MessageBox::information(QWidget* owner, const QString& text)
{
    show({owner, Kind::Information, QStringLiteral("Сообщение"), text, QMessageBox::Information,
          QMessageBox::Ok});
}

bool MessageBox::confirmDeletion(QWidget* owner)
{
    return show({owner, Kind::Confirmation, QStringLiteral("Запрос на подтверждение"),
                 QStringLiteral("Удалить запись?"), QMessageBox::Critical,
                 QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

bool MessageBox::confirmGridDeletion(QWidget* owner)
{
    return show({owner, Kind::GridConfirmation, QStringLiteral("Подтверждение"),
                 QStringLiteral("Удалить запись?"), QMessageBox::Question,
                 QMessageBox::Ok | QMessageBox::Cancel}) == QMessageBox::Ok;
}

} // namespace platform
