#include "application.h"
#include "forms.h"
#include "guard.h"
#include "mainwindow.h"
#include "programwindows.h"
#include "toolcommand.h"
#include "userfolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

const char kUsage[] = "radiolog — Справочник наблюдений, журнал наблюдаемых радиосигналов.\n"
                      "\n"
                      "Использование:\n"
                      "  radiolog\n"
                      "      открыть журнал log.mdb в текущей папке\n"
                      "  radiolog ФАЙЛ\n"
                      "      открыть журнал ФАЙЛ; если его нет, предложить создать новый, пустой\n"
                      "  radiolog --menu\n"
                      "      открыть журнал в папке пользователя ~/.local/share/radiolog (так программу\n"
                      "      запускает меню); если журнала там нет, сначала создать пустой командой\n"
                      "      «logdb create log.mdb»\n"
                      "  radiolog --version\n"
                      "      показать версию программы\n"
                      "  radiolog --help\n"
                      "      показать эту справку\n";

bool hasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // A limit on the size of files (ulimit -f) then fails the write with EFBIG, which is said in words,
    // instead of killing the process half way through a copy.
    std::signal(SIGXFSZ, SIG_IGN);
    // Answered before the windowing system is reached, so they work without a display.
    if (hasArgument(argc, argv, "--version")) {
        std::fputs("radiolog " RADIOLOG_VERSION "\n", stdout);
        return 0;
    }
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    QApplication app(argc, argv);
    // The log named on the command line, read after the windowing system took its own options.
    QString logFile;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (!argument.startsWith(u'-'))
            logFile = QFileInfo(argument).absoluteFilePath();
    }
    QApplication::setApplicationName(QStringLiteral("Справочник наблюдений"));
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(forms::programLocale());
    // Message boxes, menus and tooltips in the windows' font.
    QApplication::setFont(forms::formFont());
    forms::installRussianTranslation(app);

    // When the folder cannot be prepared, the error box says why and the main window then reports the
    // missing log as it does from any folder.
    if (hasArgument(argc, argv, "--menu"))
        platform::guarded(nullptr, [] {
            const QString folder = forms::prepareUserFolder(data::logdbExecutable());
            if (!QDir::setCurrent(folder))
                throw std::runtime_error(QStringLiteral("Не удалось перейти в папку журнала %1.")
                                             .arg(QDir::toNativeSeparators(folder))
                                             .toStdString());
        });

    forms::ProgramWindows windows;
    if (!logFile.isEmpty())
        platform::guarded(nullptr, [&] { windows.mainWindow().startOn(logFile); });
    windows.mainWindow().show();
    return QApplication::exec();
}
