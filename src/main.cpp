#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Справочник наблюдений"));
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(forms::programLocale());
    forms::installRussianTranslation(app);

    forms::createWindows();
    Main->show();
    const int rc = QApplication::exec();
    forms::destroyWindows();
    return rc;
}
