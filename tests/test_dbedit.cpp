// The data-aware edit box and memo over a real data set, and what the data set tells them: the posted
// signal and the prepare-only check of a statement.

#include "connection.h"
#include "datasource.h"
#include "dbedit.h"
#include "dberror.h"
#include "messagebox.h"
#include "query.h"
#include "schema.h"
#include "sqlite.h"
#include "testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <sqlite3.h>

namespace {

using testutil::u;

// Types text key by key; QTest::keyClicks takes Latin-1 only.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // For ASCII letters and digits the Qt key code equals the upper-case character code, so
        // 'a' gives Key_A. Other characters have no such match and go out as Key_unknown; the text
        // carried by the event is what the box inserts.
        const auto key =
            c.unicode() < 128 && c.isLetterOrNumber() ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

} // namespace

// The edit box is bound to the column name and the memo to usl, both through one DataSource on one
// Query. Keys typed into them change the query's fields, post() writes the row, and stored() reads
// the table with a statement of its own, so a test can tell a pending value from a written one.
class TestDbEdit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheCurrentRow_data();
    void showsTheCurrentRow();
    void typingStartsAnEdit();
    void emptyTextStoresNull();
    void memoKeepsLineBreaks();
    void pastedLineBreaks_data();
    void pastedLineBreaks();
    void tabLeavesTheMemo();
    void refusedChangeRestoresTheBox();
    void postedSignal();
    void prepareError_data();
    void prepareError();

private:
    // SQL NULL comes back as "<null>" to keep it apart from an empty text. A query without rows
    // gives a null QString.
    QString stored(const QString& sql)
    {
        data::Statement s(m_connection->handle(), sql);
        return s.step() ? (s.isNull(0) ? u("<null>") : s.columnText(0)) : QString();
    }
    // Sorting by npp makes row 'A' the current one after opening. A test may call this again with
    // other SQL while the query is open.
    void openList(const QString& sql = u("select * from usl order by npp"))
    {
        m_query->setSql(sql);
        m_query->open();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<data::Connection> m_connection;
    std::unique_ptr<QWidget> m_window;
    // The edit box, memo and button are children of m_window and are deleted with it. These
    // pointers are valid from init() to cleanup(), and the next init() sets them anew.
    data::Query* m_query = nullptr;
    platform::DataSource* m_source = nullptr;
    platform::DBEdit* m_edit = nullptr;
    platform::DBMemo* m_memo = nullptr;
    QPushButton* m_button = nullptr;
    // Message boxes raised during the current test, in order, as recorded by the handler set in
    // init().
    QList<platform::MessageBox::Shown> m_boxes;
};

// Runs before each test function and again before each data row, so no row sees another's changes
// to the database.
void TestDbEdit::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_previousDir = QDir::currentPath();
    // The database is created below under a relative name, so the current directory must already
    // be the temporary one. Otherwise log.mdb would land wherever the test was started.
    QDir::setCurrent(m_dir->path());
    {
        // The inner block ends the life of this handle before m_connection opens the database.
        sqlite3* raw = nullptr;
        sqlite3_open_v2("log.mdb", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        data::DbHandle db(raw);
        data::createSchema(db.get());
        // Row 1 is plain text, row 2 has a CR LF inside usl, made by char(13, 10), and row 3 has
        // NULL in both bound columns. The tests count on this order and on these values.
        data::exec(db.get(), u("insert into usl(npp, name, usl) values (1, 'A', 'x = 1'), "
                               "(2, 'B', 'line1' || char(13, 10) || 'line2'), (3, null, null)"));
    }
    m_connection = std::make_unique<data::Connection>();
    m_connection->setConnectionString(data::Connection::defaultConnectionString());
    m_connection->open();

    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    // Qt's tab order follows the order of creation: edit box, memo, button. tabLeavesTheMemo()
    // expects the button to come after the memo.
    m_edit = new platform::DBEdit(m_window.get());
    m_memo = new platform::DBMemo(m_window.get());
    m_button = new QPushButton(u("Кнопка"), m_window.get());
    layout->addWidget(m_edit);
    layout->addWidget(m_memo);
    layout->addWidget(m_button);
    m_query = new data::Query(m_connection.get(), m_window.get());
    m_source = new platform::DataSource(m_window.get());
    m_source->setDataSet(m_query);
    m_edit->setDataSource(m_source);
    m_edit->setDataField(u("name"));
    m_memo->setDataSource(m_source);
    m_memo->setDataField(u("usl"));
    m_window->show();

    m_boxes.clear();
    // The handler takes the place of a real box, notes it and answers OK, so a test can check what
    // was said without a click.
    platform::MessageBox::setHandler([this](const platform::MessageBox::Shown& box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
}

// The order matters. The handler refers to this object and goes first. The window goes before the
// connection that the query uses. The current directory is restored and the connection dropped
// before the temporary directory is removed, since Windows does not delete a directory that is
// current or holds open files.
void TestDbEdit::cleanup()
{
    platform::MessageBox::setHandler({});
    m_window.reset();
    m_connection.reset();
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void TestDbEdit::showsTheCurrentRow_data()
{
    // The action is a word that showsTheCurrentRow() turns into calls; "open" has no branch there,
    // because each row starts with an opened list.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("opened") << u("open") << u("A") << u("x = 1") << false;
    QTest::newRow("moved: CR LF shown as lines") << u("next") << u("B") << u("line1\nline2") << false;
    // NULL looks like empty text but the boxes stay editable, unlike the closed and empty results
    // below, where there is no row to write to.
    QTest::newRow("NULL fields") << u("last") << QString() << QString() << false;
    QTest::newRow("re-query shows a change made elsewhere") << u("requery") << u("A2") << u("x = 1") << false;
    QTest::newRow("cancel shows the stored values") << u("cancel") << u("A") << u("x = 1") << false;
    QTest::newRow("closed") << u("close") << QString() << QString() << true;
    QTest::newRow("empty result") << u("empty") << QString() << QString() << true;
    // The SQL for this row leaves out k, and the values are shown but can't be changed.
    QTest::newRow("no key: not editable") << u("no key") << u("A") << u("x = 1") << true;
    // The binding of the edit box alone is broken, so the memo must go on showing its own field.
    QTest::newRow("no such field") << u("other field") << QString() << u("x = 1") << true;
}

void TestDbEdit::showsTheCurrentRow()
{
    QFETCH(QString, action);
    QFETCH(QString, edit);
    QFETCH(QString, memo);
    QFETCH(bool, readOnly);

    openList();
    if (action == u("next")) {
        m_query->next();
    } else if (action == u("last")) {
        m_query->last();
    } else if (action == u("requery")) {
        // This change goes past the query straight to the table, so the boxes can learn of it only
        // through requery().
        data::exec(m_connection->handle(), u("update usl set name = 'A2' where npp = 1"));
        m_query->requery();
    } else if (action == u("cancel")) {
        // Both boxes are changed, so cancel() has to restore each of them and not just the one
        // typed in last.
        typeText(m_edit, u("Зед"));
        typeText(m_memo, u("Зед"));
        QCOMPARE(m_query->state(), data::Query::State::Edit);
        m_query->cancel();
    } else if (action == u("close")) {
        m_query->close();
    } else if (action == u("empty")) {
        openList(u("select * from usl where npp > 100"));
    } else if (action == u("no key")) {
        openList(u("select name, usl from usl order by npp"));
    } else if (action == u("other field")) {
        m_edit->setDataField(u("nosuch"));
    }

    QCOMPARE(m_edit->text(), edit);
    QCOMPARE(m_memo->toPlainText(), memo);
    QCOMPARE(m_edit->isReadOnly(), readOnly);
    // A closed query is left out of the state check; the other actions must end in Browse, with no
    // edit started by merely filling the boxes.
    if (m_query->isActive())
        QCOMPARE(m_query->state(), data::Query::State::Browse);
    QVERIFY(m_boxes.isEmpty());
}

void TestDbEdit::typingStartsAnEdit()
{
    openList();
    // With the cursor after 'A', the two letters give "Aлф". Home and the quotation mark then give
    // "«Aлф" with the cursor at 1, a place it would hardly keep if each key caused the box to be
    // filled again.
    m_edit->setCursorPosition(1);
    typeText(m_edit, u("лф"));
    QTest::keyClick(m_edit, Qt::Key_Home);
    typeText(m_edit, u("«"));

    QCOMPARE(m_query->state(), data::Query::State::Edit);
    QVERIFY(m_query->isModified());
    QCOMPARE(m_query->field(u("name")).asString(), u("«Aлф"));
    QCOMPARE(m_edit->text(), u("«Aлф"));
    QCOMPARE(m_edit->cursorPosition(), 1); // the box was not rewritten under the typing
    QCOMPARE(stored(u("select name from usl where npp = 1")), u("A")); // pending

    m_query->post();
    QCOMPARE(stored(u("select name from usl where npp = 1")), u("«Aлф"));
    // The other rows must be untouched. group_concat skips NULL, so coalesce turns the empty name
    // of row 3 into '-' to make it visible.
    QCOMPARE(stored(u("select group_concat(coalesce(name, '-'), ',') from usl where npp > 1")), u("B,-"));
    QCOMPARE(m_edit->text(), u("«Aлф"));
}

void TestDbEdit::emptyTextStoresNull()
{
    openList();
    QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QTest::keyClick(m_memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_Delete);
    // The fields are NULL as soon as the boxes are empty, before anything is posted; an empty
    // string would fail here.
    QVERIFY(m_query->field(u("name")).isNull());
    QVERIFY(m_query->field(u("usl")).isNull());

    m_query->next(); // posts
    QCOMPARE(stored(u("select name from usl where npp = 1")), u("<null>"));
    QCOMPARE(stored(u("select usl from usl where npp = 1")), u("<null>"));
}

void TestDbEdit::memoKeepsLineBreaks()
{
    openList();
    m_query->next();
    // The CR LF of row 2 must make one break; counted as two, it would give three blocks.
    QCOMPARE(m_memo->blockCount(), 2);
    QTest::keyClick(m_memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_Return);
    typeText(m_memo, u("строка3"));
    // The memo holds its breaks as block ends, so the field text is built anew: the old break has
    // to come back as CR LF and the typed one has to become CR LF.
    QCOMPARE(m_query->field(u("usl")).asString(), u("line1\r\nline2\r\nстрока3"));

    m_query->post();
    QCOMPARE(stored(u("select usl from usl where npp = 2")), u("line1\r\nline2\r\nстрока3"));
    // After posting, the text still has three lines, so the stored CR LF pairs don't add blank
    // ones.
    QCOMPARE(m_memo->blockCount(), 3);
    QCOMPARE(m_memo->toPlainText(), u("line1\nline2\nстрока3"));
}

void TestDbEdit::pastedLineBreaks_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");

    QTest::newRow("CR LF") << u("a\r\nb") << u("a\r\nb");
    // A lone LF and a lone CR each become a full CR LF, while the pair in the row above must not
    // be doubled.
    QTest::newRow("lone LF and CR") << u("a\nb\rc") << u("a\r\nb\r\nc");
    QTest::newRow("line and paragraph separators") << u("a\u2028b\u2029c") << u("a\r\nb\r\nc");
    // QTextDocument's toPlainText() turns a no-break space into an ordinary one, so a field filled
    // straight from it would fail this row.
    QTest::newRow("no-break space and tab") << u("a\u00a0b\tc") << u("a\u00a0b\tc");
    // A break with nothing after it is kept and not trimmed.
    QTest::newRow("break at the end") << u("a\u2028") << u("a\r\n");
}

void TestDbEdit::pastedLineBreaks()
{
    QFETCH(QString, pasted);
    QFETCH(QString, stored);

    openList();
    QApplication::clipboard()->setText(pasted);
    // Everything is selected first, so the paste replaces "x = 1" and the field holds the pasted
    // text alone.
    QTest::keyClick(m_memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_query->field(u("usl")).asString(), stored);
    m_query->post();
    // The fetched local hides the member function of the same name, hence this->.
    QCOMPARE(this->stored(u("select usl from usl where npp = 1")), stored);
}

void TestDbEdit::tabLeavesTheMemo()
{
    openList();
    m_memo->setFocus();
    // The window is asked for its focus widget, which works even when the window is not the active
    // one on the desktop.
    QCOMPARE(m_window->focusWidget(), m_memo);

    QTest::keyClick(m_memo, Qt::Key_Tab);

    // A plain text edit takes Tab as a character by default. Here it must move the focus on, leave
    // the text alone and start no edit.
    QCOMPARE(m_window->focusWidget(), m_button);
    QCOMPARE(m_memo->toPlainText(), u("x = 1"));
    QCOMPARE(m_query->state(), data::Query::State::Browse);
}

void TestDbEdit::refusedChangeRestoresTheBox()
{
    // With k selected the query as a whole is editable, but name is a computed value here and has
    // no column to be written to. The refusal thus concerns one field, not the data set.
    openList(u("select k, npp, upper(name) as name, usl from usl order by npp"));
    QVERIFY(m_query->isEditable());
    QCOMPARE(m_edit->text(), u("A"));

    typeText(m_edit, u("Б"));

    // One key gives one message, owned by the window. The box then falls back to the field's
    // value, so it doesn't show text that was never accepted.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, platform::MessageBox::Kind::Error);
    QCOMPARE(m_boxes.first().owner, m_window.get());
    QVERIFY2(m_boxes.first().text.contains(u("name")), qPrintable(m_boxes.first().text));
    QCOMPARE(m_edit->text(), u("A"));
    QVERIFY(!m_query->isModified());
}

void TestDbEdit::postedSignal()
{
    openList();
    // The spy counts over the whole test, so the sizes below are running totals.
    QSignalSpy posted(m_query, &data::Query::posted);

    typeText(m_edit, u("1"));
    m_query->cancel();
    QCOMPARE(posted.size(), 0);

    typeText(m_edit, u("2"));
    QTest::keyClick(m_edit, Qt::Key_Backspace); // back to the stored text: nothing to write
    m_query->post();
    QCOMPARE(posted.size(), 0);

    // The signal comes while the written row is still the current one, whatever moved the cursor.
    int rowAtSignal = 0;
    // The row number is read while the signal is being delivered; after next() has returned it
    // would already be 2.
    connect(m_query, &data::Query::posted, this, [&] { rowAtSignal = m_query->recordNumber(); });
    typeText(m_memo, u("y"));
    m_query->next();
    QCOMPARE(posted.size(), 1);
    QCOMPARE(rowAtSignal, 1);
    QCOMPARE(m_query->recordNumber(), 2);

    typeText(m_edit, u("3"));
    // requery() also posts the pending edit first, with row 2 still current. The typed 3 goes in
    // front of the old text, giving "3B".
    m_query->requery();
    QCOMPARE(posted.size(), 2);
    QCOMPARE(rowAtSignal, 2);
    QCOMPARE(stored(u("select name from usl where npp = 2")), u("3B"));
}

void TestDbEdit::prepareError_data()
{
    QTest::addColumn<QString>("sql");
    // The text is a fragment to look for, in English where SQLite's own message is expected and in
    // Russian for the two refusals of statements that SQLite itself could prepare.
    QTest::addColumn<QString>("said"); // empty: accepted

    QTest::newRow("accepted") << u("select k from log where mode = 'FM' order by freq_rx ") << QString();
    QTest::newRow("unknown column") << u("select k from log where nosuch = 1") << u("no such column: nosuch");
    QTest::newRow("syntax") << u("select k from log where mode = order by freq_rx ") << u("syntax error");
    QTest::newRow("two statements") << u("select k from log where 1; delete from log") << u("больше одной");
    QTest::newRow("not a read") << u("delete from log") << u("не разрешён");
}

void TestDbEdit::prepareError()
{
    QFETCH(QString, sql);
    QFETCH(QString, said);

    // One row is put in so that a delete which did run would show: the count at the end would be 0
    // instead of 1.
    data::exec(m_connection->handle(), u("insert into log(freq_rx, mode) values(145000000, 'FM')"));
    data::Query q(m_connection.get());
    q.setSql(sql);
    const QString error = q.prepareError();
    if (said.isEmpty())
        QCOMPARE(error, QString());
    else
        QVERIFY2(error.contains(said), qPrintable(error));
    // Prepared only: nothing ran, nothing opened.
    QVERIFY(!q.isActive());
    QCOMPARE(stored(u("select count(*) from log")), u("1"));
}

// Widgets and the clipboard need a QApplication, which this macro creates. The moc file is
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDbEdit)
#include "test_dbedit.moc"
