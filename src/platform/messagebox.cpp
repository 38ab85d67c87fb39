#include "messagebox.h"

#include "captionwidth.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QIcon>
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
    if (!box.choices.isEmpty()) {
        // Answers named by their own words: the yes and no signs of the style would say something else.
        for (const auto& [button, text] : {std::pair{QMessageBox::Yes, box.choices.value(0)},
                                           std::pair{QMessageBox::No, box.choices.value(1)}}) {
            mb.button(button)->setText(text);
            mb.button(button)->setIcon(QIcon());
        }
        if (QAbstractButton* cancel = mb.button(QMessageBox::Cancel))
            cancel->setText(QStringLiteral("Отмена"));
    }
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

int MessageBox::choose(QWidget* owner, const QString& caption, const QString& text, const QString& first,
                       const QString& second)
{
    Shown box{owner, Kind::Choice,          caption,
              text,  QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel};
    box.choices = {first, second};
    switch (show(box)) {
    case QMessageBox::Yes:
        return 0;
    case QMessageBox::No:
        return 1;
    default:
        return -1;
    }
}

} // namespace platform
