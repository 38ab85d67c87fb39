// The user's settings file and the logs opened last: where the file lives, the order, one entry per
// file whatever path led to it, and paths that need quoting in an INI file.

#include "settingsfile.h"
#include "testutil.h"
#include "usersettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <sys/stat.h>

using platform::RecentLogs;
using testutil::u;

class TestUserSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void fileLivesInTheUsersConfig();
    void mostRecentFirstAndFiveKept();
    void oneEntryPerFile();
    void removed();
    void pathsThatNeedQuoting();
    void dailyCopySettings();
    void settingsFileNotARegularFile_data();
    void settingsFileNotARegularFile();

private:
    QString makeLog(const QString& name) const;
    QTemporaryDir m_config;
    QTemporaryDir m_logs;
};

void TestUserSettings::initTestCase()
{
    QVERIFY(m_config.isValid() && m_logs.isValid());
    // Qt reads the folder once, at the first settings object: before any is made.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestUserSettings::init()
{
    QFile::remove(m_config.filePath(QStringLiteral("radiolog/radiolog.ini")));
}

QString TestUserSettings::makeLog(const QString& name) const
{
    const QString path = m_logs.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

void TestUserSettings::fileLivesInTheUsersConfig()
{
    const QString log = makeLog(QStringLiteral("a/log.mdb"));
    RecentLogs::add(log);
    const QString ini = m_config.filePath(QStringLiteral("radiolog/radiolog.ini"));
    QVERIFY(QFile::exists(ini));
    const QByteArray text = testutil::readFile(ini);
    QVERIFY2(text.contains("[recent]"), text.constData());
    QVERIFY2(text.contains(QFile::encodeName(log)), text.constData());
    QCOMPARE(RecentLogs::paths(), QStringList{log});
}

void TestUserSettings::mostRecentFirstAndFiveKept()
{
    QStringList made;
    for (int i = 1; i <= 7; ++i) {
        made << makeLog(QStringLiteral("log%1.mdb").arg(i));
        RecentLogs::add(made.last());
    }
    QCOMPARE(RecentLogs::paths(), (QStringList{made[6], made[5], made[4], made[3], made[2]}));
    // Opening one again moves it to the front, the others keep their order.
    RecentLogs::add(made[3]);
    QCOMPARE(RecentLogs::paths(), (QStringList{made[3], made[6], made[5], made[4], made[2]}));
}

void TestUserSettings::oneEntryPerFile()
{
    const QString a = makeLog(QStringLiteral("one/log.mdb"));
    const QString b = makeLog(QStringLiteral("two/log.mdb"));
    RecentLogs::add(a);
    RecentLogs::add(b);
    // Through "..", through a link, and relative to the working folder: the same file, now first.
    RecentLogs::add(m_logs.filePath(QStringLiteral("two/../one/log.mdb")));
    QCOMPARE(RecentLogs::paths().size(), 2);
    QCOMPARE(RecentLogs::paths().value(1), b);
    const QString link = m_logs.filePath(QStringLiteral("link.mdb"));
    QVERIFY(QFile::link(b, link));
    RecentLogs::add(link);
    QCOMPARE(RecentLogs::paths(), (QStringList{link, m_logs.filePath(QStringLiteral("one/log.mdb"))}));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_logs.filePath(QStringLiteral("one")));
    RecentLogs::add(QStringLiteral("log.mdb"));
    QDir::setCurrent(previous);
    QCOMPARE(RecentLogs::paths(), (QStringList{a, link}));
    // A log that is gone is known by its path.
    const QString gone = m_logs.filePath(QStringLiteral("gone.mdb"));
    RecentLogs::add(gone);
    RecentLogs::add(gone);
    QCOMPARE(RecentLogs::paths(), (QStringList{gone, a, link}));
}

void TestUserSettings::removed()
{
    const QString a = makeLog(QStringLiteral("r/a.mdb"));
    const QString b = makeLog(QStringLiteral("r/b.mdb"));
    RecentLogs::add(a);
    RecentLogs::add(b);
    RecentLogs::remove(m_logs.filePath(QStringLiteral("r/./a.mdb")));
    QCOMPARE(RecentLogs::paths(), QStringList{b});
    RecentLogs::remove(b);
    QCOMPARE(RecentLogs::paths(), QStringList());
}

void TestUserSettings::pathsThatNeedQuoting()
{
    const QString odd = makeLog(u("Журналы, старые/лог; \"1\" = [a]\\b.mdb"));
    const QString plain = makeLog(QStringLiteral("plain.mdb"));
    RecentLogs::add(odd);
    RecentLogs::add(plain);
    QCOMPARE(RecentLogs::paths(), (QStringList{plain, odd}));
}

// Read from the user's file as a person would write it; what is missing or wrong keeps the default.
void TestUserSettings::dailyCopySettings()
{
    const data::DailyCopySettings defaults;
    data::DailyCopySettings d = platform::dailyCopySettings();
    QCOMPARE(d.enabled, true);
    QCOMPARE(d.sizeLimit, qint64(200) << 20);
    QCOMPARE(d.kept, 7);
    const QString ini = m_config.filePath(QStringLiteral("radiolog/radiolog.ini"));
    QDir().mkpath(QFileInfo(ini).absolutePath());
    testutil::writeFile(ini, "[backup]\ndaily=false\ndailyLimitMB=1024\nkept=3\n");
    d = platform::dailyCopySettings();
    QCOMPARE(d.enabled, false);
    QCOMPARE(d.sizeLimit, qint64(1024) << 20);
    QCOMPARE(d.kept, 3);
    testutil::writeFile(ini, "[backup]\ndailyLimitMB=many\nkept=0\n");
    d = platform::dailyCopySettings();
    QCOMPARE(d.enabled, defaults.enabled);
    QCOMPARE(d.sizeLimit, defaults.sizeLimit);
    QCOMPARE(d.kept, defaults.kept);
    // Megabytes too many to count in bytes: no limit, not a limit wrapped round to nothing.
    testutil::writeFile(ini, "[backup]\ndailyLimitMB=9007199254740992\n");
    QCOMPARE(platform::dailyCopySettings().sizeLimit, std::numeric_limits<qint64>::max());
}

void TestUserSettings::settingsFileNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("FIFO") << u("fifo") << u("канал (FIFO)");
    QTest::newRow("folder") << u("folder") << u("папка");
    QTest::newRow("link to /dev/zero") << u("device") << u("устройство");
}

// A settings file that is no regular file is refused by its kind, as a log is, without opening it: a FIFO
// would hold the start for good and a device give bytes without end. The defaults are used, nothing is
// written, and the user is told once.
void TestUserSettings::settingsFileNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    const QString ini = m_config.filePath(QStringLiteral("radiolog/radiolog.ini"));
    QDir().mkpath(QFileInfo(ini).absolutePath());
    if (kind == u("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(ini).constData(), 0644), 0);
    else if (kind == u("folder"))
        QVERIFY(QDir().mkdir(ini));
    else
        QVERIFY(QFile::link(u("/dev/zero"), ini));
    QCOMPARE(platform::dailyCopySettings().sizeLimit, data::DailyCopySettings().sizeLimit);
    RecentLogs::add(makeLog(u("log.mdb")));
    QCOMPARE(RecentLogs::paths(), QStringList());
    QCOMPARE(data::takeUserSettingsNotice(),
             u("Файл настроек %1 — не обычный файл, а %2. Программа его не открывает (он задержал бы её "
               "запуск) и работает с настройками по умолчанию, ничего в него не записывая. Уберите %1 и "
               "запустите программу снова.")
                 .arg(QDir::toNativeSeparators(ini), words));
    QCOMPARE(data::takeUserSettingsNotice(), QString());
    const QFileInfo after(ini);
    QVERIFY(after.isSymLink() || after.isDir() || !after.isFile());
    QVERIFY(QFile::remove(ini) || QDir().rmdir(ini));
}

QTEST_GUILESS_MAIN(TestUserSettings)
#include "test_usersettings.moc"
