#include "programwindows.h"

#include "buttonkeys.h"
#include "connection.h"
#include "displayoptions.h"
#include "filtereditor.h"
#include "mainwindow.h"
#include "recordeditor.h"

namespace forms {

ProgramWindows::ProgramWindows()
{
    platform::enterPressesButtons();
    m_connection = std::make_unique<data::Connection>();
    m_connection->setConnectionString(data::Connection::defaultConnectionString());
    m_mainWindow = std::make_unique<MainWindow>(*m_connection);
    m_displayOptions = std::make_unique<DisplayOptions>(*m_mainWindow->commandQuery, *m_mainWindow);
    m_recordEditor = std::make_unique<RecordEditor>(*m_connection, *m_mainWindow);
    m_filterEditor = std::make_unique<FilterEditor>(*m_connection, *m_mainWindow);

    MainWindow* main = m_mainWindow.get();
    QObject::connect(main, &MainWindow::displayOptionsRequested, m_displayOptions.get(), &QWidget::show);
    QObject::connect(main, &MainWindow::filterEditorRequested, m_filterEditor.get(), &QWidget::show);
    RecordEditor* editor = m_recordEditor.get();
    QObject::connect(main, &MainWindow::editorRequested, editor, &RecordEditor::bringUp);
    QObject::connect(main, &MainWindow::editRequested, editor, &RecordEditor::editCurrent);
    QObject::connect(main, &MainWindow::addRequested, editor, &RecordEditor::addNew);
    // The windows that show the open log's records or settings close before another log takes its place.
    QObject::connect(main, &MainWindow::logChanging, main, [this] {
        for (QWidget* w : toolsFirst()) {
            if (w != m_mainWindow.get() && w->isVisible())
                w->hide();
        }
    });
}

ProgramWindows::~ProgramWindows()
{
    for (QWidget* w : toolsFirst())
        w->hide();
    m_filterEditor.reset();
    m_recordEditor.reset();
    m_displayOptions.reset();
    m_mainWindow.reset();
}

void ProgramWindows::hideAll()
{
    for (QWidget* w : toolsFirst()) {
        if (w->isVisible())
            w->hide();
    }
}

std::array<QWidget*, 4> ProgramWindows::toolsFirst() const
{
    return {m_filterEditor.get(), m_recordEditor.get(), m_displayOptions.get(), m_mainWindow.get()};
}

} // namespace forms
