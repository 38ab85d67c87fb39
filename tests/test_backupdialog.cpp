// «Резервная копия…» from the window: the file dialog offers log-<today>.mdb beside the log, the copy is
// made on a worker while the window goes on, «Отмена» leaves nothing; and the day's copy made before the
// first write through the window's connection, a copy that cannot be made said once.

#include "backupdialog.h"
#include "dailycopy.h"
#include "guitest.h"
#include "settingsfile.h"
#include "usersettings.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

using namespace guitest;
using forms::BackupDialog;
using forms::DailyCopy;

namespace {

// The records of the log at `path`, read on a connection of its own.
int records(const QString& path)
{
    data::Connection c;
    c.setConnectionString(data::connectionStringFor(path));
    c.setReadOnly(true);
    c.open();
    data::Statement s(c.handle(), u("select count(*) from log"));
    return s.step() ? s.value(0).toInt() : -1;
}

// Answers the next file dialog as a user would: notes what it offered, types `name` over it (unless
// empty; pastes it with `paste`) and presses Enter, or Esc with `cancel`.
class NextFileDialog {
public:
    NextFileDialog(const QString& name, bool cancel = false, bool paste = false)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, name, cancel, paste] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            auto* edit = dialog->findChild<QLineEdit*>(u("fileNameEdit"));
            QVERIFY(edit);
            offeredFolder = dialog->directory().absolutePath();
            offeredName = edit->text();
            native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
            if (cancel) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            // Pasted: typed, a name that begins as an existing file's would be completed to that file.
            if (paste)
                edit->setText(name);
            else if (!name.isEmpty())
                typeInto(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        m_timer.start(10);
    }

    QString offeredFolder;
    QString offeredName;
    bool native = true;

private:
    QTimer m_timer;
};

} // namespace

class TestBackupDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useRussianLocale();
        QVERIFY(m_config.isValid());
        // The user's settings of the daily copy, in a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void init()
    {
        QFile::remove(m_config.filePath(u("radiolog/radiolog.ini")));
        m_folder = std::make_unique<Folder>();
        m_boxes = std::make_unique<Boxes>();
        Log log(m_folder->log());
        log.exec(u("with recursive n(v) as (select 1 union all select v + 1 from n where v < 3000) "
                   "insert into log(freq_rx, qth, pr, comment) select v * 1000, 'Москва', 'владелец', "
                   "hex(randomblob(500)) from n"));
        m_owner.show();
    }
    void cleanup()
    {
        m_owner.hide();
        m_boxes.reset();
        m_folder.reset();
    }

    void offersTodaysNameAndWritesTheCopy();
    void cancelledFileDialogDoesNothing();
    void cancelLeavesNothing();
    void theBarFollowsTheCopy();
    void anExistingFileIsNotReplaced();
    void aNameOfTheLogsOwnIsRefused_data();
    void aNameOfTheLogsOwnIsRefused();

    void aWriteMakesTodaysCopyOnce();
    void aCopyNotMadeIsSaidOnce();

private:
    // The copy window the command opened, or none.
    BackupDialog* copyWindow() { return m_owner.findChild<BackupDialog*>(); }

    QTemporaryDir m_config;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<Boxes> m_boxes;
    QWidget m_owner;
};

void TestBackupDialog::offersTodaysNameAndWritesTheCopy()
{
    const QString name = u("log-") + QDate::currentDate().toString(u("yyyy-MM-dd")) + u(".mdb");
    QCOMPARE(BackupDialog::defaultTarget(m_folder->log(), QDate(2026, 12, 25)),
             QDir(m_folder->path()).filePath(u("log-2026-12-25.mdb")));
    NextFileDialog answer({});
    BackupDialog::run(&m_owner, m_folder->log());
    QVERIFY(!answer.native);
    QCOMPARE(answer.offeredFolder, QFileInfo(m_folder->path()).absoluteFilePath());
    QCOMPARE(answer.offeredName, name);
    // The copy runs beside the window, which takes input meanwhile.
    QPointer<BackupDialog> window = copyWindow();
    QVERIFY(window);
    QVERIFY(!window->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    const auto& box = m_boxes->shown.first();
    QCOMPARE(box.kind, platform::MessageBox::Kind::Information);
    QVERIFY2(box.text.contains(name), qPrintable(box.text));
    QCOMPARE(records(QDir(m_folder->path()).filePath(name)), 3000);
    // The window closed and went.
    QTRY_VERIFY(!window);
}

void TestBackupDialog::cancelledFileDialogDoesNothing()
{
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    NextFileDialog answer({}, true);
    BackupDialog::run(&m_owner, m_folder->log());
    QVERIFY(!answer.offeredName.isEmpty());
    QVERIFY(!copyWindow());
    QTest::qWait(50);
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), before);
}

void TestBackupDialog::cancelLeavesNothing()
{
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
    // Another program holds the log until «Отмена» is pressed, so the copy cannot be done before it.
    sqlite3* raw = nullptr;
    QCOMPARE(
        sqlite3_open_v2(QFile::encodeName(m_folder->log()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    data::DbHandle other(raw);
    data::exec(other.get(), u("begin exclusive"));
    auto* window =
        new BackupDialog(m_folder->log(), QDir(m_folder->path()).filePath(u("copy.mdb")), &m_owner);
    QPointer<BackupDialog> alive = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy ended(window, &BackupDialog::copyEnded);
    window->start();
    QVERIFY(window->isVisible());
    QTest::mouseClick(window->findChild<QPushButton*>(u("cancelButton")), Qt::LeftButton);
    data::exec(other.get(), u("rollback"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.first().first().toBool(), false);
    QTRY_VERIFY(!alive);
    // A cancel is the user's own doing: no box; and no file, not even the temporary one.
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), before);
}

// The bar shows the pages copied, up to the whole, before the window goes.
void TestBackupDialog::theBarFollowsTheCopy()
{
    auto* window =
        new BackupDialog(m_folder->log(), QDir(m_folder->path()).filePath(u("copy.mdb")), &m_owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* bar = window->findChild<QProgressBar*>(u("backupProgress"));
    QVERIFY(bar);
    QCOMPARE(bar->value(), 0);
    QSignalSpy shown(bar, &QProgressBar::valueChanged);
    QSignalSpy ended(window, &BackupDialog::copyEnded);
    window->start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.first().first().toBool(), true);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().first().toInt(), 1000);
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i].first().toInt() >= shown[i - 1].first().toInt());
}

void TestBackupDialog::anExistingFileIsNotReplaced()
{
    const QString taken = QDir(m_folder->path()).filePath(u("taken.mdb"));
    testutil::writeFile(taken, "mine");
    NextFileDialog answer(u("taken.mdb"));
    BackupDialog::run(&m_owner, m_folder->log());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(u("уже есть")), qPrintable(m_boxes->errors().first()));
    QCOMPARE(testutil::readFile(taken), QByteArray("mine"));
}

void TestBackupDialog::aNameOfTheLogsOwnIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::newRow("-wal") << u("log.mdb-wal") << u("файл WAL");
    QTest::newRow("-journal") << u("log.mdb-journal") << u("файл отката");
    QTest::newRow("a daily copy's") << u("log.mdb.2026-12-25.bak") << u("ежедневная копия");
}

// «Резервная копия…» to a name the log gives its own files: refused in words, nothing written, and the log
// left as it was (a copy named log.mdb-wal would turn it to WAL and become its WAL).
void TestBackupDialog::aNameOfTheLogsOwnIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    NextFileDialog answer(name, false, true);
    BackupDialog::run(&m_owner, m_folder->log());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->shown.size(), 1, 20000);
    QCOMPARE(m_boxes->errors().size(), 1);
    const QString prefix =
        u("Резервная копия не записана: Под именем %1 в папке %2 программа ничего не записывает: так "
          "называется %3")
            .arg(name, QDir::toNativeSeparators(m_folder->path()), what);
    QVERIFY2(m_boxes->errors().first().startsWith(prefix), qPrintable(m_boxes->errors().first()));
    QVERIFY(!QFileInfo::exists(m_folder->path() + u("/") + name));
    QVERIFY(!QFileInfo::exists(m_folder->log() + u("-shm")));
    QCOMPARE(records(m_folder->log()), 3000);
}

void TestBackupDialog::aWriteMakesTodaysCopyOnce()
{
    data::Connection connection;
    connection.open();
    DailyCopy daily(connection, &m_owner);
    const QString copy = data::DailyCopies::copyPath(m_folder->log(), QDate::currentDate());
    QVERIFY(!QFileInfo::exists(copy));
    data::Query q(&connection);
    q.setSql(u("select k, qth from log order by k"));
    q.open();
    // An edit posted from the list: the copy holds the log as it was before it.
    q.setValue(1, u("Тверь"));
    q.post();
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(daily.lastOutcome().kind, data::DailyCopies::Outcome::Made);
    QCOMPARE(records(copy), 3000);
    const QByteArray made = testutil::readFile(copy);
    // Later writes that day, a statement and a transaction, leave it as it is.
    data::Query insert(&connection);
    insert.setSql(u("insert into log(freq_rx) values(1)"));
    insert.execute();
    {
        data::Transaction t(connection);
        insert.execute();
        t.commit();
    }
    QCOMPARE(daily.lastOutcome().kind, data::DailyCopies::Outcome::Nothing);
    QCOMPARE(testutil::readFile(copy), made);
    QCOMPARE(records(m_folder->log()), 3002);
    QTest::qWait(20);
    QVERIFY(m_boxes->shown.isEmpty());
}

void TestBackupDialog::aCopyNotMadeIsSaidOnce()
{
    // A limit of 0 MB: every log is too large for the daily copy.
    data::openUserSettings()->setValue(u("backup/dailyLimitMB"), 0);
    data::Connection connection;
    connection.open();
    DailyCopy daily(connection, &m_owner);
    data::Query insert(&connection);
    insert.setSql(u("insert into log(freq_rx) values(1)"));
    insert.execute();
    // Said after the write, not in the middle of it; the write went through.
    QVERIFY(m_boxes->shown.isEmpty());
    QCOMPARE(records(m_folder->log()), 3001);
    QTRY_COMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown.first().kind, platform::MessageBox::Kind::Information);
    QVERIFY2(m_boxes->shown.first().text.contains(u("Резервная копия")),
             qPrintable(m_boxes->shown.first().text));
    insert.execute();
    QTest::qWait(20);
    QCOMPARE(m_boxes->shown.size(), 1);
    QVERIFY(!QFileInfo::exists(data::DailyCopies::copyPath(m_folder->log(), QDate::currentDate())));
}

QTEST_MAIN(TestBackupDialog)
#include "test_backupdialog.moc"
