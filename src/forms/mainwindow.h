#pragma once

#include "jetimport.h"
#include "liststatement.h"
#include "mainlist.h"
#include "recordfind.h"

#include <QList>
#include <QMainWindow>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrequencyPanel;
class QAction;
class QDateTime;
class QLabel;
class QTimer;
class QMenu;
class QMenuBar;

namespace data {
class Connection;
class Query;
} // namespace data

namespace forms {
class DailyCopy;
class FindBar;
class RecordToolTip;
} // namespace forms

namespace receiver {
class Control;
}

class ScanCommands;
class ReceiverCommands;

namespace platform {
class ComboBox;
class DataGrid;
class DataSource;
} // namespace platform

namespace Ui {
class MainWindow;
}

// One saved filter as the chooser holds it.
struct FilterEntry {
    int32_t position = 0; // in the chooser and in the cache
    int32_t key = 0;
    int32_t order = 0;
    QString name;
    QString condition; // empty for none
};

// The main window: the list of observations, the filter chooser, the position label, the menu. It opens
// no other window itself: it asks for them by its signals, which the program connects.
class MainWindow : public QMainWindow, public MainList {
    Q_OBJECT
public:
    // `receiver` is the program's one receiver control; the window tunes it, follows it and lends it to the
    // editor's «С приёмника» through receiverCommands.
    MainWindow(data::Connection& connection, receiver::Control& receiver, QWidget* parent = nullptr);
    ~MainWindow() override;

    QLabel* filterCaption;
    platform::ComboBox* filterChooser;
    platform::DataGrid* grid;
    QLabel* positionLabel;
    QMenuBar* mainMenu;
    QMenu* fileMenu;
    QMenu* recordMenu; // «Запись»: its items are added by addRecordCommands()
    QMenu* settingsMenu;
    QMenu* helpMenu;
    QAction* newLogAction; // «Создать журнал…»
    QAction* openLogAction;
    QAction* exportAction;
    QAction* addFromFileAction;
    QAction* backupAction;
    QAction* exitAction;
    QAction* displayOptionsAction;
    QAction* filtersAction;
    // «Запись»: the grid's own keys, shown in the items' texts; the keys stay the grid's.
    QAction* addRecordAction;
    QAction* editRecordAction;
    QAction* deleteRecordAction;
    QAction* tuneAction;            // F5
    QAction* bandAction;            // F7, «Диапазон»
    QAction* receiverAction;        // «Настройки» › «Приёмник…»
    QAction* followAction;          // F6, checkable
    QAction* onAirAction;           // F8, checkable: «В эфире сейчас»
    QAction* panelAction;           // F9, checkable: the panel «Что на этой частоте»
    FrequencyPanel* frequencyPanel; // under the grid while panelAction is on
    QTimer* onAirTimer;             // the turn of the next minute while «В эфире сейчас» is on
    forms::FindBar* findBar; // under the grid; its actions are «Найти…» and «Найти далее»
    QLabel* followLabel;     // beside the position label while following
    ReceiverCommands* receiverCommands;
    QAction* markAction; // F11, «Отметить приём»
    QAction* scanAction; // F10, «Сканировать список», checkable
    ScanCommands* scanCommands;
    QAction* keysAction;
    QAction* aboutAction;
    QList<QAction*> recentLogActions; // «&1 /path/log.mdb»…, most recent first

    data::Connection* connection;
    data::Query* listQuery; // the observations the grid shows
    platform::DataSource* listSource;
    data::Query* commandQuery; // the unit's read, the delete; the display options window runs its own here
    data::Query* filterQuery;  // the saved filters, read into the chooser
    platform::DataSource* filterSource;

    // The filter cache: entry i describes item i of the chooser. It grows with the table.
    std::vector<FilterEntry> filterCache;
    int32_t lastFilter = -1;

    void openLog();
    void closeLog();
    void fitToWindow();
    void fillFilterChooser();
    void openList();
    void updatePositionLabel();
    void gridDoubleClicked();
    void gridKeyReleased(quint16& key, Qt::KeyboardModifiers modifiers);
    void filterChosen();
    // What «now» is for «В эфире сейчас» and the panel (UTC); the program's clock unless a test sets one.
    void setClock(std::function<QDateTime()> clock);
    // Fills «Запись» and the receiver's items of «Настройки».
    void addRecordCommands();

    // «Создать журнал…»: the file dialog, then createLogFile().
    void chooseNewLogFile();
    // An empty log made at `path` (never over an existing file) and opened in place of the open one.
    void createLogFile(const QString& path);
    // The log the program was started for (`radiolog FILE`), before the first show opens it: a missing one
    // is offered creation.
    void startOn(const QString& path);
    // «Открыть журнал…»: the file dialog, then openLogFile().
    void chooseLogFile();
    // Opens `path` in place of the open log: a file that cannot be opened says why and the open log stays;
    // an old Jet log offers its conversion in place. True when `path` is open.
    bool openLogFile(const QString& path);
    // The title while another log than the folder's is open: "second.mdb (~/радио) — Справочник наблюдений".
    static QString logTitle(const QString& path);
    void showExport();
    void showAdd();
    void showKeys();
    void showAbout();

    data::Query& list() override { return *listQuery; }
    void rebuildList() override;
    void requeryAt(qint64 key) override;
    QWidget& listWindow() override { return *this; }

signals:
    void displayOptionsRequested();
    void filterEditorRequested();
    // The record editor brought up as it is (a double-click), or for the current record (F3) or a new one
    // (Insert) from its next show.
    void editorRequested();
    void editRequested();
    void addRequested();
    // «Новая запись…» of the panel: a new record at that frequency, with the receiver's modulation.
    void addAtRequested(double hz);
    void receiverSettingsRequested();
    void bandWindowRequested();
    // Another log is about to take the open one's place: the windows showing its records close.
    void logChanging();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addFileCommands();
    void addHelpCommands();
    void updateRecentLogs();
    bool switchLog(const QString& path);
    // An old Jet log converted where it lies, once the user agrees; none when declined.
    std::optional<exchange::ImportSummary> bringOverOldLog(const QString& jetFile);
    // What came over, in the user's words, once the new log is open.
    void showBroughtOver(const exchange::ImportSummary& summary);
    void showOpenNotice();
    QSize outerSize() const;
    void deleteCurrentRecord();
    // The list's cursor to the record of that key; it stays where it is when the key is not in the list.
    void moveToKey(qint64 key);
    data::RecordFinder::Job find(const QString& text, data::RecordFinder::From from);
    QString rowToolTip(int record);
    void showFollowStatus(const QString& text);
    // «В эфире сейчас» switched, or its minute turned: the list opened anew about the same record.
    void reopenOnAir();
    void startOnAirTimer();
    [[noreturn]] void rethrowListError(const std::exception_ptr& error) const;

    std::unique_ptr<Ui::MainWindow> ui;
    bool m_shownBefore = false;
    QString m_listFilter;     // the name of the filter the list was opened with; empty without a condition
    QSize m_fittedTo;         // the outer size the grid was last fitted to
    QString m_listCondition;  // the condition the list was opened with; empty for none
    QString m_listExpression; // the display unit's expression the list shows the frequency by
    std::unique_ptr<forms::RecordToolTip> m_toolTip;
    QAction* m_recentSeparator = nullptr;
    forms::DailyCopy* m_dailyCopy = nullptr;
    QString m_filterCondition; // the chosen filter's alone, without «В эфире сейчас»
    std::function<QDateTime()> m_clock;
};

// The list's statement and display units, under the names the window has always used.
using data::DisplayUnit;
using data::displayUnit;
using data::listQueryText;
