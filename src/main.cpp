#include "Unit1.h"
#include "application.h"
#include "forms.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Справочник наблюдений"));
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(forms::programLocale());
    // Message boxes, menus and tooltips in the windows' font.
    QApplication::setFont(forms::formFont());
    forms::installRussianTranslation(app);

    forms::createWindows();
    Main->show();
    const int rc = QApplication::exec();
    forms::destroyWindows();
    return rc;
}
