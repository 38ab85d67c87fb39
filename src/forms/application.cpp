#include "application.h"

#include "mainwindow.h"
#include "displayoptions.h"
#include "recordeditor.h"
#include "filtereditor.h"
#include "buttonkeys.h"
#include "numbers.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace forms {

void installRussianTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

QLocale programLocale(const QLocale& system)
{
    return data::programLocale(system);
}

void createWindows()
{
    platform::enterPressesButtons();
    Main = new TMain();
    Main->setObjectName(QStringLiteral("Main"));
    Freq_opt = new TFreq_opt();
    Freq_opt->setObjectName(QStringLiteral("Freq_opt"));
    Freq_edit = new TFreq_edit();
    Freq_edit->setObjectName(QStringLiteral("Freq_edit"));
    Filters_edit = new TFilters_edit();
    Filters_edit->setObjectName(QStringLiteral("Filters_edit"));
}

void destroyWindows()
{
    for (QWidget* w : {static_cast<QWidget*>(Filters_edit), static_cast<QWidget*>(Freq_edit),
                       static_cast<QWidget*>(Freq_opt), static_cast<QWidget*>(Main)}) {
        if (w)
            w->hide();
    }
    delete Filters_edit;
    Filters_edit = nullptr;
    delete Freq_edit;
    Freq_edit = nullptr;
    delete Freq_opt;
    Freq_opt = nullptr;
    delete Main;
    Main = nullptr;
}

} // namespace forms
