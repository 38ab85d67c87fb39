#pragma once

#include <array>
#include <memory>

class QWidget;

class MainWindow;
class DisplayOptions;
class RecordEditor;
class FilterEditor;
class ReceiverSettings;
class BandWindow;

namespace receiver {
class Control;
}

namespace data {
class Connection;
}

namespace forms {

// The program's windows over one connection to the log and one control of the receiver. They are made in
// their order, the main window first, each given what it uses; the main window's requests for the others are
// wired here, so no window reaches another through a global.
class ProgramWindows {
public:
    // With the old platform's keyboard for all of them.
    ProgramWindows();
    // Hides every window (the main window's hide closes the connection), then destroys them.
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    data::Connection& connection() { return *m_connection; }
    MainWindow& mainWindow() { return *m_mainWindow; }
    DisplayOptions& displayOptions() { return *m_displayOptions; }
    RecordEditor& recordEditor() { return *m_recordEditor; }
    FilterEditor& filterEditor() { return *m_filterEditor; }
    // The «Приёмник» window, made when first asked for.
    ReceiverSettings& receiverSettings();
    // The «Диапазон» window, made when first asked for.
    BandWindow& bandWindow();
    receiver::Control& receiver() { return *m_receiver; }

    // Hides every visible window, the tool windows first.
    void hideAll();

private:
    std::array<QWidget*, 6> toolsFirst() const;

    std::unique_ptr<data::Connection> m_connection;
    std::unique_ptr<receiver::Control> m_receiver;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<DisplayOptions> m_displayOptions;
    std::unique_ptr<RecordEditor> m_recordEditor;
    std::unique_ptr<FilterEditor> m_filterEditor;
    std::unique_ptr<ReceiverSettings> m_receiverSettings;
    std::unique_ptr<BandWindow> m_bandWindow;
};

} // namespace forms
