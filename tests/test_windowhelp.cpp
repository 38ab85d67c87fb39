// «Справка»: the key list shows every key of the table, grouped by window, read-only, and Esc closes it;
// both man pages say every key of the table under its window; «О программе» names the
// version, the log's full path and the engine's version.

#include "aboutdialog.h"
#include "findbar.h"
#include "guitest.h"
#include "keys.h"
#include "keyshelp.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <map>

using namespace guitest;
using forms::keyTable;

namespace {

// The text of a file of the source tree.
QString sourceText(const QString& relative)
{
    return QString::fromUtf8(testutil::readFile(QStringLiteral(SOURCE_DIR "/") + relative));
}

// The parts of `text` under each heading a line matching `heading` opens (its first group is the
// title), up to the next such heading.
std::map<QString, QString> partsBy(const QString& text, const QRegularExpression& heading)
{
    std::map<QString, QString> parts;
    QString title;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = heading.match(line);
        if (m.hasMatch()) {
            title = m.captured(1);
            continue;
        }
        if (!title.isEmpty())
            parts[title] += line + QLatin1Char('\n');
    }
    return parts;
}

// The keys of an entry one by one.
QStringList keysOf(const forms::KeyEntry& e)
{
    return e.keys.toString().split(QStringLiteral(", "));
}

} // namespace

class TestWindowHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useRussianLocale(); }

    void keyListShowsTheTable();
    void everyKeyIsDocumented_data();
    void everyKeyIsDocumented();
    void theFindLinesKeysAreTheTables();
    void aboutNamesVersionsAndTheLog();
};

void TestWindowHelp::keyListShowsTheTable()
{
    QWidget owner;
    owner.show();
    auto* help = new forms::KeysHelp(&owner);
    help->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<forms::KeysHelp> alive = help;
    help->show();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QCOMPARE(help->windowTitle(), u("Клавиши"));
    QTreeWidget* list = help->list();
    // Group by group, entry by entry, as the table has them.
    QStringList shown, table;
    for (int g = 0; g < list->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list->topLevelItem(g);
        QVERIFY(group->isExpanded());
        for (int i = 0; i < group->childCount(); ++i)
            shown << group->text(0) + u(" | ") + group->child(i)->text(0) + u(" | ") +
                         group->child(i)->text(1);
    }
    for (const forms::KeyEntry& e : keyTable())
        table << e.window.toString() + u(" | ") + e.keys.toString() + u(" | ") + e.action.toString();
    QCOMPARE(shown, table);
    QVERIFY(list->topLevelItemCount() >= 6);

    // Read-only: the keys that edit an item elsewhere open no editor here.
    QTreeWidgetItem* first = list->topLevelItem(0)->child(0);
    list->setCurrentItem(first);
    const QString before = first->text(1);
    QTest::keyClick(list, Qt::Key_F2);
    const QRect cell = list->visualItemRect(first);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(list, u("x"));
    QCOMPARE(first->text(1), before);
    QVERIFY(!list->findChild<QLineEdit*>());

    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY(!alive);
}

void TestWindowHelp::everyKeyIsDocumented_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text"); // the part that lists the keys
    QTest::addColumn<QString>("heading");

    const QString manHeading = u("^\\.SS \"(.+)\"$");
    for (const QString& page : {u("packaging/man/radiolog.1.in"), u("packaging/man/ru/radiolog.1.in")}) {
        const QString man = sourceText(page);
        QVERIFY2(!man.isEmpty(), qPrintable(page));
        QTest::newRow(qPrintable(page)) << page << man << manHeading;
    }
}

void TestWindowHelp::everyKeyIsDocumented()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, heading);
    const std::map<QString, QString> parts = partsBy(text, QRegularExpression(heading));
    QStringList missing;
    for (const forms::KeyEntry& e : keyTable()) {
        // The man page's English title has a gloss after the window's own.
        auto part = parts.end();
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            if (it->first.startsWith(e.window))
                part = it;
        }
        if (part == parts.end()) {
            missing << u("the window ") + e.window.toString();
            continue;
        }
        for (const QString& key : keysOf(e)) {
            // A key written whole, not as part of another (F1 in F10, Tab in Ctrl+Tab).
            const QRegularExpression whole(u("(^|[^\\w+])") + QRegularExpression::escape(key) +
                                           u("($|[^\\w+])"));
            if (!whole.match(part->second).hasMatch())
                missing << e.window.toString() + u(": ") + key;
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(file + u(" lacks ") + missing.join(u("; "))));
}

void TestWindowHelp::theFindLinesKeysAreTheTables()
{
    QWidget host;
    forms::FindBar bar(
        [](const QString&, data::RecordFinder::From) -> data::RecordFinder::Job {
            return [](const std::atomic<bool>&) { return std::optional(data::RecordFinder::Found{}); };
        },
        [](qint64) {}, &host);
    QStringList find;
    for (const forms::KeyEntry& e : keyTable()) {
        if (e.window.startsWith(u("Строка поиска")))
            find << keysOf(e);
    }
    for (const QAction* a : {bar.findAction(), bar.findNextAction()}) {
        const QString key = a->shortcut().toString(QKeySequence::PortableText);
        QVERIFY2(find.contains(key), qPrintable(key));
    }
    QVERIFY(find.contains(u("Esc")));
}

void TestWindowHelp::aboutNamesVersionsAndTheLog()
{
    Folder folder;
    Log log(folder.log());
    QWidget owner;
    owner.show();
    auto* about = new forms::AboutDialog(u("log.mdb"), &owner);
    about->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<forms::AboutDialog> alive = about;
    about->show();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(about->windowTitle(), u("О программе"));
    const QString text = about->text();
    QVERIFY2(text.contains(u("Справочник наблюдений")), qPrintable(text));
    QVERIFY2(text.contains(u("версия " RADIOLOG_VERSION)), qPrintable(text));
    // The full path, from a name relative to the working folder.
    QVERIFY2(text.contains(QDir::toNativeSeparators(QFileInfo(folder.log()).absoluteFilePath())),
             qPrintable(text));
    QVERIFY2(text.contains(u("SQLite ") + QString::fromLatin1(sqlite3_libversion())), qPrintable(text));
    // The band plan's source and licence, which the licence asks to be named.
    QVERIFY2(text.contains(u("EarthFrequencies")) && text.contains(u("CC BY-SA 4.0")), qPrintable(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!alive);

    forms::AboutDialog none({});
    QVERIFY2(none.text().contains(u("Журнал: не открыт")), qPrintable(none.text()));
}

QTEST_MAIN(TestWindowHelp)
#include "test_windowhelp.moc"
