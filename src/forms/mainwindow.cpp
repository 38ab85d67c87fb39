#include "mainwindow.h"

#include "aboutdialog.h"
#include "backupdialog.h"
#include "combobox.h"
#include "connection.h"
#include "dailycopy.h"
#include "datagrid.h"
#include "datasource.h"
#include "dberror.h"
#include "exchangedialogs.h"
#include "files.h"
#include "findbar.h"
#include "forms.h"
#include "frequencypanel.h"
#include "guard.h"
#include "jetimport.h"
#include "keyshelp.h"
#include "messagebox.h"
#include "newlog.h"
#include "query.h"
#include "querymodel.h"
#include "receivercommands.h"
#include "receptions.h"
#include "recordtooltip.h"
#include "scancommands.h"
#include "scheduletable.h"
#include "schema.h"
#include "settingsfile.h"
#include "ui_mainwindow.h"
#include "usersettings.h"
#include "utf8.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

using data::utf8;
using platform::connectGuarded;
using platform::guarded;

MainWindow::MainWindow(data::Connection& logConnection, receiver::Control& receiver, QWidget* parent)
    : QMainWindow(parent), connection(&logConnection), ui(std::make_unique<Ui::MainWindow>()),
      m_toolTip(std::make_unique<forms::RecordToolTip>()),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    ui->setupUi(this);
    filterCaption = ui->filterCaption;
    filterChooser = ui->filterChooser;
    grid = ui->grid;
    positionLabel = ui->positionLabel;
    mainMenu = ui->mainMenu;
    settingsMenu = ui->settingsMenu;
    displayOptionsAction = ui->displayOptionsAction;
    filtersAction = ui->filtersAction;

    // «Файл» and «Запись» in front of «Настройки», «Справка» after it.
    fileMenu = new QMenu(utf8("&Файл"), mainMenu);
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    recordMenu = new QMenu(utf8("&Запись"), mainMenu);
    recordMenu->setObjectName(QStringLiteral("recordMenu"));
    mainMenu->insertMenu(settingsMenu->menuAction(), fileMenu);
    mainMenu->insertMenu(settingsMenu->menuAction(), recordMenu);
    helpMenu = mainMenu->addMenu(utf8("&Справка"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    addFileCommands();
    addHelpCommands();

    forms::applyFormFont(this);
    // A menu opens as a window of its own, which takes no font from this one.
    // That holds for the menu bar's own ones too.
    for (QMenu* menu : mainMenu->findChildren<QMenu*>())
        forms::applyFormFont(menu);
    forms::setClientSize(this, 393, 344);
    positionLabel->adjustSize();
    filterCaption->adjustSize();
    // The design-time text, seen until the filters are read.
    filterChooser->setText(QStringLiteral("ComboBox1"));

    listQuery = new data::Query(connection, this);
    listQuery->setObjectName(QStringLiteral("listQuery"));
    commandQuery = new data::Query(connection, this);
    commandQuery->setObjectName(QStringLiteral("commandQuery"));
    filterQuery = new data::Query(connection, this);
    filterQuery->setObjectName(QStringLiteral("filterQuery"));
    listSource = new platform::DataSource(this);
    listSource->setObjectName(QStringLiteral("listSource"));
    listSource->setDataSet(listQuery);
    filterSource = new platform::DataSource(this);
    filterSource->setObjectName(QStringLiteral("filterSource"));
    filterSource->setDataSet(filterQuery);
    grid->setDataSource(listSource);
    // A window made wider gives the room to the last column instead of leaving it blank.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setFocus();
    grid->queryModel()->setRowToolTip([this](int record) { return rowToolTip(record); });
    // A closed list leaves no statement on the file.
    connect(listQuery, &data::Query::rowsChanged, this, [this] { m_toolTip->forget(); });

    findBar = new forms::FindBar(
        [this](const QString& text, data::RecordFinder::From from) { return find(text, from); },
        [this](qint64 key) { moveToKey(key); }, this);
    findBar->setParent(centralWidget());
    findBar->hide();
    findBar->installEventFilter(this);
    connect(findBar, &forms::FindBar::closed, grid, [this] { grid->setFocus(); });
    followLabel = new QLabel(centralWidget());
    followLabel->setObjectName(QStringLiteral("followLabel"));
    followLabel->hide();
    receiverCommands = new ReceiverCommands(
        &receiver, listQuery, [this](qint64 key) { moveToKey(key); }, [this] { return m_listCondition; },
        [this](const QString& text) { showFollowStatus(text); }, this);
    frequencyPanel = new FrequencyPanel(*this, receiverCommands, centralWidget());
    frequencyPanel->hide();
    frequencyPanel->installEventFilter(this);
    connect(frequencyPanel, &FrequencyPanel::newRecordRequested, this, &MainWindow::addAtRequested);
    onAirTimer = new QTimer(this);
    onAirTimer->setObjectName(QStringLiteral("onAirTimer"));
    onAirTimer->setSingleShot(true);
    connectGuarded(onAirTimer, &QTimer::timeout, this, [this] {
        if (onAirAction->isChecked())
            reopenOnAir();
        frequencyPanel->refresh();
        startOnAirTimer();
    });
    scanCommands = new ScanCommands(
        &receiver, listQuery, [this](qint64 key) { moveToKey(key); }, [this] { return m_listCondition; },
        [this](const QString& text) { showFollowStatus(text); }, this);
    scanCommands->watchKeys(grid);
    addRecordCommands();
    // The day's copy of the log, before the first write of each day through this connection.
    m_dailyCopy = new forms::DailyCopy(*connection, this);

    connectGuarded(listSource, &platform::DataSource::dataChange, this, [this] { updatePositionLabel(); });
    // The rest of a long list is read after the show: a failure there reads as one before it.
    connectGuarded(listSource, &platform::DataSource::readError, this,
                   [this](const std::exception_ptr& error) { rethrowListError(error); });
    connectGuarded(filterChooser, &platform::ComboBox::change, this, [this] { filterChosen(); });
    connect(displayOptionsAction, &QAction::triggered, this, &MainWindow::displayOptionsRequested);
    connect(filtersAction, &QAction::triggered, this, &MainWindow::filterEditorRequested);
    connectGuarded(grid, &platform::DataGrid::dblClick, this, [this] { gridDoubleClicked(); });
    connectGuarded(
        grid, &platform::DataGrid::keyUp, this,
        [this](quint16& key, Qt::KeyboardModifiers modifiers) { gridKeyReleased(key, modifiers); });
    // The file could not be opened when the window was shown (another program held its lock) and a later
    // action has opened it: the chooser and the list are filled as the show would have, once that action
    // is done.
    // A side file set aside while the log is open is news, told after the statement that found it.
    connection->setSideFileHandler([this](const QString& words) {
        QTimer::singleShot(0, this, [this, words] { platform::MessageBox::information(this, words); });
    });
    connection->setReopenedHandler([this] {
        QTimer::singleShot(0, this, [this] {
            guarded(this, [this] {
                showOpenNotice();
                fillFilterChooser();
                openList();
            });
        });
    });
}

MainWindow::~MainWindow()
{
    connection->setSideFileHandler({});
    grid->setDataSource(nullptr);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Installing it again on a later show keeps it once.
    if (windowHandle())
        windowHandle()->installEventFilter(this);
    forms::windowShown(this, event, m_shownBefore, [this] { openLog(); });
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: the connection stays open
    guarded(this, [this] { closeLog(); });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The bar makes a menu of its own for the items a narrow window has no room for, also a window.
    for (QMenu* menu : mainMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        forms::applyFormFont(menu);
    guarded(this, [this] { fitToWindow(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The find line and the panel take their room from the grid while they are shown.
    if ((watched == findBar || watched == frequencyPanel) &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        guarded(this, [this] { fitToWindow(); });
    // The window manager's frame comes once the window is on the screen, without a resize, and the layout
    // rule counts it: the grid is fitted again when the window is activated. Asked any earlier (at
    // the first expose), Qt may not know the frame yet and keep it unknown until the next move or resize.
    if (watched == windowHandle() && event->type() == QEvent::FocusIn && outerSize() != m_fittedTo)
        guarded(this, [this] { fitToWindow(); });
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever tool windows are open.
    if (event->isAccepted())
        QCoreApplication::quit();
}

namespace {

bool isOldLog(const QString& path)
{
    if (data::pathKind(path) != data::PathKind::Regular)
        return false;
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(32) : QByteArray();
    const data::FileKind kind = data::fileKind(head);
    return kind == data::FileKind::Jet3 || kind == data::FileKind::Jet4;
}

} // namespace

void MainWindow::openLog()
{
    // An old log found where the program starts is offered its conversion first; declined, the open says
    // what it is and how to convert it later.
    const QString path = QFileInfo(connection->dataSource()).absoluteFilePath();
    std::optional<exchange::ImportSummary> broughtOver;
    if (isOldLog(path))
        broughtOver = bringOverOldLog(path);
    connection->open();
    m_dailyCopy->logOpened();
    platform::RecentLogs::add(connection->path());
    updateRecentLogs();
    showOpenNotice();
    fillFilterChooser();
    openList();
    if (broughtOver)
        showBroughtOver(*broughtOver);
}

void MainWindow::addFileCommands()
{
    newLogAction = fileMenu->addAction(utf8("&Создать журнал…"));
    newLogAction->setObjectName(QStringLiteral("newLogAction"));
    newLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connectGuarded(newLogAction, &QAction::triggered, this, [this] { chooseNewLogFile(); });
    openLogAction = fileMenu->addAction(utf8("&Открыть журнал…"));
    openLogAction->setObjectName(QStringLiteral("openLogAction"));
    openLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connectGuarded(openLogAction, &QAction::triggered, this, [this] { chooseLogFile(); });
    // The last logs go here, between two separators.
    m_recentSeparator = fileMenu->addSeparator();
    exportAction = fileMenu->addAction(utf8("&Экспорт…"));
    exportAction->setObjectName(QStringLiteral("exportAction"));
    connectGuarded(exportAction, &QAction::triggered, this, [this] { showExport(); });
    addFromFileAction = fileMenu->addAction(utf8("&Добавить из файла…"));
    addFromFileAction->setObjectName(QStringLiteral("addFromFileAction"));
    connectGuarded(addFromFileAction, &QAction::triggered, this, [this] { showAdd(); });
    backupAction = fileMenu->addAction(utf8("&Резервная копия…"));
    backupAction->setObjectName(QStringLiteral("backupAction"));
    connectGuarded(backupAction, &QAction::triggered, this,
                   [this] { forms::BackupDialog::run(this, connection->path()); });
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(utf8("В&ыход"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    updateRecentLogs();
}

void MainWindow::addHelpCommands()
{
    keysAction = helpMenu->addAction(utf8("&Клавиши"));
    keysAction->setObjectName(QStringLiteral("keysAction"));
    keysAction->setShortcut(QKeySequence(Qt::Key_F1));
    connectGuarded(keysAction, &QAction::triggered, this, [this] { showKeys(); });
    aboutAction = helpMenu->addAction(utf8("&О программе"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connectGuarded(aboutAction, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::updateRecentLogs()
{
    qDeleteAll(recentLogActions);
    recentLogActions.clear();
    const QStringList paths = platform::RecentLogs::paths();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // The number is the mnemonic; a '&' in the path itself is shown as it is.
        auto* action =
            new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
                            QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QStringLiteral("&&"))),
                        fileMenu);
        action->setData(path);
        connectGuarded(action, &QAction::triggered, this, [this, path] { openLogFile(path); });
        fileMenu->insertAction(m_recentSeparator, action);
        recentLogActions << action;
    }
}

void MainWindow::chooseLogFile()
{
    // The folder of the open log, or of the one the program was started for.
    const QString current =
        connection->isOpen() ? connection->path() : QFileInfo(connection->dataSource()).absoluteFilePath();
    QFileDialog dialog(this, utf8("Открыть журнал"), QFileInfo(current).absolutePath(),
                       utf8("Журналы (*.mdb *.sqlite *.db);;Все файлы (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    openLogFile(dialog.selectedFiles().constFirst());
}

void MainWindow::chooseNewLogFile()
{
    const QString current =
        connection->isOpen() ? connection->path() : QFileInfo(connection->dataSource()).absoluteFilePath();
    const QDir folder = QFileInfo(current).absoluteDir();
    QFileDialog dialog(this, utf8("Создать журнал"), folder.path(), utf8("Журналы (*.mdb);;Все файлы (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // An existing file is never replaced: the creation refuses it and says so.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    dialog.selectFile(QFileInfo(data::unusedName(folder.filePath(QStringLiteral("log.mdb")))).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    createLogFile(dialog.selectedFiles().constFirst());
}

void MainWindow::createLogFile(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    if (data::pathKind(target) != data::PathKind::Missing)
        throw std::runtime_error(utf8("Файл %1 уже есть. Новый журнал никогда не записывается поверх "
                                      "файла: выберите другое имя.")
                                     .arg(QDir::toNativeSeparators(target))
                                     .toStdString());
    exchange::createLog(target);
    switchLog(target);
}

void MainWindow::startOn(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    if (data::pathKind(target) == data::PathKind::Missing) {
        const QString question = utf8("Журнала %1 нет.\n\nСоздать новый, пустой журнал под этим именем?")
                                     .arg(QDir::toNativeSeparators(target));
        if (platform::MessageBox::show({this, platform::MessageBox::Kind::Confirmation, utf8("Новый журнал"),
                                        question, QMessageBox::Question,
                                        QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes)
            exchange::createLog(target);
    }
    // The show opens it, or says why it cannot, as for the log of the folder.
    connection->setConnectionString(data::connectionStringFor(target));
}

bool MainWindow::openLogFile(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    std::optional<exchange::ImportSummary> broughtOver;
    if (isOldLog(target)) {
        broughtOver = bringOverOldLog(target);
        if (!broughtOver)
            return false;
    } else if (data::pathKind(target) == data::PathKind::Missing) {
        platform::RecentLogs::remove(target);
        updateRecentLogs();
    }
    switchLog(target);
    if (broughtOver)
        showBroughtOver(*broughtOver);
    return true;
}

std::optional<exchange::ImportSummary> MainWindow::bringOverOldLog(const QString& jetFile)
{
    const QFileInfo info(jetFile);
    const QString kept = QFileInfo(data::oldLogKeptPath(jetFile)).fileName();
    const QString question =
        utf8("Файл %1 в папке %2 — журнал прежней версии программы (база данных Microsoft Access). Эта "
             "версия хранит журнал в другом формате.\n\nПеревести его? Все записи и фильтры перейдут в новый "
             "журнал под тем же именем %1, который программа и будет открывать; прежний файл останется "
             "рядом без изменений под именем %3.")
            .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()), kept);
    platform::MessageBox::Shown box{this,
                                    platform::MessageBox::Kind::Confirmation,
                                    utf8("Журнал прежней версии"),
                                    question,
                                    QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No};
    box.choices = {utf8("Перевести журнал"), utf8("Не сейчас")};
    if (platform::MessageBox::show(box) != QMessageBox::Yes)
        return std::nullopt;

    QProgressDialog progress(utf8("Перевод журнала в новый файл…"), utf8("Отмена"), 0, 100, this);
    progress.setWindowTitle(utf8("Перевод журнала"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    exchange::ImportOptions options;
    // The import runs here; the window's events between its rows keep «Отмена» answering.
    options.cancelled = [&progress] {
        QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    const exchange::ImportSummary summary =
        exchange::importJetInPlace(jetFile, options, [&progress](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? int(done * 100 / total) : 100);
        });
    progress.reset();
    return summary;
}

void MainWindow::showBroughtOver(const exchange::ImportSummary& summary)
{
    commandQuery->setSql(QStringLiteral("select str_val from vars where var_name='freq_in'"));
    commandQuery->open();
    const QString unit = commandQuery->field(QStringLiteral("str_val")).asString();
    commandQuery->close();
    platform::MessageBox::information(this, exchange::broughtOverText(summary, unit));
}

bool MainWindow::switchLog(const QString& path)
{
    emit logChanging();
    const QString previous = connection->connectionString();
    const bool wasOpen = connection->isOpen();
    closeLog();
    connection->setConnectionString(data::connectionStringFor(path));
    try {
        connection->open();
        m_dailyCopy->logOpened();
    } catch (...) {
        // The log that was open stays so, and the box says why the other could not be opened.
        connection->setConnectionString(previous);
        if (wasOpen)
            guarded(this, [this] { openLog(); });
        throw;
    }
    setWindowTitle(logTitle(connection->path()));
    platform::RecentLogs::add(connection->path());
    updateRecentLogs();
    showOpenNotice();
    fillFilterChooser();
    openList();
    return true;
}

QString MainWindow::logTitle(const QString& path)
{
    // The file's name first, where a title bar that cuts a long path keeps it; the folder after it, the
    // home folder as ~.
    const QFileInfo info(path);
    QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (folder == home || folder.startsWith(home + QDir::separator()))
        folder = QLatin1Char('~') + folder.mid(home.size());
    return utf8("%1 (%2) — Справочник наблюдений").arg(info.fileName(), folder);
}

void MainWindow::showExport()
{
    auto* dialog = new ExportDialog(connection->path(), m_listFilter, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::showAdd()
{
    auto* dialog = new AddDialog(connection->path(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connectGuarded(dialog, &AddDialog::aboutToAdd, this, [this] { m_dailyCopy->beforeWrite(); });
    // The list read again with the cursor on the record it was on.
    connectGuarded(dialog, &AddDialog::recordsAdded, this, [this] {
        if (listQuery->isActive())
            requeryAt(listQuery->recordCount() > 0 ? listQuery->field(QStringLiteral("k")).asInteger() : 0);
    });
    dialog->show();
}

void MainWindow::showKeys()
{
    forms::KeysHelp help(this);
    help.exec();
}

void MainWindow::showAbout()
{
    forms::AboutDialog(connection->path(), this).exec();
}

void MainWindow::showOpenNotice()
{
    // Copies kept before a rollback, or a file only read: said before the list, which may fail after it.
    // The copies are news, not a fault.
    if (!connection->keptNotice().isEmpty())
        platform::MessageBox::information(this, connection->keptNotice());
    if (const QString settings = data::takeUserSettingsNotice(); !settings.isEmpty())
        platform::MessageBox::information(this, settings);
    if (!connection->writeRefusal().isEmpty())
        platform::MessageBox::error(this, connection->writeRefusal());
}

void MainWindow::closeLog()
{
    findBar->stopSearch();
    m_dailyCopy->logClosed();
    connection->close();
}

QSize MainWindow::outerSize() const
{
    // The native window's frame as the window system says it now: the widget keeps the one it learnt last
    // until the next move or resize, and learns none when asked before the window manager framed the
    // window (a message box during the first show asks, in placing itself over it).
    return windowHandle() ? windowHandle()->frameGeometry().size() : frameGeometry().size();
}

void MainWindow::fitToWindow()
{
    // The outer size of the window, frame included, as the layout rule is written for it.
    const QSize outer = outerSize();
    m_fittedTo = outer;
    const int findHeight = findBar->isVisibleTo(this) ? findBar->sizeHint().height() + 3 : 0;
    // The panel a third of the room, the grid keeping at least a few rows.
    const int room = outer.height() - grid->y() - 65 - findHeight;
    const int panelHeight = frequencyPanel->isVisibleTo(this) ? std::max(room / 3, 150) : 0;
    grid->resize(outer.width() - grid->x() - 8, room - panelHeight);
    int below = grid->y() + grid->height() + 3;
    if (panelHeight > 0) {
        frequencyPanel->setGeometry(grid->x(), below, grid->width(), panelHeight - 3);
        below += panelHeight;
    }
    if (findHeight > 0) {
        findBar->setGeometry(grid->x(), below, grid->width(), findHeight - 3);
        below += findHeight;
    }
    positionLabel->move(positionLabel->x(), below);
    followLabel->move(positionLabel->x() + positionLabel->width() + 16, below);
}

void MainWindow::fillFilterChooser()
{
    lastFilter = -1;
    filterQuery->setSql(QStringLiteral("select * from usl order by npp"));
    filterQuery->open();
    filterChooser->clearItems();
    filterCache.clear();
    const int count = filterQuery->recordCount();
    filterCache.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        ++lastFilter;
        FilterEntry f;
        f.position = lastFilter;
        f.order = int32_t(filterQuery->field(QStringLiteral("npp")).asInteger());
        f.key = int32_t(filterQuery->field(QStringLiteral("k")).asInteger());
        f.name = filterQuery->field(QStringLiteral("name")).asString();
        f.condition = filterQuery->field(QStringLiteral("usl")).asString();
        filterCache.push_back(f);
        filterChooser->addItem(filterQuery->field(QStringLiteral("name")).asString());
        filterQuery->next();
    }
    filterChooser->setItemIndex(0);
}

void MainWindow::openList()
{
    commandQuery->setSql(QStringLiteral("select str_val from vars where var_name='freq_in'"));
    commandQuery->open();
    const QString unit = commandQuery->field(QStringLiteral("str_val")).asString();
    const DisplayUnit shown = displayUnit(unit);

    // With no filter selected (none saved, or typed text that names none) every observation is listed.
    const int i = filterChooser->itemIndex();
    const QString chosen = i >= 0 && i <= lastFilter ? filterCache[size_t(i)].condition : QString();
    QString condition = chosen;
    // «В эфире сейчас» narrows the filter to the records with a slot on air this minute; a file that has
    // no schedule table has none.
    if (onAirAction->isChecked()) {
        const QString onAir = data::onAirCondition(m_clock(), data::hasScheduleTable(connection->handle()));
        condition =
            chosen.isEmpty() ? onAir : QStringLiteral("(") + chosen + QStringLiteral("\n) AND ") + onAir;
    }
    const QString sql = listQueryText(shown.expression, condition);
    m_listCondition = condition;
    m_filterCondition = chosen;
    m_listExpression = shown.expression;
    m_toolTip->forget();
    findBar->stopSearch(); // it searched the list that was
    frequencyPanel->setList(unit, shown.expression, chosen);
    listQuery->setSql(sql);
    listQuery->setRunsCondition(!chosen.isEmpty());
    m_listFilter = chosen.isEmpty() ? QString() : filterCache[size_t(i)].name;
    try {
        listQuery->open();
    } catch (...) {
        rethrowListError(std::current_exception());
    }

    data::Field& fr = listQuery->field(QStringLiteral("fr"));
    fr.setDisplayLabel(shown.title);
    fr.setDisplayWidth(12);
    data::Field& qth = listQuery->field(QStringLiteral("qth"));
    qth.setDisplayLabel(QStringLiteral("Город"));
    qth.setDisplayWidth(20);
    data::Field& pr = listQuery->field(QStringLiteral("pr"));
    pr.setDisplayLabel(QStringLiteral("Принадлежность"));
    pr.setDisplayWidth(25);
    listQuery->field(QStringLiteral("k")).setVisible(false);
    // While following, the cursor goes to the nearest record of the list as it is now.
    receiverCommands->refollow();
}

void MainWindow::rethrowListError(const std::exception_ptr& error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const data::DbError& e) {
        // The user mends a condition by the filter's name, so the box starts with it.
        if (m_listFilter.isEmpty())
            throw;
        throw e.within(QString::fromUtf8("Фильтр «%1»: ").arg(m_listFilter),
                       QString::fromUtf8(" Исправьте условие этого фильтра в окне «Настройка фильтров» "
                                         "(меню «Настройки»)."));
    }
}

void MainWindow::updatePositionLabel()
{
    QString text = data::positionLabel(*listQuery);
    if (!text.isEmpty() && onAirAction->isChecked())
        text += utf8(" в эфире сейчас: %1").arg(listQuery->recordCount());
    positionLabel->setText(text);
    positionLabel->adjustSize();
    followLabel->move(positionLabel->x() + positionLabel->width() + 16, positionLabel->y());
}

void MainWindow::showFollowStatus(const QString& text)
{
    followLabel->setText(text);
    followLabel->adjustSize();
    followLabel->setVisible(!text.isEmpty());
}

data::RecordFinder::Job MainWindow::find(const QString& text, data::RecordFinder::From from)
{
    if (!listQuery->isActive())
        return [](const std::atomic<bool>&) { return std::optional(data::RecordFinder::Found{}); };
    std::optional<qint64> current;
    if (listQuery->recordNumber() >= 1)
        current = listQuery->field(QStringLiteral("k")).asInteger();
    const data::RecordFinder finder(*connection, m_listExpression, m_listCondition);
    return finder.job(text, current, from);
}

QString MainWindow::rowToolTip(int record)
{
    if (!listQuery->isActive() || !connection->isOpen())
        return {};
    const data::Field* key = listQuery->findField(QStringLiteral("k"));
    int column = -1;
    for (int c = 0; c < listQuery->fieldCount(); ++c) {
        if (&listQuery->field(c) == key)
            column = c;
    }
    if (column < 0)
        return {};
    const QVariant k = listQuery->value(record, column);
    if (!k.isValid() || k.isNull())
        return {};
    return m_toolTip->text(connection->handle(), k.toLongLong());
}

void MainWindow::addRecordCommands()
{
    // Insert, F3 and Delete are the grid's, on the key's release: the items only show them, so that no key
    // runs its command twice.
    addRecordAction = recordMenu->addAction(QStringLiteral("&Добавить\tInsert"));
    addRecordAction->setObjectName(QStringLiteral("addRecordAction"));
    editRecordAction = recordMenu->addAction(QStringLiteral("&Изменить\tF3"));
    editRecordAction->setObjectName(QStringLiteral("editRecordAction"));
    deleteRecordAction = recordMenu->addAction(QStringLiteral("&Удалить\tDelete"));
    deleteRecordAction->setObjectName(QStringLiteral("deleteRecordAction"));
    recordMenu->addSeparator();
    recordMenu->addAction(findBar->findAction());
    recordMenu->addAction(findBar->findNextAction());
    recordMenu->addSeparator();
    tuneAction = recordMenu->addAction(QStringLiteral("Настроить &приёмник"));
    tuneAction->setObjectName(QStringLiteral("tuneAction"));
    tuneAction->setShortcut(QKeySequence(Qt::Key_F5));
    bandAction = recordMenu->addAction(QStringLiteral("Д&иапазон…"));
    bandAction->setObjectName(QStringLiteral("bandAction"));
    bandAction->setShortcut(QKeySequence(Qt::Key_F7));
    recordMenu->addSeparator();
    onAirAction = recordMenu->addAction(QStringLiteral("В &эфире сейчас"));
    onAirAction->setObjectName(QStringLiteral("onAirAction"));
    onAirAction->setCheckable(true);
    onAirAction->setShortcut(QKeySequence(Qt::Key_F8));
    panelAction = recordMenu->addAction(QStringLiteral("&Что на этой частоте"));
    panelAction->setObjectName(QStringLiteral("panelAction"));
    panelAction->setCheckable(true);
    panelAction->setShortcut(QKeySequence(Qt::Key_F9));
    recordMenu->addSeparator();
    markAction = recordMenu->addAction(QStringLiteral("&Отметить приём"));
    markAction->setObjectName(QStringLiteral("markAction"));
    markAction->setShortcut(QKeySequence(Qt::Key_F11));
    scanAction = recordMenu->addAction(QStringLiteral("С&канировать список"));
    scanAction->setObjectName(QStringLiteral("scanAction"));
    scanAction->setCheckable(true);
    scanAction->setShortcut(QKeySequence(Qt::Key_F10));
    addActions({tuneAction, bandAction, onAirAction, panelAction, markAction, scanAction});

    settingsMenu->addSeparator();
    receiverAction = settingsMenu->addAction(QStringLiteral("&Приёмник…"));
    receiverAction->setObjectName(QStringLiteral("receiverAction"));
    followAction = settingsMenu->addAction(QStringLiteral("&Следить за приёмником"));
    followAction->setObjectName(QStringLiteral("followAction"));
    followAction->setCheckable(true);
    followAction->setShortcut(QKeySequence(Qt::Key_F6));
    addActions({followAction});

    connectGuarded(addRecordAction, &QAction::triggered, this, [this] { emit addRequested(); });
    connectGuarded(editRecordAction, &QAction::triggered, this, [this] { emit editRequested(); });
    connectGuarded(deleteRecordAction, &QAction::triggered, this, [this] { deleteCurrentRecord(); });
    connectGuarded(tuneAction, &QAction::triggered, this, [this] { receiverCommands->tuneToCurrent(); });
    connect(receiverAction, &QAction::triggered, this, &MainWindow::receiverSettingsRequested);
    connect(bandAction, &QAction::triggered, this, &MainWindow::bandWindowRequested);
    connectGuarded(onAirAction, &QAction::triggered, this, [this] {
        reopenOnAir();
        startOnAirTimer();
    });
    connectGuarded(panelAction, &QAction::triggered, this, [this](bool on) {
        frequencyPanel->setVisible(on);
        // The grid gave the panel its room: the record the panel is about stays in sight.
        grid->scrollTo(grid->currentIndex());
        startOnAirTimer();
    });
    connectGuarded(followAction, &QAction::triggered, this,
                   [this](bool on) { receiverCommands->setFollowing(on); });
    connect(receiverCommands, &ReceiverCommands::followingChanged, followAction, &QAction::setChecked);
    connectGuarded(markAction, &QAction::triggered, this, [this] { scanCommands->markCurrent(); });
    connectGuarded(scanAction, &QAction::triggered, this, [this] {
        scanAction->setChecked(scanCommands->isScanning()); // the control says when it runs
        scanCommands->toggleScan();
    });
    connect(scanCommands, &ScanCommands::scanningChanged, scanAction, &QAction::setChecked);
}

void MainWindow::setClock(std::function<QDateTime()> clock)
{
    m_clock = clock;
    frequencyPanel->setClock(std::move(clock));
}

void MainWindow::reopenOnAir()
{
    const bool onRecord = listQuery->isActive() && listQuery->recordCount() > 0;
    const qint64 key = onRecord ? listQuery->field(QStringLiteral("k")).asInteger() : 0;
    openList();
    if (onRecord)
        moveToKey(key);
    updatePositionLabel();
}

void MainWindow::startOnAirTimer()
{
    if (!onAirAction->isChecked() && !frequencyPanel->isVisible()) {
        onAirTimer->stop();
        return;
    }
    // At the turn of the next minute by the clock, a little after it so that the minute has turned.
    const qint64 ms = m_clock().toMSecsSinceEpoch();
    onAirTimer->start(int(60000 - ms % 60000) + 50);
}

void MainWindow::rebuildList()
{
    fillFilterChooser();
    openList();
}

void MainWindow::requeryAt(qint64 key)
{
    listQuery->requery();
    moveToKey(key);
}

void MainWindow::moveToKey(qint64 key)
{
    listQuery->locate(QStringLiteral("k"), key);
}

void MainWindow::gridDoubleClicked()
{
    emit editorRequested();
}

void MainWindow::gridKeyReleased(quint16& key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers); // Ctrl, Shift and Alt combinations act like the plain key
    if (key == 114) {    // F3
        emit editRequested();
        key = 0;
    }
    if (key == 45) { // Insert
        emit addRequested();
        key = 0;
    }
    if (key == 46) // Delete
        deleteCurrentRecord();
}

void MainWindow::deleteCurrentRecord()
{
    if (!listQuery->isActive() || listQuery->recordCount() == 0)
        return; // no current row to delete
    if (!platform::MessageBox::confirmDeletion(this))
        return;
    commandQuery->setSql(QStringLiteral("delete from log where k=(:p0)"));
    commandQuery->setParameter(QStringLiteral("p0"), listQuery->field(QStringLiteral("k")).asInteger());
    // The row before the deleted one is where the cursor goes back to; on the first row prior() stays, and
    // the first row of the new list is taken when the key is gone.
    const qint64 gone = listQuery->field(QStringLiteral("k")).asInteger();
    listQuery->prior();
    const qint64 back = listQuery->field(QStringLiteral("k")).asInteger();
    commandQuery->execute();
    // Its times on air go with it.
    data::deleteSlots(connection->handle(), gone);
    data::deleteReceptions(connection->handle(), gone); // its receptions go with it
    requeryAt(back);
}

void MainWindow::filterChosen()
{
    openList();
}
