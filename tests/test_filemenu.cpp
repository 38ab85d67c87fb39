// The main window's «Файл» and «Справка» menus on the real windows: another log opened from the file
// dialog, the last logs, a file that is not a log, an old Jet log's import, the exit and the help windows.

#include "aboutdialog.h"
#include "guitest.h"
#include "keyshelp.h"
#include "settingsfile.h"
#include "usersettings.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <sys/stat.h>

using namespace guitest;

namespace {

// One value read from a log file by a connection of its own.
QString valueIn(const QString& path, const QString& sql)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const data::DbHandle db(raw);
    data::Statement s(db.get(), sql);
    return s.step() ? s.columnText(0) : QString();
}

// Waits for the next modal window of type T and hands it to `act`, which answers it as a user would.
template <class T> class NextModal {
public:
    explicit NextModal(std::function<void(T*)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window)
                return;
            m_timer.stop();
            seen = true;
            act(window);
        });
        m_timer.start(10);
    }
    bool seen = false;

private:
    QTimer m_timer;
};

// Answers the next file dialog: notes the folder it offered, types `name` and presses Enter.
struct NextFileDialog : NextModal<QFileDialog> {
    explicit NextFileDialog(const QString& name)
        : NextModal<QFileDialog>([this, name](QFileDialog* dialog) {
              auto* edit = dialog->findChild<QLineEdit*>(u("fileNameEdit"));
              QVERIFY(edit);
              offeredFolder = dialog->directory().absolutePath();
              native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
              typeInto(edit, name);
              QTest::keyClick(edit, Qt::Key_Return);
          })
    {
    }
    QString offeredFolder;
    bool native = true;
};

} // namespace

class TestFileMenu : public WindowSuite {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        WindowSuite::initTestCase();
    }
    void init()
    {
        WindowSuite::init();
        QFile::remove(data::userSettingsPath());
        // Each test starts from log.mdb of its own folder, whatever log the last one opened.
        windows().connection().setConnectionString(data::Connection::defaultConnectionString());
    }

    void opensAnotherLog_data();
    void opensAnotherLog();
    void recentLogReopens();
    void createsAnEmptyLog_data();
    void createsAnEmptyLog();
    void createNeverReplacesAFile();
    void startsOnTheNamedLog_data();
    void startsOnTheNamedLog();
    void fileThatIsNoLogKeepsTheOpenOne();
    void settingsFileThatIsAFifo();
    void oldJetLogOffersImport_data();
    void oldJetLogOffersImport();
    void exitCloses();
    void helpWindows();

private:
    // The two logs of a test: log.mdb in the folder, second.mdb beside it.
    void twoLogs()
    {
        Log first(m_folder->log());
        first.observation(145500000, u("Москва"), u("первый"));
        m_second = m_folder->path() + u("/second.mdb");
        Log second(m_second);
        second.observation(7100000, u("Тверь"), u("второй"));
        second.observation(7200000, u("Псков"), u("второй"));
    }
    void showMain()
    {
        mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
        mainWindow()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        QVERIFY(m_boxes->errors().isEmpty());
    }

    QTemporaryDir m_config;
    QString m_second;
};

void TestFileMenu::opensAnotherLog_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu") << false;
    QTest::newRow("Ctrl+O") << true;
}

void TestFileMenu::opensAnotherLog()
{
    QFETCH(bool, byKey);
    twoLogs();
    showMain();
    MainWindow* w = mainWindow();
    QCOMPARE(w->listQuery->recordCount(), 1);

    NextFileDialog dialog(u("second.mdb"));
    if (byKey)
        QTest::keyClick(w->grid, Qt::Key_O, Qt::ControlModifier);
    else
        clickMenuItem(w->fileMenu, w->openLogAction);
    QVERIFY(dialog.seen);
    QVERIFY(!dialog.native);
    QCOMPARE(dialog.offeredFolder, QFileInfo(m_folder->log()).absolutePath()); // the open log's folder
    QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));

    QCOMPARE(windows().connection().path(), QFileInfo(m_second).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 2);
    // The file's name first, where a title bar that cuts it keeps it.
    QCOMPARE(w->windowTitle(), u("second.mdb (%1) — Справочник наблюдений")
                                   .arg(QDir::toNativeSeparators(QFileInfo(m_second).absolutePath())));
    QCOMPARE(MainWindow::logTitle(QDir::homePath() + u("/радио/log.mdb")),
             u("log.mdb (~/радио) — Справочник наблюдений"));
    // The last logs, the new one first, as numbered items of «Файл».
    QCOMPARE(platform::RecentLogs::paths(), (QStringList{QFileInfo(m_second).absoluteFilePath(),
                                                         QFileInfo(m_folder->log()).absoluteFilePath()}));
    QCOMPARE(w->recentLogActions.size(), 2);
    QCOMPARE(w->recentLogActions[0]->text(), u("&1 ") + QDir::toNativeSeparators(m_second));
    QCOMPARE(w->recentLogActions[1]->text(), u("&2 ") + QDir::toNativeSeparators(m_folder->log()));
    QVERIFY(w->fileMenu->actions().indexOf(w->recentLogActions[0]) >
            w->fileMenu->actions().indexOf(w->openLogAction));

    // «О программе» names the log now open.
    QString aboutText;
    NextModal<forms::AboutDialog> about([&aboutText](forms::AboutDialog* d) {
        aboutText = d->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    clickMenuItem(w->helpMenu, w->aboutAction);
    QVERIFY(about.seen);
    QVERIFY2(aboutText.contains(QFileInfo(m_second).absoluteFilePath()), qPrintable(aboutText));
}

void TestFileMenu::createsAnEmptyLog_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu") << false;
    QTest::newRow("Ctrl+N") << true;
}

void TestFileMenu::createsAnEmptyLog()
{
    QFETCH(bool, byKey);
    twoLogs();
    showMain();
    MainWindow* w = mainWindow();
    QCOMPARE(w->newLogAction->text(), u("&Создать журнал…"));
    const QString made = QDir(m_folder->path()).filePath(u("мой журнал.mdb"));

    NextFileDialog dialog(u("мой журнал"));
    if (byKey)
        QTest::keyClick(w->grid, Qt::Key_N, Qt::ControlModifier);
    else
        clickMenuItem(w->fileMenu, w->newLogAction);
    QVERIFY(dialog.seen);
    QCOMPARE(dialog.offeredFolder, QFileInfo(m_folder->log()).absolutePath());
    QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));

    // Made and open at once, empty, with the filter of every record; first among the last logs.
    QVERIFY(QFileInfo::exists(made));
    QCOMPARE(windows().connection().path(), made);
    QCOMPARE(w->listQuery->recordCount(), 0);
    QCOMPARE(w->positionLabel->text(), u("<-1/0>"));
    QCOMPARE(w->filterChooser->count(), 1);
    QCOMPARE(w->filterChooser->text(), u("Все"));
    QCOMPARE(w->windowTitle(), MainWindow::logTitle(made));
    QCOMPARE(platform::RecentLogs::paths().value(0), made);
    QCOMPARE(w->recentLogActions.value(0)->data().toString(), made);

    // A record typed into it stays there.
    QTest::keyClick(w->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    typeInto(editor()->rxFrequencyEdit, u("7100 кГц"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(w->listQuery->recordCount(), 1);
    QCOMPARE(valueIn(made, u("select freq_rx from log")), u("7100000.0"));
}

void TestFileMenu::createNeverReplacesAFile()
{
    twoLogs();
    showMain();
    MainWindow* w = mainWindow();
    NextFileDialog dialog(u("second.mdb"));
    clickMenuItem(w->fileMenu, w->newLogAction);
    QVERIFY(dialog.seen);
    QCOMPARE(m_boxes->errors(), QStringList{u("Файл %1 уже есть. Новый журнал никогда не записывается поверх "
                                              "файла: выберите другое имя.")
                                                .arg(QDir::toNativeSeparators(m_second))});
    // The other log is as it was, and the open one stays open.
    QCOMPARE(valueIn(m_second, u("select count(*) from log")), u("2"));
    QCOMPARE(windows().connection().path(), QFileInfo(m_folder->log()).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 1);
}

void TestFileMenu::startsOnTheNamedLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");  // to the offer of a new log; 0: no question
    QTest::addColumn<int>("records"); // -1: not opened
    QTest::newRow("existing") << u("second.mdb") << 0 << 2;
    QTest::newRow("missing, made") << u("новый.mdb") << int(QMessageBox::Yes) << 0;
    QTest::newRow("missing, declined") << u("новый.mdb") << int(QMessageBox::No) << -1;
}

// `radiolog FILE`: the named log instead of log.mdb of the folder.
void TestFileMenu::startsOnTheNamedLog()
{
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(int, records);
    twoLogs();
    const QString path = QDir(m_folder->path()).filePath(name);
    if (answer)
        m_boxes->answers << QMessageBox::StandardButton(answer);
    mainWindow()->startOn(name);
    QCOMPARE(m_boxes->shown.size(), answer ? 1 : 0);
    if (answer) {
        QCOMPARE(m_boxes->shown[0].text,
                 u("Журнала %1 нет.\n\nСоздать новый, пустой журнал под этим именем?").arg(path));
        m_boxes->clear();
    }
    mainWindow()->show();
    QCOMPARE(QFileInfo::exists(path), records >= 0);
    if (records < 0) {
        // As for a missing log.mdb: the box says so and the window is there without a list.
        QCOMPARE(m_boxes->errors().size(), 1);
        QVERIFY(!mainWindow()->listQuery->isActive());
        return;
    }
    QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(windows().connection().path(), path);
    QCOMPARE(mainWindow()->listQuery->recordCount(), records);
}

void TestFileMenu::recentLogReopens()
{
    twoLogs();
    platform::RecentLogs::add(m_second);
    showMain();
    MainWindow* w = mainWindow();
    // log.mdb opened at the show came first; the other log is second in the menu.
    QCOMPARE(w->recentLogActions.size(), 2);
    QCOMPARE(w->recentLogActions[1]->data().toString(), QFileInfo(m_second).absoluteFilePath());
    clickMenuItem(w->fileMenu, w->recentLogActions[1]);
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(windows().connection().path(), QFileInfo(m_second).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 2);
    QCOMPARE(w->recentLogActions[0]->data().toString(), QFileInfo(m_second).absoluteFilePath());

    // And back by the keyboard: Alt+Ф opens «Файл», 2 picks the second log.
    const auto alt = Qt::Key(0x0424); // Ф, as a Russian layout gives it
    QTest::sendKeyEvent(QTest::Press, w, alt, u("ф"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, w, alt, u("ф"), Qt::AltModifier);
    QTRY_VERIFY(w->fileMenu->isVisible());
    QTest::keyClick(w->fileMenu, Qt::Key_2);
    QTRY_COMPARE(windows().connection().path(), QFileInfo(m_folder->log()).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 1);
}

// A settings file that is a FIFO would hold the start for good: it is refused by its kind, the program starts
// with the defaults, and the user is told once, as news, however often the settings are asked for after.
void TestFileMenu::settingsFileThatIsAFifo()
{
    twoLogs();
    const QString ini = data::userSettingsPath();
    QVERIFY(QDir().mkpath(QFileInfo(ini).absolutePath()));
    QCOMPARE(mkfifo(QFile::encodeName(ini).constData(), 0644), 0);
    const auto removed = qScopeGuard([ini] { QFile::remove(ini); });
    showMain();
    QCOMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown[0].kind, platform::MessageBox::Kind::Information);
    QCOMPARE(
        m_boxes->shown[0].text,
        u("Файл настроек %1 — не обычный файл, а канал (FIFO). Программа его не открывает (он задержал бы "
          "её запуск) и работает с настройками по умолчанию, ничего в него не записывая. Уберите %1 и "
          "запустите программу снова.")
            .arg(QDir::toNativeSeparators(ini)));
    MainWindow* w = mainWindow();
    NextFileDialog dialog(u("second.mdb"));
    QTest::keyClick(w->grid, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialog.seen);
    QCOMPARE(windows().connection().path(), QFileInfo(m_second).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 2);
    QCOMPARE(m_boxes->shown.size(), 1);
    QVERIFY(QFileInfo(ini).exists() && !QFileInfo(ini).isFile());
}

void TestFileMenu::fileThatIsNoLogKeepsTheOpenOne()
{
    twoLogs();
    const QString bad = m_folder->path() + u("/notes.mdb");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("just some notes, not a log at all\n");
    file.close();
    showMain();
    MainWindow* w = mainWindow();
    const QString title = w->windowTitle();

    NextFileDialog dialog(u("notes.mdb"));
    QTest::keyClick(w->grid, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialog.seen);
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors()[0].contains(u("notes.mdb")) &&
                 m_boxes->errors()[0].contains(u("не является базой данных журнала")),
             qPrintable(m_boxes->errors()[0]));
    // The log that was open stays open, its list shown, and is still the last one.
    QCOMPARE(windows().connection().path(), QFileInfo(m_folder->log()).absoluteFilePath());
    QCOMPARE(w->listQuery->recordCount(), 1);
    QVERIFY(w->listQuery->isActive());
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(platform::RecentLogs::paths(), QStringList{QFileInfo(m_folder->log()).absoluteFilePath()});
}

void TestFileMenu::oldJetLogOffersImport_data()
{
    QTest::addColumn<bool>("atStart"); // log.mdb of the folder, or another file by Ctrl+O
    QTest::addColumn<bool>("accept");
    QTest::newRow("Ctrl+O, converted") << false << true;
    QTest::newRow("Ctrl+O, not now") << false << false;
    QTest::newRow("at start, converted") << true << true;
    QTest::newRow("at start, not now") << true << false;
}

// An old Jet log, at start or by Ctrl+O: one button converts it in place, the old file kept beside it
// under a name that says what it is, and the summary speaks of records, filters and the display unit.
void TestFileMenu::oldJetLogOffersImport()
{
    QFETCH(bool, atStart);
    QFETCH(bool, accept);
    const QString old = atStart ? m_folder->log() : m_folder->path() + u("/old.mdb");
    const QString kept = m_folder->path() + (atStart ? u("/log (Access).mdb") : u("/old (Access).mdb"));
    if (atStart) {
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/jet/log.mdb"), old));
    } else {
        twoLogs();
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES "/jet/log.mdb"), old));
    }
    const QByteArray jetBytes = testutil::readFile(old);
    MainWindow* w = mainWindow();
    m_boxes->answers << (accept ? QMessageBox::Yes : QMessageBox::No);
    if (atStart) {
        w->show();
    } else {
        showMain();
        NextFileDialog dialog(u("old.mdb"));
        QTest::keyClick(w->grid, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(dialog.seen);
    }
    QVERIFY(!m_boxes->shown.isEmpty());
    const auto question = m_boxes->shown[0];
    QCOMPARE(question.kind, platform::MessageBox::Kind::Confirmation);
    QCOMPARE(question.choices, (QStringList{u("Перевести журнал"), u("Не сейчас")}));
    const QString name = QFileInfo(old).fileName();
    QCOMPARE(
        question.text,
        u("Файл %1 в папке %2 — журнал прежней версии программы (база данных Microsoft Access). Эта "
          "версия хранит журнал в другом формате.\n\nПеревести его? Все записи и фильтры перейдут в новый "
          "журнал под тем же именем %1, который программа и будет открывать; прежний файл останется "
          "рядом без изменений под именем %3.")
            .arg(name, QDir::toNativeSeparators(m_folder->path()), QFileInfo(kept).fileName()));
    if (!accept) {
        QCOMPARE(testutil::readFile(old), jetBytes);
        QVERIFY(!QFile::exists(kept));
        if (atStart) {
            // The open then says what the file is and how to convert it later.
            QCOMPARE(m_boxes->errors().size(), 1);
            QVERIFY(m_boxes->errors()[0].contains(u("import log.mdb --replace")));
        } else {
            QVERIFY(m_boxes->errors().isEmpty());
            QCOMPARE(windows().connection().path(), QFileInfo(m_folder->log()).absoluteFilePath());
        }
        return;
    }
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    // The old file beside the new one as it was; the new one open under the old name.
    QCOMPARE(testutil::readFile(kept), jetBytes);
    QCOMPARE(windows().connection().path(), QFileInfo(old).absoluteFilePath());
    const QString records = valueIn(old, u("select count(*) from log"));
    QVERIFY(records.toInt() > 0);
    QCOMPARE(w->listQuery->recordCount(), records.toInt());
    QCOMPARE(platform::RecentLogs::paths().value(0), QFileInfo(old).absoluteFilePath());

    QCOMPARE(m_boxes->shown.size(), 2);
    QCOMPARE(m_boxes->shown[1].kind, platform::MessageBox::Kind::Information);
    const QString unit = valueIn(old, u("select str_val from vars where var_name = 'freq_in'"));
    QVERIFY(!unit.isEmpty());
    QVERIFY2(m_boxes->shown[1].text.startsWith(
                 u("Журнал переведён в новый формат: записей — %1, фильтров — %2, единица частоты — %3.\n\n"
                   "Новый журнал — %4: под этим именем программа и будет его открывать. Прежний файл "
                   "лежит рядом без изменений: %5.")
                     .arg(records, valueIn(old, u("select count(*) from usl")), unit, name,
                          QFileInfo(kept).fileName())),
             qPrintable(m_boxes->shown[1].text));
    QVERIFY(!m_boxes->shown[1].text.contains(u("usl")));

    // The next start in that folder opens the new log and asks nothing.
    if (atStart) {
        hideAll();
        m_boxes->clear();
        w->show();
        QVERIFY2(m_boxes->shown.isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
        QCOMPARE(w->listQuery->recordCount(), records.toInt());
    }
}

void TestFileMenu::exitCloses()
{
    twoLogs();
    showMain();
    MainWindow* w = mainWindow();
    QVERIFY(windows().connection().isOpen());
    QTest::keyClick(w->grid, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!windows().connection().isOpen());
    QCOMPARE(w->exitAction->shortcut(), QKeySequence(u("Ctrl+Q")));
    QCOMPARE(w->fileMenu->actions().last(), w->exitAction);
}

void TestFileMenu::helpWindows()
{
    twoLogs();
    showMain();
    MainWindow* w = mainWindow();
    int rows = 0;
    NextModal<forms::KeysHelp> keys([&rows](forms::KeysHelp* help) {
        rows = help->list()->topLevelItemCount();
        QTest::keyClick(help, Qt::Key_Escape);
    });
    QTest::keyClick(w->grid, Qt::Key_F1);
    QVERIFY(keys.seen);
    QVERIFY(rows > 0);

    // The menus in their order, each with its mnemonic.
    QStringList titles;
    for (QAction* a : w->mainMenu->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{u("&Файл"), u("&Запись"), u("&Настройки"), u("&Справка")}));
    QCOMPARE(w->helpMenu->actions(), (QList<QAction*>{w->keysAction, w->aboutAction}));
}

QTEST_MAIN(TestFileMenu)
#include "test_filemenu.moc"
