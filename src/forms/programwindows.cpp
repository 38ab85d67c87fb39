/*
 * Builds the program's windows around one log connection and one receiver control, and joins them
 * by signals. The main window comes first because the others are built from its queries and
 * commands; it then only emits requests, and the connections made in the constructor carry them to
 * the window that answers. Two windows are made on first request, so their pointers may be null
 * wherever the windows are walked through. Closing down runs the opposite way, with users
 * destroyed before what they use.
 */
#include "programwindows.h"

#include "bandwindow.h"
#include "buttonkeys.h"
#include "connection.h"
#include "control.h"
#include "displayoptions.h"
#include "filtereditor.h"
#include "mainwindow.h"
#include "query.h"
#include "receivercommands.h"
#include "receiversettings.h"
#include "receptionlist.h"
#include "recordeditor.h"
#include "scancommands.h"

namespace forms {

ProgramWindows::ProgramWindows()
{
    platform::enterPressesButtons();
    m_connection = std::make_unique<data::Connection>();
    m_connection->setConnectionString(data::Connection::defaultConnectionString());
    m_receiver = std::make_unique<receiver::Control>();
    m_mainWindow = std::make_unique<MainWindow>(*m_connection, *m_receiver);
    // The main window has to be complete here: its commandQuery is dereferenced and its
    // receiverCommands is handed on below.
    m_displayOptions = std::make_unique<DisplayOptions>(*m_mainWindow->commandQuery, *m_mainWindow);
    m_recordEditor =
        std::make_unique<RecordEditor>(*m_connection, *m_mainWindow, m_mainWindow->receiverCommands);
    m_filterEditor = std::make_unique<FilterEditor>(*m_connection, *m_mainWindow);

    MainWindow* main = m_mainWindow.get();
    QObject::connect(main, &MainWindow::displayOptionsRequested, m_displayOptions.get(), &QWidget::show);
    QObject::connect(main, &MainWindow::filterEditorRequested, m_filterEditor.get(), &QWidget::show);
    RecordEditor* editor = m_recordEditor.get();
    editor->receptionList->setMarker(main->scanCommands);
    // Receptions added by a scan go straight to the editor's list, without the main window passing
    // them on.
    QObject::connect(main->scanCommands, &ScanCommands::receptionAdded, editor->receptionList,
                     &ReceptionList::receptionAdded);
    QObject::connect(main, &MainWindow::editorRequested, editor, &RecordEditor::bringUp);
    QObject::connect(main, &MainWindow::editRequested, editor, &RecordEditor::editCurrent);
    QObject::connect(main, &MainWindow::addRequested, editor, &RecordEditor::addNew);
    QObject::connect(main, &MainWindow::addAtRequested, editor, &RecordEditor::addAt);
    // Made when first asked for: its model list loads every Hamlib backend, about 10 MB.
    QObject::connect(main, &MainWindow::receiverSettingsRequested, main, [this] {
        ReceiverSettings& settings = receiverSettings();
        data::Query* list = m_mainWindow->listQuery;
        // Without an open list standing on a record, the settings window gets a null handle and
        // key 0, which disables its skip box.
        const bool onRecord = list->isActive() && list->recordNumber() >= 1 && m_connection->isOpen();
        // Must come before show(): the window reads this pair when it loads its boxes.
        settings.setScanRecord(onRecord ? m_connection->handle() : nullptr,
                               onRecord ? list->field(QStringLiteral("k")).asInteger() : 0);
        settings.show();
        settings.raise();
        settings.activateWindow();
    });
    QObject::connect(main, &MainWindow::bandWindowRequested, main, [this] {
        BandWindow& band = bandWindow();
        band.show();
        band.raise();
        band.activateWindow();
    });
    // The windows that show the open log's records or settings close before another log takes its place.
    QObject::connect(main, &MainWindow::logChanging, main, [this] {
        // The main window is passed over, since hiding it would close the connection.
        for (QWidget* w : toolsFirst()) {
            if (w && w != m_mainWindow.get() && w->isVisible())
                w->hide();
        }
    });
}

ProgramWindows::~ProgramWindows()
{
    for (QWidget* w : toolsFirst()) {
        if (w)
            w->hide();
    }
    // Users go before what they use: the band window holds the main window's receiverCommands, and
    // the settings window holds a plain pointer to the control. The connection is not reset here;
    // as the first member declared it is destroyed last.
    m_bandWindow.reset();
    m_receiverSettings.reset();
    m_filterEditor.reset();
    m_recordEditor.reset();
    m_displayOptions.reset();
    m_mainWindow.reset();
    m_receiver.reset();
}

void ProgramWindows::hideAll()
{
    for (QWidget* w : toolsFirst()) {
        if (w && w->isVisible())
            w->hide();
    }
}

ReceiverSettings& ProgramWindows::receiverSettings()
{
    if (!m_receiverSettings)
        m_receiverSettings = std::make_unique<ReceiverSettings>(m_receiver.get());
    return *m_receiverSettings;
}

BandWindow& ProgramWindows::bandWindow()
{
    if (!m_bandWindow)
        m_bandWindow = std::make_unique<BandWindow>(*m_mainWindow, m_mainWindow->receiverCommands);
    return *m_bandWindow;
}

std::array<QWidget*, 6> ProgramWindows::toolsFirst() const
{
    // Entries are null for the two windows not yet asked for, so callers test each pointer.
    return {m_bandWindow.get(),   m_receiverSettings.get(), m_filterEditor.get(),
            m_recordEditor.get(), m_displayOptions.get(),   m_mainWindow.get()};
}

} // namespace forms
