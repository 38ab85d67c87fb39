/*
 * Installs Qt's Russian translation on the application and passes the choice of locale on to the
 * data layer.
 */
#include "application.h"

#include "numbers.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace forms {

void installRussianTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    // When no catalogue is found the translator is deleted, and Qt's texts stay as they were.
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

} // namespace forms
