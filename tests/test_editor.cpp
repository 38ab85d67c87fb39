// The observation editor and the grid commands that open it: F3, Insert, Delete, double-click, and the
// grid's own Ctrl+Delete.

#include "captionwidth.h"
#include "guitest.h"
#include "peerfields.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <bit>
#include <optional>

using namespace guitest;
using Mode = RecordEditor::Mode;

// Lets an optional frequency travel through a QtTest data column and QFETCH. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Every statement the program's connection runs, as its text with the parameters unexpanded.
class Trace {
public:
    // The handle goes away with the connection, which also ends the trace.
    void attach(sqlite3* db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Trace::callback, this); }

    // The statements that changed the log.
    QStringList writes() const
    {
        // The first six letters are enough, because insert, update and delete are each six letters
        // long. Case is ignored for the test only: the list keeps a statement as it was written,
        // so "DELETE FROM schedule" is found and returned in capitals.
        QStringList list;
        for (const QString& s : statements) {
            const QString head = s.trimmed().left(6).toLower();
            if (head == u("insert") || head == u("update") || head == u("delete"))
                list << s;
        }
        return list;
    }

    // The parameter markers the engine was given with a statement's text, without their colons.
    QStringList parametersOf(const QString& sql) const { return m_parameters.value(sql); }

    // Grows for as long as the trace is attached. Tests that look at it clear it right before the
    // action they examine, so that the reads made by opening a window do not count.
    QStringList statements;

private:
    // For SQLITE_TRACE_STMT SQLite passes the prepared statement and its unexpanded text; self is
    // the pointer given to attach(). That is a bare pointer, so the Trace has to outlive the
    // statements of the connection it watches.
    static int callback(unsigned, void* self, void* stmt, void* sql)
    {
        auto* trace = static_cast<Trace*>(self);
        const QString text = QString::fromUtf8(static_cast<const char*>(sql));
        trace->statements << text;
        auto* st = static_cast<sqlite3_stmt*>(stmt);
        QStringList names;
        // SQLite numbers parameters from 1, and nameless ones give a null name and are left out.
        // The names come in order of first appearance in the text, which is the order the tables
        // in statements_data() list them in.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            // The returned name includes its marker, so ":p1" is taken from its second character
            // on and gives "p1".
            if (const char* name = sqlite3_bind_parameter_name(st, i))
                names << QString::fromUtf8(name + 1);
        }
        // Keyed by the statement's text: running the same text again replaces its entry with the
        // same names.
        trace->m_parameters.insert(text, names);
        return 0;
    }

    QHash<QString, QStringList> m_parameters;
};

// Nothing is put between the pieces. The runs of spaces inside them belong to the expected SQL,
// which is compared character by character, so they must not be tidied up.
QString cat(std::initializer_list<const char*> pieces)
{
    QString s;
    for (const char* p : pieces)
        s += QString::fromUtf8(p);
    return s;
}

// The boxes in the window's tab order.
QList<QWidget*> boxWidgets(RecordEditor* f)
{
    // The positions in this list are relied on throughout: 0 and 1 are the frequencies, 2 the
    // date, 4 the signal's place, 5 the mode, 6 the type, 8 the owner, 9 and 10 the memos. The
    // table's columns run differently, with the mode before the signal's place and the type after
    // the owner, so box lists and stored lists cannot be swapped.
    return {f->rxFrequencyEdit, f->txFrequencyEdit, f->dateEdit,       f->placeEdit,
            f->originEdit,      f->modeBox,         f->typeBox,        f->serviceEdit,
            f->ownerEdit,       f->callSignsMemo,   f->descriptionMemo};
}

// Texts for the boxes in tab order; memo lines separated by "\n".
void fillBoxes(RecordEditor* editor, const QStringList& texts)
{
    const QList<QWidget*> boxes = boxWidgets(editor);
    // A list of the wrong length leaves the function here with the boxes untouched, and the
    // failure is reported; the calling test still runs on.
    QCOMPARE(texts.size(), boxes.size());
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // Texts are set directly and not typed, so no key handling takes part. The memo branch is
        // the last one and casts without a check, which holds as long as boxWidgets() contains
        // just these three kinds of widget.
        if (auto* edit = qobject_cast<QLineEdit*>(boxes[i]))
            edit->setText(texts[i]);
        else if (auto* combo = qobject_cast<platform::ComboBox*>(boxes[i]))
            combo->setText(texts[i]);
        else
            qobject_cast<QPlainTextEdit*>(boxes[i])->setPlainText(texts[i]);
    }
}

// The lines of a memo as its document holds them.
QStringList memoLines(const QPlainTextEdit* memo)
{
    // toPlainText() would turn a no-break space into a plain one and a line separator into "\n".
    // The text of a block keeps both, so a test can see whether a stored line break really became
    // a line of its own.
    QStringList lines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

QStringList boxTexts(RecordEditor* editor)
{
    // The reverse of fillBoxes(): the same order and the same "\n" between memo lines, so what one
    // writes the other can be compared with.
    QStringList texts;
    for (QWidget* w : boxWidgets(editor)) {
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->text();
        else if (auto* combo = qobject_cast<platform::ComboBox*>(w))
            texts << combo->text();
        else
            texts << memoLines(qobject_cast<QPlainTextEdit*>(w)).join(QLatin1Char('\n'));
    }
    return texts;
}

// Eleven entries, one for each widget of boxWidgets(). The tables copy the list and fill in single
// positions.
const QStringList kEmptyBoxes(11, QString());

QWidget* focusedBox(QWidget* window)
{
    // When the focus is in a child of a combo box, such as its line edit, the combo box itself is
    // returned, so that the result can be compared with the entries of boxWidgets(). Without a
    // focus widget the answer is null.
    QWidget* w = window->focusWidget();
    if (w && qobject_cast<QComboBox*>(w->parentWidget()))
        return w->parentWidget();
    return w;
}

} // namespace

// A test usually builds a log, shows the main window, presses a key on its grid, fills the editor
// and saves. It then compares the stored row, the traced statements, the list and the recorded
// message boxes. m_log has its own connection to the same file: what goes through it is not
// traced, and it can play another program that changes the log.
class TestEditor : public WindowSuite {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowSuite::initTestCase();
        // Looked at once, before a test has pressed a key or set the mode itself; later the shared
        // editor keeps the mode of its last opening.
        QCOMPARE(editor()->mode, Mode::None);
    }
    void init()
    {
        WindowSuite::init();
        // A new Trace for each test, so that no statement of an earlier one is left in it. It
        // records nothing until showMain() attaches it.
        m_trace = std::make_unique<Trace>();
    }
    void cleanup()
    {
        // The windows are hidden while the Trace still exists, because SQLite would go on calling
        // into it. Then the Trace and the test's own log connection are let go, and the base class
        // cleans up last.
        hideAll();
        m_trace.reset();
        m_log.reset();
        WindowSuite::cleanup();
    }

    void designTimeWindow();
    void layout_data();
    void layout();
    void tabOrderLeavesTheMemos();
    void f3TabTypesTheFrequency();
    void escapeCancels_data();
    void escapeCancels();
    void centredOnFirstShowThenKeepsItsPlace();

    void keysOpenTheEditor_data();
    void keysOpenTheEditor();
    void doubleClick_data();
    void doubleClick();
    void keysWhileOpenChangeOnlyTheMode();

    void statements_data();
    void statements();
    void roundTrip_data();
    void roundTrip();
    void frequenciesShownAndKept_data();
    void frequenciesShownAndKept();
    void bareFrequencies_data();
    void bareFrequencies();
    void memoLineBreaksTyped();
    void keptFieldsShown();
    void pickListsAndBlankItem();
    void cursorAfterSave_data();
    void cursorAfterSave();
    void cancelWritesNothing();
    void enterOnAButton_data();
    void enterOnAButton();

    void lettersInFrequency_data();
    void lettersInFrequency();
    void dates_data();
    void dates();
    void vanishedRecord();
    void f3OnEmptyGrid();
    void doubleClickOnEmptyGrid();
    void showFailure();

    void deleteRow_data();
    void deleteRow();
    void deleteOnEmptyList();
    void deleteByKeyboard_data();
    void deleteByKeyboard();
    void ctrlDeleteIsTheGridsOwn_data();
    void ctrlDeleteIsTheGridsOwn();
    void deleteAsksAfterCtrlDelete();
    void saveWhileListIsClosed();

private:
    // Six observations, 1 to 6 MHz, each with every column filled; a filter that hides qth 'Скрыто'
    // is the chooser's first item.
    void standardLog(int observations = 6)
    {
        m_log = std::make_unique<Log>(m_folder->log());
        // The test for NULL is needed: NULL <> 'Скрыто' gives NULL, which a where clause treats as
        // false, and records without a place would vanish from the list. One case in
        // cursorAfterSave_data() saves such a record and expects to find it.
        m_log->filter(1, u("Видимые"), u("qth is null or qth <> 'Скрыто'"));
        m_keys.clear();
        for (int i = 1; i <= observations; ++i) {
            // With i = 3 this gives 3000000 and 3600000 Hz, the date 2024-03-13 and "Место 3".
            // arg() fills both %1 of the date. The pattern holds for one-digit numbers only: 10
            // would give 2024-010-110.
            m_keys << record({QString::number(i * 1000000), QString::number(i * 1000000 + 600000),
                              u("2024-0%1-1%1").arg(i), u("Место %1").arg(i), u("FM"), u("Город %1").arg(i),
                              u("Служба %1").arg(i), u("Владелец %1").arg(i), u("голос"), u("R%1AA").arg(i),
                              u("Запись %1").arg(i)});
        }
    }

    // A row of `log` from column values in table order (freq_rx ... comment); a null text is NULL.
    qint64 record(const QStringList& columns)
    {
        // The values are bound and not pasted into the text, so quotes, line breaks and Cyrillic
        // reach the table unchanged. Numbers are bound as text too and are therefore written with
        // a point, as in "145500000.5".
        data::Statement s(m_log->handle(),
                          u("insert into log(freq_rx, freq_tx, data, qth_rx, mode, qth, sl, pr, "
                            "type, call, comment) values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                            "?10, ?11)"));
        // Parameters count from 1 and the list from 0. Null and empty strings part ways here:
        // QString() becomes NULL, while u("") would be stored as an empty text.
        for (int i = 0; i < columns.size(); ++i)
            columns[i].isNull() ? s.bindNull(i + 1) : s.bind(i + 1, columns[i]);
        s.step();
        // The last row id belongs to this connection, so inserts made by the program in the
        // meantime cannot disturb it.
        return sqlite3_last_insert_rowid(m_log->handle());
    }

    // A stored row, every column as SQL quote() gives it (NULL, 145000000.0, 'text'); empty when gone.
    QStringList stored(qint64 k)
    {
        // Twelve values in table order. Tests pick them by position: 0 and 1 the frequencies, 2
        // the date, 4 the mode, 5 the signal's place, 9 and 10 the memos, 11 the column none.
        // quote() makes the type visible: NULL, 1.0 and '1' cannot be mistaken for one another.
        data::Statement s(m_log->handle(),
                          u("select quote(freq_rx), quote(freq_tx), quote(data), quote(qth_rx), "
                            "quote(mode), quote(qth), quote(sl), quote(pr), quote(type), "
                            "quote(call), quote(comment), quote(none) from log where k = ?1"));
        s.bind(1, k);
        QStringList row;
        // A missing record gives an empty list, whereas a record of nothing but NULLs gives twelve
        // "NULL" texts, so a deleted row and a blank one stay apart.
        if (s.step()) {
            for (int i = 0; i < s.columnCount(); ++i)
                row << s.columnText(i);
        }
        return row;
    }

    // Read through the test's own connection, so what is counted has really reached the file and
    // is not just visible to the program's connection.
    QString count() { return m_log->value(u("select count(*) from log")); }
    // Serves as the key of the record just inserted, since SQLite gives a new row the highest key
    // plus one.
    qint64 maxKey() { return m_log->value(u("select max(k) from log")).toLongLong(); }

    void showMain()
    {
        mainWindow()->show();
        QVERIFY(mainWindow()->connection->isOpen());
        // The connection is open only once the main window has been shown, so the trace starts
        // here; the statements run while opening are not in it.
        m_trace->attach(mainWindow()->connection->handle());
        QVERIFY(m_boxes->errors().isEmpty());
    }

    // Puts the main grid's cursor on a row (from 1) with the keyboard.
    void goToRow(int row)
    {
        // Ctrl+Home first, so the result does not depend on where the cursor was; then row - 1
        // presses of Down, none for row 1. A row past the end stops at the last one, and the
        // comparison fails.
        QTest::keyClick(mainWindow()->grid, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < row; ++i)
            QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
        QCOMPARE(mainWindow()->listQuery->recordNumber(), row);
    }

    qint64 currentKey() { return mainWindow()->listQuery->field(u("k")).asInteger(); }

    void doubleClickRow(int row)
    {
        // Rows count from 1 here, as in goToRow(), and from 0 in the model, hence row - 1. A row
        // that does not exist gives an invalid rectangle, which is caught before the click could
        // land somewhere else.
        const QRect cell = mainWindow()->grid->visualRect(mainWindow()->grid->model()->index(row - 1, 0));
        QVERIFY(cell.isValid());
        QTest::mouseDClick(mainWindow()->grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Tells nothing about success: the caller looks at the errors and at whether the editor has
    // closed.
    void save() { QTest::mouseClick(editor()->saveButton, Qt::LeftButton); }

    // Every box here takes what is typed as it is.
    void typeInto(QLineEdit* edit, const QString& text)
    {
        // The qualified name is needed because this member hides the function of the same name.
        // Comparing afterwards catches a box that filters or alters what is typed, before the test
        // goes on with a wrong text.
        guitest::typeInto(edit, text);
        QCOMPARE(edit->text(), text);
    }

    // The tests' record of what the program's connection ran; made anew in init() and dropped in
    // cleanup().
    std::unique_ptr<Trace> m_trace;
    std::unique_ptr<Log> m_log;
    // Keys in order of creation, which is also the order of frequency: m_keys[0] is the 1 MHz
    // record in row 1, so row n has m_keys[n - 1].
    QList<qint64> m_keys;
};

// ---- The window

void TestEditor::designTimeWindow()
{
    standardLog();
    showMain();
    // A second editor is built because the shared one may have been filled by an earlier show.
    // This one is not shown, so it still holds the texts it was constructed with.
    RecordEditor fresh(windows().connection(), windows().mainWindow());
    QCOMPARE(fresh.mode, Mode::None);
    QCOMPARE(fresh.windowTitle(), u("Частота"));
    QCOMPARE(fresh.rxFrequencyEdit->text(), u("Edit1"));
    QCOMPARE(fresh.originEdit->text(), u("Edit6"));
    QCOMPARE(fresh.modeBox->text(), u("edit5"));
    QCOMPARE(fresh.typeBox->text(), u("edit9"));
    QCOMPARE(fresh.callSignsMemo->toPlainText(), u("Memo1"));
    QCOMPARE(fresh.descriptionMemo->toPlainText(), u("Memo2"));
    QCOMPARE(fresh.saveButton->text(), u("Сохранить"));
    QCOMPARE(fresh.cancelButton->text(), u("Отмена"));
    QCOMPARE(fresh.size(), QSize(719, 299));
    QCOMPARE(fresh.minimumSize(), QSize(719, 299));
    QCOMPARE(fresh.maximumSize(), QSize(719, 299));
    QCOMPARE(fresh.font().pixelSize(), 11);
    QCOMPARE(fresh.rxFrequencyEdit->font().pixelSize(), 11);
    QCOMPARE(fresh.saveButton->font().pixelSize(), 16);
    QCOMPARE(fresh.cancelButton->font().pixelSize(), 16);
    // The unit is said beside the boxes, whatever they hold, and when they are pointed at.
    for (const auto& [box, unit] : {std::pair{fresh.rxFrequencyEdit, fresh.rxFrequencyUnit},
                                    std::pair{fresh.txFrequencyEdit, fresh.txFrequencyUnit}}) {
        QCOMPARE(box->toolTip(), u("Частота в герцах или с единицей (Гц, кГц, МГц, ГГц; k, M, G), например "
                                   "145500000, 145,5 МГц или 7100 кГц"));
        QCOMPARE(unit->text(), u("Гц"));
        // Right of the box, on its line, read whole before the memo's column.
        QVERIFY(unit->geometry().left() > box->geometry().right());
        QVERIFY(unit->geometry().top() >= box->geometry().top());
        QVERIFY(unit->geometry().bottom() <= box->geometry().bottom());
        // The box takes x 112 to 211 and the memo begins at 248, which leaves 36 pixels for the
        // label. The text's own width is measured, since a label can be wider or narrower than
        // what it draws.
        QVERIFY(unit->x() + unit->fontMetrics().horizontalAdvance(unit->text()) <= fresh.callSignsMemo->x());
    }
    QVERIFY(fresh.callSignsMemo->tabChangesFocus());
    QVERIFY(fresh.descriptionMemo->tabChangesFocus());
    QVERIFY(fresh.modeBox->isEditable());
    QVERIFY(fresh.typeBox->isEditable());
    // The editor's two queries share the main window's connection; that is why the trace attached
    // there sees what the editor runs.
    QCOMPARE(fresh.recordQuery->connection(), mainWindow()->connection);
    QCOMPARE(fresh.pickListQuery->connection(), mainWindow()->connection);
    QCOMPARE(editor()->objectName(), u("recordEditor"));
    QCOMPARE(editor()->findChild<QLineEdit*>(u("ownerEdit")), editor()->ownerEdit);
    QCOMPARE(editor()->findChild<QPlainTextEdit*>(u("descriptionMemo")), editor()->descriptionMemo);
}

void TestEditor::layout_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    // Also says which kind of caption it is: the same y as the box means left of it, a different
    // one means above it, as with the two memos (8 against 24).
    QTest::addColumn<QPoint>("labelPos");

    QTest::newRow("rxFrequencyEdit") << u("rxFrequencyEdit") << QRect(112, 8, 100, 21)
                                     << u("rxFrequencyCaption") << u("Частота приема") << QPoint(8, 8);
    QTest::newRow("txFrequencyEdit") << u("txFrequencyEdit") << QRect(112, 32, 100, 21)
                                     << u("txFrequencyCaption") << u("Частота передачи") << QPoint(8, 32);
    QTest::newRow("dateEdit") << u("dateEdit") << QRect(112, 56, 121, 21) << u("dateCaption")
                              << u("Дата наблюдения") << QPoint(8, 56);
    QTest::newRow("placeEdit") << u("placeEdit") << QRect(112, 80, 121, 21) << u("placeCaption")
                               << u("Место наблюдения") << QPoint(8, 80);
    QTest::newRow("originEdit") << u("originEdit") << QRect(112, 104, 121, 21) << u("originCaption")
                                << u("QTH сигнала") << QPoint(8, 104);
    QTest::newRow("modeBox") << u("modeBox") << QRect(112, 128, 121, 21) << u("modeCaption") << u("Модуляция")
                             << QPoint(8, 128);
    QTest::newRow("typeBox") << u("typeBox") << QRect(112, 152, 121, 21) << u("typeCaption")
                             << u("Тип сигнала") << QPoint(8, 152);
    QTest::newRow("serviceEdit") << u("serviceEdit") << QRect(112, 176, 121, 21) << u("serviceCaption")
                                 << u("Служба радиосвязи") << QPoint(8, 176);
    QTest::newRow("ownerEdit") << u("ownerEdit") << QRect(112, 200, 121, 21) << u("ownerCaption")
                               << u("Принадлежность") << QPoint(8, 200);
    QTest::newRow("callSignsMemo") << u("callSignsMemo") << QRect(248, 24, 121, 201) << u("callSignsCaption")
                                   << u("Позывной(-ые)") << QPoint(248, 8);
    QTest::newRow("descriptionMemo") << u("descriptionMemo") << QRect(376, 24, 329, 201)
                                     << u("descriptionCaption") << u("Описание") << QPoint(376, 8);
    // The buttons have no label beside them: the null label sends layout() to compare the button's
    // own text.
    QTest::newRow("saveButton") << u("saveButton") << QRect(384, 248, 153, 41) << QString() << u("Сохранить")
                                << QPoint();
    QTest::newRow("cancelButton") << u("cancelButton") << QRect(552, 248, 153, 41) << QString() << u("Отмена")
                                  << QPoint();
}

void TestEditor::layout()
{
    QFETCH(QString, box);
    QFETCH(QRect, geometry);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QPoint, labelPos);

    auto* widget = editor()->findChild<QWidget*>(box);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), editor());
    QCOMPARE(widget->geometry(), geometry);
    // The exact rectangle has been compared by now; a button needs just its text in addition and
    // leaves the test here.
    if (label.isNull()) {
        QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), caption);
        return;
    }
    auto* l = editor()->findChild<QLabel*>(label);
    QVERIFY(l);
    QCOMPARE(l->text(), caption);
    // The buddy link ties the caption to its box, so the test would notice a caption placed
    // rightly but belonging to another box.
    QCOMPARE(l->buddy(), widget);
    QCOMPARE(l->x(), labelPos.x());
    if (labelPos.y() != geometry.y()) {
        QCOMPARE(l->pos(), labelPos); // above its memo
        return;
    }
    // A caption left of a box is read whole, whatever font stands in for the design font, on the box's line
    // of text: centred on the box.
    QVERIFY2(l->fontMetrics().horizontalAdvance(caption) <= geometry.x() - labelPos.x(), qPrintable(caption));
    // Only the centres are compared, so the label's height may follow its font. A box at y 8 with
    // height 21 has its centre at 18, and a pixel either way allows for rounding.
    QVERIFY2(qAbs(l->geometry().center().y() - geometry.center().y()) <= 1,
             qPrintable(QString::number(l->y())));
}

void TestEditor::tabOrderLeavesTheMemos()
{
    standardLog();
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QCOMPARE(focusedBox(editor()), editor()->rxFrequencyEdit);

    // The boxes, «Сохранить», «Отмена» and round to the first box; «С приёмника» is beside the chain.
    QVERIFY(editor()->takeButton->isVisible());
    const QList<QWidget*> order =
        boxWidgets(editor()) +
        QList<QWidget*>{editor()->onAirEdit, editor()->saveButton, editor()->cancelButton};
    // Fourteen stops, walked twice: after 14 and after 28 presses the index wraps to 0 and the
    // first box has to have the focus again. The second round shows that nothing visited in the
    // first one changed the chain.
    for (qsizetype i = 1; i <= 2 * order.size(); ++i) {
        // The key goes to the widget that really has the focus, which may sit inside a combo box;
        // the comparison then takes the box around it.
        QTest::keyClick(editor()->focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedBox(editor())->objectName(), order[i % order.size()]->objectName());
    }
    // And back the other way from the first box.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(editor()->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedBox(editor())->objectName(), order[i]->objectName());
    }
    // A memo that took Tab as a character would now contain one, although the focus might still
    // have moved on as expected.
    QCOMPARE(editor()->callSignsMemo->toPlainText(), QString());
    QCOMPARE(editor()->descriptionMemo->toPlainText(), QString());

    // Shift+Tab walks back, also out of a memo.
    editor()->descriptionMemo->setFocus();
    QTest::keyClick(editor()->descriptionMemo, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedBox(editor()), editor()->callSignsMemo);
    QCOMPARE(editor()->descriptionMemo->toPlainText(), QString());
}

void TestEditor::f3TabTypesTheFrequency()
{
    standardLog();
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    // An edit opens with the focus on «Отмена», so Enter pressed by mistake changes nothing.
    QCOMPARE(focusedBox(editor()), editor()->cancelButton);
    // From «Отмена», where an edit opens, Tab goes round to the receive frequency.
    QTest::keyClick(editor()->focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedBox(editor()), editor()->rxFrequencyEdit);
    typeInto(editor()->rxFrequencyEdit, u("7100 кГц"));
    QTest::keyClick(editor()->focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusedBox(editor()), editor()->txFrequencyEdit);
    // Taken while the record is open, so that the stored value is looked up for the record edited
    // and not for whatever the grid shows after the save.
    const qint64 key = editor()->loadedKey();
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(!editor()->isVisible());
    // 7100 кГц is stored in hertz: 7100 * 1000 = 7100000, a real number, hence the ".0".
    QCOMPARE(m_log->value(u("select freq_rx from log where k = %1").arg(key)), u("7100000.0"));
}

void TestEditor::escapeCancels_data()
{
    // The three positions stand for the three kinds of box: a line edit, an editable combo box and
    // a memo. Each kind could keep Esc for itself, so each is tried.
    QTest::addColumn<int>("box"); // in boxWidgets(), where Esc is pressed
    QTest::newRow("частота") << 0;
    QTest::newRow("модуляция") << 5;
    QTest::newRow("описание") << 10;
}

void TestEditor::escapeCancels()
{
    QFETCH(int, box);
    standardLog();
    showMain();
    const QStringList before = gridRows(mainWindow()->grid);
    // Joins the first and the last data column of the whole table into one string, so that a
    // change in any row would show, not just one in the record opened.
    const QString stored = m_log->value(u("select group_concat(quote(freq_rx) || quote(comment)) from log"));
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    QWidget* target = boxWidgets(editor())[box];
    target->setFocus();
    // Asked for after setFocus(), because the widget that takes the typing may be an inner one and
    // not the box itself. Esc has to go to the same widget as the text.
    QWidget* typed = editor()->focusWidget();
    guitest::typeInto(typed, u("12345"));
    QTest::keyClick(typed, Qt::Key_Escape);
    QVERIFY(!editor()->isVisible());
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(m_log->value(u("select group_concat(quote(freq_rx) || quote(comment)) from log")), stored);
    QCOMPARE(gridRows(mainWindow()->grid), before);
}

void TestEditor::centredOnFirstShowThenKeepsItsPlace()
{
    standardLog();
    showMain();
    RecordEditor fresh(windows().connection(), windows().mainWindow());
    // The mode is set by hand, since no key on the grid opens this editor; the show reads it to
    // decide what to fill in.
    fresh.mode = Mode::Add;
    fresh.show();
    QVERIFY(m_boxes->errors().isEmpty());
    const QRect area = fresh.screen()->availableGeometry();
    QVERIFY2(qAbs(fresh.frameGeometry().center().x() - area.center().x()) <= 1,
             qPrintable(QString::number(fresh.frameGeometry().center().x())));
    QVERIFY(qAbs(fresh.frameGeometry().center().y() - area.center().y()) <= 1);
    fresh.hide();
    fresh.move(area.topLeft() + QPoint(10, 20));
    // The place is read back after the move, so the comparison does not depend on the window
    // system honouring the exact position.
    const QPoint placed = fresh.pos();
    fresh.show();
    QCOMPARE(fresh.pos(), placed);
    QCOMPARE(fresh.size(), QSize(719, 299));
    fresh.hide();
}

// ---- Opening it

void TestEditor::keysOpenTheEditor_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Mode>("mode");

    // The table pairs both keys with several modifiers: the modifiers make no difference, F3 edits
    // and Insert adds. Delete is the key for which Ctrl matters, and it is tested further down.
    QTest::newRow("F3") << Qt::Key_F3 << Qt::KeyboardModifiers() << Mode::Edit;
    QTest::newRow("Ctrl+F3") << Qt::Key_F3 << Qt::KeyboardModifiers(Qt::ControlModifier) << Mode::Edit;
    QTest::newRow("Shift+F3") << Qt::Key_F3 << Qt::KeyboardModifiers(Qt::ShiftModifier) << Mode::Edit;
    QTest::newRow("Alt+F3") << Qt::Key_F3 << Qt::KeyboardModifiers(Qt::AltModifier) << Mode::Edit;
    QTest::newRow("Insert") << Qt::Key_Insert << Qt::KeyboardModifiers() << Mode::Add;
    QTest::newRow("Shift+Insert") << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ShiftModifier) << Mode::Add;
    QTest::newRow("Ctrl+Insert") << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ControlModifier) << Mode::Add;
    QTest::newRow("Ctrl+Shift+Insert")
        << Qt::Key_Insert << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << Mode::Add;
}

void TestEditor::keysOpenTheEditor()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Mode, mode);

    standardLog();
    showMain();
    goToRow(4);
    // Reset first, so the mode found afterwards was set by this key and not left by an earlier
    // test.
    editor()->mode = Mode::None;
    QTest::keyClick(mainWindow()->grid, key, modifiers);
    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->mode, mode);
    // The blank item and three modes; pickListsAndBlankItem() shows them by name.
    QCOMPARE(editor()->modeBox->count(), 4);
    QCOMPARE(editor()->typeBox->itemText(2), u("телеграф"));
    if (mode == Mode::Edit) {
        QCOMPARE(editor()->windowTitle(), u("Частота"));
        QCOMPARE(editor()->loadedKey(), m_keys[3]);
        // The key is bound, not written into the text; the boxes below show it was this record's.
        QCOMPARE(editor()->recordQuery->sql(), u("select * from log where k=(:p0)"));
        QVERIFY(editor()->recordQuery->isActive()); // the record query stays open
        // The texts come in tab order, so the place of the signal stands before the mode. The
        // stored 2024-04-14 is shown as day, month, year, and whole frequencies without a
        // fraction.
        QCOMPARE(boxTexts(editor()), (QStringList{u("4000000"), u("4600000"), u("14.04.2024"), u("Место 4"),
                                                  u("Город 4"), u("FM"), u("голос"), u("Служба 4"),
                                                  u("Владелец 4"), u("R4AA"), u("Запись 4")}));
        QCOMPARE(editor()->focusWidget(), editor()->cancelButton);
    } else {
        QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
        QStringList expected = kEmptyBoxes;
        // Today's date is the one value that a new record starts with; the other ten boxes are
        // empty.
        expected[2] = QLocale().toString(QDate::currentDate(), u("dd.MM.yyyy"));
        QCOMPARE(boxTexts(editor()), expected);
        QCOMPARE(focusedBox(editor()), editor()->rxFrequencyEdit);
    }
    // Nothing is written by opening it.
    QVERIFY(m_trace->writes().isEmpty());
}

void TestEditor::doubleClick_data()
{
    QTest::addColumn<Qt::Key>("before"); // the key pressed on the grid before, or 0 for none
    QTest::addColumn<QString>("caption");

    // A key of 0 makes the "if (before)" in the test false, so nothing is pressed and the mode
    // stays as it was set.
    QTest::newRow("before any F3 or Insert") << Qt::Key(0) << u("Частота");
    QTest::newRow("after F3") << Qt::Key_F3 << u("Частота");
    QTest::newRow("after Insert") << Qt::Key_Insert << u("Добавление новой записи");
}

void TestEditor::doubleClick()
{
    QFETCH(Qt::Key, before);
    QFETCH(QString, caption);

    standardLog();
    showMain();
    editor()->mode = Mode::None; // as the window is created
    // The double-click leaves the mode as it finds it: F3 leaves Edit, Insert leaves Add, even
    // when that window was cancelled. Without either the mode is still None afterwards.
    const Mode expectedMode = before == Qt::Key_F3       ? Mode::Edit
                              : before == Qt::Key_Insert ? Mode::Add
                                                         : Mode::None;
    if (before) {
        goToRow(1);
        QTest::keyClick(mainWindow()->grid, before);
        QVERIFY(editor()->isVisible());
        QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
        QVERIFY(!editor()->isVisible());
    }
    doubleClickRow(3);
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 3);
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->mode, expectedMode);
    QCOMPARE(editor()->windowTitle(), caption);
    // Before any F3 or Insert the double-click edits the record under the cursor, as F3 would.
    if (expectedMode != Mode::Add) {
        QCOMPARE(editor()->loadedKey(), m_keys[2]);
        QCOMPARE(editor()->rxFrequencyEdit->text(), u("3000000"));
        return;
    }
    QCOMPARE(editor()->rxFrequencyEdit->text(), QString());
    QCOMPARE(editor()->dateEdit->text(), QLocale().toString(QDate::currentDate(), u("dd.MM.yyyy")));

    // Saving the new-record form adds a record.
    typeInto(editor()->rxFrequencyEdit, u("7100000"));
    save();
    QVERIFY(m_boxes->errors().isEmpty());
    QVERIFY(!editor()->isVisible());
    QCOMPARE(count(), u("7"));
    // Empty boxes are left out of an insert altogether. The parameter numbers belong to the
    // columns and are not counted up, so the date is p3 although there is no p2.
    QCOMPARE(m_trace->writes(),
             QStringList{cat({"insert into log", "( ", "freq_rx,   ", "data,      ", "none)      ",
                              "values(    ", "(:p1),     ", "(:p3),     ", "null)      "})});
    // The first three columns are enough: the frequency typed, no transmit frequency, and the date
    // that the form filled in by itself.
    QCOMPARE(
        stored(maxKey()).mid(0, 3),
        (QStringList{u("7100000.0"), u("NULL"), u("'%1'").arg(QDate::currentDate().toString(Qt::ISODate))}));
    QCOMPARE(currentKey(), maxKey());
}

void TestEditor::keysWhileOpenChangeOnlyTheMode()
{
    standardLog();
    showMain();
    goToRow(2);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("2000000"));
    typeInto(editor()->originEdit, u("Новгород"));

    // Insert with the editor open: the boxes stay as they are, and so does what the save does: it updates
    // the record shown. The mode applies from the next show.
    goToRow(5);
    // The grid now stands on record 5 while the editor still holds record 2. The save has to
    // follow the record loaded and neither the grid's cursor nor the new mode.
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QCOMPARE(editor()->mode, Mode::Add);
    QCOMPARE(editor()->windowTitle(), u("Частота"));
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("2000000"));
    QCOMPARE(editor()->originEdit->text(), u("Новгород"));
    save();
    QVERIFY(m_boxes->errors().isEmpty());
    QCOMPARE(count(), u("6"));
    QCOMPARE(stored(m_keys[1]).at(5), u("'Новгород'"));
    // The mode set by Insert while the editor was open takes effect here: the double-click gives
    // an empty form.
    doubleClickRow(1);
    QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
    QCOMPARE(editor()->rxFrequencyEdit->text(), QString());
}

// ---- Saving

void TestEditor::statements_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("boxes"); // in tab order
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("parameters");
    // The same order as the lists from stored(), so the mode comes before the signal's place here
    // and after it in the boxes column.
    QTest::addColumn<QStringList>("stored"); // column order, quote()d, `none` last

    // Memo lines are separated by "\n" here and stored with CR LF, as the expected list below
    // shows. The day-first date is stored in ISO form, and the frequency with a fraction keeps it.
    const QStringList allFilled = {u("145000000"),
                                   u("145600000.5"),
                                   u("31.12.2024"),
                                   u("Москва"),
                                   u("Тверь"),
                                   u("FM"),
                                   u("голос"),
                                   u("Любительская"),
                                   u("РОСТО"),
                                   u("UA3AAA\nRK3ABC"),
                                   u("Ретранслятор\nна крыше")};
    const QStringList allFilledStored = {u("145000000.0"),
                                         u("145600000.5"),
                                         u("'2024-12-31'"),
                                         u("'Москва'"),
                                         u("'FM'"),
                                         u("'Тверь'"),
                                         u("'Любительская'"),
                                         u("'РОСТО'"),
                                         u("'голос'"),
                                         u("'UA3AAA\r\nRK3ABC'"),
                                         u("'Ретранслятор\r\nна крыше'"),
                                         u("NULL")};
    const QStringList allNull(12, u("NULL"));

    // Receive frequency, date with a time, the blank pick-list item, the signal's place, a space as call.
    QStringList mix = kEmptyBoxes;
    // A single space counts as filled: it gets a parameter and is stored as ' ', while an empty
    // box is stored as NULL.
    mix[0] = u("7050000");
    mix[2] = u("01.02.2024 18:30");
    mix[4] = u("Тула");
    mix[5] = u(" ");
    mix[9] = u(" ");
    const QStringList mixStored = {u("7050000.0"), u("NULL"), u("'2024-02-01 18:30:00'"),
                                   u("NULL"),      u("' '"),  u("'Тула'"),
                                   u("NULL"),      u("NULL"), u("NULL"),
                                   u("' '"),       u("NULL"), u("NULL")};
    // The affiliation, the signal type and the description: the type goes last in the INSERT.
    QStringList typeMix = kEmptyBoxes;
    typeMix[6] = u("данные");
    typeMix[8] = u("ВМФ");
    typeMix[10] = u("x");
    const QStringList typeMixStored = {u("NULL"), u("NULL"),  u("NULL"),     u("NULL"), u("NULL"), u("NULL"),
                                       u("NULL"), u("'ВМФ'"), u("'данные'"), u("NULL"), u("'x'"),  u("NULL")};
    QStringList p1p10 = kEmptyBoxes;
    p1p10[0] = u("145000000");
    p1p10[10] = u("Описание");
    QStringList p1p10Stored = allNull;
    p1p10Stored[0] = u("145000000.0");
    p1p10Stored[10] = u("'Описание'");

    // An update names every column, so a box that was emptied clears what was stored. The null
    // goes into the text and needs no parameter, which leaves p0, the key, as the only one.
    QTest::newRow("edit, all empty") << true << kEmptyBoxes
                                     << cat({"update log set ", "freq_rx=null,", "freq_tx=null,",
                                             "data=null,", "qth_rx=null,", "mode=null,", "qth=null,",
                                             "sl=null,", "pr=null,", "type=null,", "call=null,",
                                             "comment=null,", "none=null       ", "where k=(:p0)   "})
                                     << QStringList{u("p0")} << allNull;
    // The parameters are listed as they appear in the text: type stands before call in the update,
    // so p11 comes between p8 and p9, and the key comes last.
    QTest::newRow("edit, all filled")
        << true << allFilled
        << cat({"update log set ", "freq_rx=(:p1),  ", "freq_tx=(:p2),  ", "data=(:p3),     ",
                "qth_rx=(:p4),   ", "mode=(:p5),     ", "qth=(:p6),      ", "sl=(:p7),       ",
                "pr=(:p8),       ", "type=(:p11),       ", "call=(:p9),     ", "comment=(:p10), ",
                "none=null       ", "where k=(:p0)   "})
        << QStringList{u("p1"), u("p2"), u("p3"),  u("p4"), u("p5"),  u("p6"),
                       u("p7"), u("p8"), u("p11"), u("p9"), u("p10"), u("p0")}
        << allFilledStored;
    QTest::newRow("edit, mix")
        << true << mix
        << cat({"update log set ", "freq_rx=(:p1),  ", "freq_tx=null,", "data=(:p3),     ", "qth_rx=null,",
                "mode=(:p5),     ", "qth=(:p6),      ", "sl=null,", "pr=null,", "type=null,",
                "call=(:p9),     ", "comment=null,", "none=null       ", "where k=(:p0)   "})
        << QStringList{u("p1"), u("p3"), u("p5"), u("p6"), u("p9"), u("p0")} << mixStored;
    QTest::newRow("edit, type mix") << true << typeMix
                                    << cat({"update log set ", "freq_rx=null,", "freq_tx=null,", "data=null,",
                                            "qth_rx=null,", "mode=null,", "qth=null,", "sl=null,",
                                            "pr=(:p8),       ", "type=(:p11),       ", "call=null,",
                                            "comment=(:p10), ", "none=null       ", "where k=(:p0)   "})
                                    << QStringList{u("p8"), u("p11"), u("p10"), u("p0")} << typeMixStored;
    QTest::newRow("edit, p1 and p10")
        << true << p1p10
        << cat({"update log set ", "freq_rx=(:p1),  ", "freq_tx=null,", "data=null,", "qth_rx=null,",
                "mode=null,", "qth=null,", "sl=null,", "pr=null,", "type=null,", "call=null,",
                "comment=(:p10), ", "none=null       ", "where k=(:p0)   "})
        << QStringList{u("p1"), u("p10"), u("p0")} << p1p10Stored;

    // The column none is always written, which keeps the insert valid when all boxes are empty:
    // its lists would otherwise have nothing in them.
    QTest::newRow("new, all empty") << false << kEmptyBoxes
                                    << cat({"insert into log", "( ", "none)      ", "values(    ",
                                            "null)      "})
                                    << QStringList() << allNull;
    // Here type comes after comment, so the parameters run from p1 to p11 without a jump, unlike
    // in the update.
    QTest::newRow("new, all filled") << false << allFilled
                                     << cat({"insert into log", "( ",           "freq_rx,   ", "freq_tx,   ",
                                             "data,      ",     "qth_rx,    ",  "mode,      ", "qth,       ",
                                             "sl,        ",     "pr,        ",  "call,      ", "comment,   ",
                                             "type,        ",   "none)      ",  "values(    ", "(:p1),     ",
                                             "(:p2),     ",     "(:p3),     ",  "(:p4),     ", "(:p5),     ",
                                             "(:p6),     ",     "(:p7),     ",  "(:p8),     ", "(:p9),     ",
                                             "(:p10),    ",     "(:p11),     ", "null)      "})
                                     << QStringList{u("p1"), u("p2"), u("p3"), u("p4"),  u("p5"), u("p6"),
                                                    u("p7"), u("p8"), u("p9"), u("p10"), u("p11")}
                                     << allFilledStored;
    QTest::newRow("new, mix") << false << mix
                              << cat({"insert into log", "( ", "freq_rx,   ", "data,      ", "mode,      ",
                                      "qth,       ", "call,      ", "none)      ", "values(    ",
                                      "(:p1),     ", "(:p3),     ", "(:p5),     ", "(:p6),     ",
                                      "(:p9),     ", "null)      "})
                              << QStringList{u("p1"), u("p3"), u("p5"), u("p6"), u("p9")} << mixStored;
    QTest::newRow("new, type mix") << false << typeMix
                                   << cat({"insert into log", "( ", "pr,        ", "comment,   ",
                                           "type,        ", "none)      ", "values(    ", "(:p8),     ",
                                           "(:p10),    ", "(:p11),     ", "null)      "})
                                   << QStringList{u("p8"), u("p10"), u("p11")} << typeMixStored;
    // "p1" is the beginning of "p10". Binding by a name's first characters would put the frequency
    // into the description or the other way round, and both stored values would show it.
    QTest::newRow("new, p1 and p10") << false << p1p10
                                     << cat({"insert into log", "( ", "freq_rx,   ", "comment,   ",
                                             "none)      ", "values(    ", "(:p1),     ", "(:p10),    ",
                                             "null)      "})
                                     << QStringList{u("p1"), u("p10")} << p1p10Stored;
}

void TestEditor::statements()
{
    QFETCH(bool, editing);
    QFETCH(QStringList, boxes);
    QFETCH(QString, sql);
    QFETCH(QStringList, parameters);
    QFETCH(QStringList, stored);

    standardLog();
    showMain();
    goToRow(3);
    QTest::keyClick(mainWindow()->grid, editing ? Qt::Key_F3 : Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    fillBoxes(editor(), boxes);
    // Cleared after the editor has been opened and filled, so that only the save's own statements
    // are compared.
    m_trace->statements.clear();
    save();

    QCOMPARE(m_boxes->errors(), QStringList());
    QVERIFY(!editor()->isVisible());
    // Comparing the whole list, and not looking for one entry, also proves that the save wrote
    // once and nothing else.
    QCOMPARE(m_trace->writes(), QStringList{sql});
    if (editing) {
        // After an edit the record query still holds the update, so its text and parameters can be
        // read from it directly.
        QCOMPARE(editor()->recordQuery->sql(), sql);
        QCOMPARE(editor()->recordQuery->parameterNames(), parameters);
        QCOMPARE(this->stored(m_keys[2]), stored);
        QCOMPARE(count(), u("6"));
        QCOMPARE(this->stored(m_keys[1]).at(5), u("'Город 2'")); // no other row touched
    } else {
        // After an insert the record query has gone on to ask for the new key, so the parameters
        // of the insert have to come from the trace.
        QCOMPARE(m_trace->parametersOf(sql), parameters);
        QCOMPARE(editor()->recordQuery->sql(), u("select max(k)as mk from log"));
        QCOMPARE(count(), u("7"));
        QCOMPARE(this->stored(maxKey()), stored);
        QCOMPARE(this->stored(m_keys[2]).at(5), u("'Город 3'"));
    }
    // The list shows the write as a fresh read of it does.
    QCOMPARE(queryRows(*mainWindow()->listQuery), freshRows(*mainWindow()->listQuery));
}

void TestEditor::roundTrip_data()
{
    QTest::addColumn<QStringList>("columns"); // as stored, table order; null: NULL
    QTest::addColumn<QStringList>("boxes");   // as shown, tab order
    QTest::addColumn<QStringList>("after");   // stored after "Сохранить" without a change, quote()d

    QTest::newRow("Cyrillic, several-line memos")
        << QStringList{u("145500000.5"),
                       u("0.5"),
                       u("2024-12-31 18:30:15"),
                       u("Москва, ул. Лесная"),
                       u("ЧМ"),
                       u("Санкт-Петербург"),
                       u("Морская подвижная"),
                       u("МЧС России"),
                       u("телефония"),
                       u("UA3AAA\r\nRK3ABC\r\nЯ"),
                       u("Первая строка\r\n\r\nтретья, после пустой\r\n")}
        << QStringList{u("145500000,5"),
                       u("0,5"),
                       u("31.12.2024 18:30:15"),
                       u("Москва, ул. Лесная"),
                       u("Санкт-Петербург"),
                       u("ЧМ"),
                       u("телефония"),
                       u("Морская подвижная"),
                       u("МЧС России"),
                       u("UA3AAA\nRK3ABC\nЯ"),
                       u("Первая строка\n\nтретья, после пустой\n")}
        << QStringList{u("145500000.5"),
                       u("0.5"),
                       u("'2024-12-31 18:30:15'"),
                       u("'Москва, ул. Лесная'"),
                       u("'ЧМ'"),
                       u("'Санкт-Петербург'"),
                       u("'Морская подвижная'"),
                       u("'МЧС России'"),
                       u("'телефония'"),
                       u("'UA3AAA\r\nRK3ABC\r\nЯ'"),
                       u("'Первая строка\r\n\r\nтретья, после пустой\r\n'"),
                       u("NULL")};
    // Spaces survive the round trip and do not turn into NULL. A time whose seconds are zero is
    // shown without them, 07:05, and is stored with them again.
    QTest::newRow("single spaces") << QStringList{QString(), QString(), u("2024-01-01 07:05:00"),
                                                  u(" "),    u(" "),    u(" "),
                                                  u(" "),    u(" "),    u(" "),
                                                  u(" "),    u(" ")}
                                   << QStringList{u(""),  u(""),  u("01.01.2024 07:05"),
                                                  u(" "), u(" "), u(" "),
                                                  u(" "), u(" "), u(" "),
                                                  u(" "), u(" ")}
                                   << QStringList{u("NULL"), u("NULL"), u("'2024-01-01 07:05:00'"),
                                                  u("' '"),  u("' '"),  u("' '"),
                                                  u("' '"),  u("' '"),  u("' '"),
                                                  u("' '"),  u("' '"),  u("NULL")};
    QTest::newRow("all NULL") << QStringList(11, QString()) << kEmptyBoxes << QStringList(12, u("NULL"));
    // A line feed, a carriage return or CR LF in the log each start a new memo line, and saving
    // writes them all as CR LF: "a\nb\rc" becomes three lines. A lone "\n" is two empty lines and
    // comes back as one CR LF.
    QTest::newRow("other line breaks become CR LF")
        << QStringList{u("1"),    QString(), QString(), QString(),    QString(), QString(),
                       QString(), QString(), QString(), u("a\nb\rc"), u("\n")}
        << QStringList{u("1"), u(""), u(""), u(""), u(""), u(""), u(""), u(""), u(""), u("a\nb\nc"), u("\n")}
        << QStringList{u("1.0"),  u("NULL"), u("NULL"), u("NULL"),          u("NULL"),   u("NULL"),
                       u("NULL"), u("NULL"), u("NULL"), u("'a\r\nb\r\nc'"), u("'\r\n'"), u("NULL")};
    // The no-break space has to survive, which is why boxTexts() reads the memo's blocks. The
    // doubled apostrophe comes from SQL quote(); the column itself holds one.
    QTest::newRow("no-break space, tab, quote")
        << QStringList{u("1"),    QString(), QString(), QString(),       QString(), u("д'Артаньян"),
                       QString(), QString(), QString(), u("R1\u00a0AA"), u("a\tb")}
        << QStringList{u("1"), u(""), u(""), u(""),           u("д'Артаньян"), u(""),
                       u(""),  u(""), u(""), u("R1\u00a0AA"), u("a\tb")}
        << QStringList{u("1.0"),  u("NULL"), u("NULL"), u("NULL"),         u("NULL"),   u("'д''Артаньян'"),
                       u("NULL"), u("NULL"), u("NULL"), u("'R1\u00a0AA'"), u("'a\tb'"), u("NULL")};
}

void TestEditor::roundTrip()
{
    QFETCH(QStringList, columns);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, after);

    // A log of its own, with just the one record and no filter, so F3 opens that record without
    // moving the cursor.
    m_log = std::make_unique<Log>(m_folder->log());
    const qint64 k = record(columns);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(boxTexts(editor()), boxes);
    // A long text is shown from its beginning.
    QCOMPARE(editor()->originEdit->cursorPosition(), 0);
    // Every line of the stored text is a line of the memo.
    QCOMPARE(memoLines(editor()->callSignsMemo), boxes[9].split(QLatin1Char('\n')));
    // Saved without a change. The update still writes every column, so a text that is shown and
    // read back differently would be altered in the log here.
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    QCOMPARE(stored(k), after);

    // Shown again, it reads the same.
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(boxTexts(editor()), boxes);
}

void TestEditor::frequenciesShownAndKept_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<std::optional<double>>("rx"); // stored; nullopt: NULL
    QTest::addColumn<std::optional<double>>("tx");
    QTest::addColumn<QString>("shownRx");
    QTest::addColumn<QString>("shownTx");

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::optional<double> none;
    struct Case {
        const char* name;
        std::optional<double> rx, tx;
        const char* shownRx;
        const char* shownTx;
    };
    // The texts are the shortest digits that read back as the same double, up to 17 of them: 0.1 +
    // 0.2 is 0.30000000000000004 and not 0.3. Small values are written out, 0.0000001, and not
    // with an exponent.
    const Case cases[] = {
        {"fraction, transmit NULL", 145500000.5, none, "145500000.5", ""},
        {"two places", 66666.67, 7050000.0, "66666.67", "7050000"},
        {"below one", 1e-3, 0.5, "0.001", "0.5"},
        {"twelve digits", 123456789012.0, 1e-7, "123456789012", "0.0000001"},
        {"seventeen digits", 0.1 + 0.2, 2e8 / 3, "0.30000000000000004", "66666666.666666664"},
        {"last digit matters", 145500000.00000003, 1.0 / 3, "145500000.00000003", "0.3333333333333333"},
    };
    for (const Case& c : cases) {
        for (const QLocale& locale : {russian, english}) {
            // The table is written with a point, and each locale puts in its own decimal
            // separator: "0.5" is "0,5" in Russian and stays "0.5" in English.
            const auto shown = [&locale](const char* text) {
                return QString::fromUtf8(text).replace(QLatin1Char('.'), locale.decimalPoint());
            };
            QTest::addRow("%s, %s", c.name, qPrintable(locale.name()))
                << locale << c.rx << c.tx << shown(c.shownRx) << shown(c.shownTx);
        }
    }
    // A locale whose minus sign is not the hyphen.
    QTest::newRow("negative, sv_SE") << QLocale(QLocale::Swedish, QLocale::Sweden) << std::optional(-0.25)
                                     << std::optional(-145500000.5) << u("\u22120,25")
                                     << u("\u2212145500000,5");
}

// A stored frequency is shown with the locale's decimal separator, as the grid shows it, and saved without
// a change it is the same double.
void TestEditor::frequenciesShownAndKept()
{
    QFETCH(QLocale, locale);
    QFETCH(std::optional<double>, rx);
    QFETCH(std::optional<double>, tx);
    QFETCH(QString, shownRx);
    QFETCH(QString, shownTx);

    QLocale::setDefault(locale);
    // The guard brings the Russian locale back also when a failing check leaves the test early;
    // otherwise the tests that follow would see the wrong separator.
    const auto russianAgain = qScopeGuard([] { useRussianLocale(); });
    m_log = std::make_unique<Log>(m_folder->log());
    // Bound as doubles, unlike in record(), so that the stored bits are those of the table and no
    // reading of a text comes in between.
    data::Statement insert(m_log->handle(), u("insert into log(freq_rx, freq_tx) values(?1, ?2)"));
    for (const auto& [index, value] : {std::pair{1, rx}, std::pair{2, tx}})
        value ? insert.bind(index, *value) : insert.bindNull(index);
    insert.step();
    const qint64 k = sqlite3_last_insert_rowid(m_log->handle());
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->rxFrequencyEdit->text(), shownRx);
    QCOMPARE(editor()->txFrequencyEdit->text(), shownTx);
    save();
    QCOMPARE(m_boxes->errors(), QStringList());

    data::Statement read(m_log->handle(),
                         u("select freq_rx, freq_tx, typeof(freq_rx) from log where k = ?1"));
    read.bind(1, k);
    QVERIFY(read.step());
    // A frequency saved as text could look the same in the grid, so the storage class is checked
    // as well.
    QCOMPARE(read.columnText(2), u("real"));
    // QCOMPARE on two doubles allows a small relative difference, which would hide a lost last
    // digit such as that of 145500000.00000003. Compared as integers, the bits have to be the
    // same.
    const auto bits = [](double d) { return std::bit_cast<quint64>(d); };
    for (const auto& [column, value] : {std::pair{0, rx}, std::pair{1, tx}}) {
        QCOMPARE(read.isNull(column), !value);
        if (value)
            QCOMPARE(bits(read.columnDouble(column)), bits(*value));
    }
}

void TestEditor::bareFrequencies_data()
{
    QTest::addColumn<QString>("unit"); // the list's
    QTest::addColumn<bool>("transmit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("question"); // empty: none
    QTest::addColumn<QStringList>("choices");
    // Yes stands for the first choice, the list's unit, and No for the second, hertz: for 145,5
    // under МГц they store 145500000.0 and 145.5.
    QTest::addColumn<int>("answer");     // QMessageBox::Yes (the first choice), No or Cancel
    QTest::addColumn<QString>("stored"); // quote(); empty: nothing saved

    const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel;
    const QStringList none;
    QTest::newRow("МГц meant") << u("МГц") << false << u("145,5") << u("145,5 Гц или 145,5 МГц?")
                               << QStringList{u("145,5 МГц"), u("145,5 Гц")} << yes << u("145500000.0");
    QTest::newRow("hertz meant") << u("МГц") << false << u("145,5") << u("145,5 Гц или 145,5 МГц?")
                                 << QStringList{u("145,5 МГц"), u("145,5 Гц")} << no << u("145.5");
    QTest::newRow("82 Hz under kHz") << u("КГц") << false << u("82") << u("82 Гц или 82 кГц?")
                                     << QStringList{u("82 кГц"), u("82 Гц")} << no << u("82.0");
    QTest::newRow("transmit, GHz") << u("ГГц") << true << u("2,4") << u("2,4 Гц или 2,4 ГГц?")
                                   << QStringList{u("2,4 ГГц"), u("2,4 Гц")} << yes << u("2400000000.0");
    QTest::newRow("cancelled") << u("МГц") << false << u("145,5") << u("145,5 Гц или 145,5 МГц?")
                               << QStringList{u("145,5 МГц"), u("145,5 Гц")} << cancel << QString();
    // No question: the list shows hertz or wavelengths, the unit is typed, the number is 1 kHz or more, or 0.
    QTest::newRow("list in Гц") << u("Гц") << false << u("145,5") << QString() << none << 0 << u("145.5");
    QTest::newRow("list in метры") << u("метры") << false << u("82") << QString() << none << 0 << u("82.0");
    QTest::newRow("unit typed") << u("МГц") << false << u("82 Гц") << QString() << none << 0 << u("82.0");
    // The limit itself is not asked about: 1000 is taken as hertz at once.
    QTest::newRow("1 kHz") << u("МГц") << false << u("1000") << QString() << none << 0 << u("1000.0");
    QTest::newRow("zero") << u("МГц") << true << u("0") << QString() << none << 0 << u("0.0");
}

// A bare number is hertz, but below 1 kHz with the list in kilohertz or more the user is asked once which
// was meant, the list's unit first.
void TestEditor::bareFrequencies()
{
    QFETCH(QString, unit);
    QFETCH(bool, transmit);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    QFETCH(QStringList, choices);
    QFETCH(int, answer);
    QFETCH(QString, stored);

    // One record in the log, so the count at the end tells the outcome: 1 when the save was given
    // up, 2 when a record was added.
    standardLog(1);
    m_log->unit(unit);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QLineEdit* box = transmit ? editor()->txFrequencyEdit : editor()->rxFrequencyEdit;
    QLabel* unitLabel = transmit ? editor()->txFrequencyUnit : editor()->rxFrequencyUnit;
    typeInto(box, typed);
    // The unit stays in sight beside the box while one types.
    QVERIFY(unitLabel->isVisible());
    QCOMPARE(unitLabel->text(), u("Гц"));
    // The answer is queued before the click, because the question is put and answered while the
    // click is being handled.
    if (!question.isEmpty())
        m_boxes->answers << QMessageBox::StandardButton(answer);
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QCOMPARE(m_boxes->errors(), QStringList());

    QList<platform::MessageBox::Shown> asked;
    // Only the boxes that offer a choice are picked out, so the count cannot be upset by another
    // kind of message.
    for (const auto& b : m_boxes->shown) {
        if (b.kind == platform::MessageBox::Kind::Choice)
            asked << b;
    }
    QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
        QCOMPARE(asked[0].text, question);
        QCOMPARE(asked[0].choices, choices);
        QCOMPARE(asked[0].caption,
                 (transmit ? editor()->txFrequencyCaption : editor()->rxFrequencyCaption)->text());
    }
    const QString column = transmit ? u("freq_tx") : u("freq_rx");
    QCOMPARE(m_log->value(u("select count(*) from log")), stored.isEmpty() ? u("1") : u("2"));
    if (stored.isEmpty()) {
        // Nothing written; the box keeps what was typed and has the focus to correct it.
        QVERIFY(editor()->isVisible());
        QCOMPARE(box->text(), typed);
        // The question belongs to one box, and giving it up leads back to that box; for the
        // transmit row this is not the box that the editor opens on.
        QCOMPARE(editor()->focusWidget(), box);
        return;
    }
    QVERIFY(!editor()->isVisible());
    QCOMPARE(m_log->value(u("select quote(%1) from log where k = (select max(k) from log)").arg(column)),
             stored);

    // The record opened again and saved as it is asks nothing more.
    m_boxes->shown.clear();
    QTest::keyClick(mainWindow()->grid, Qt::Key_End, Qt::ControlModifier);
    // The new record may stand anywhere in the order of frequency, so the list is read again with
    // the cursor put on its key before F3 opens it.
    mainWindow()->requeryAt(m_log->value(u("select max(k) from log")).toLongLong());
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    // A stored 82 Hz is shown as a bare 82, which would bring up the question if it were typed.
    // Unchanged text must not, or a mere look at a record would ask again.
    QCOMPARE(m_boxes->shown.size(), 0);
    QCOMPARE(m_log->value(u("select quote(%1) from log where k = (select max(k) from log)").arg(column)),
             stored);
}

void TestEditor::memoLineBreaksTyped()
{
    standardLog(1);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    for (QPlainTextEdit* memo : {editor()->callSignsMemo, editor()->descriptionMemo}) {
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        // Shift+Enter gives a line separator inside the paragraph and Enter a new paragraph. The
        // two differ in the document, yet both have to be stored as CR LF.
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        typeText(memo, u("\u00a0б"));
        QTest::keyClick(memo, Qt::Key_Return);
        typeText(memo, u("в"));
    }
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    const QStringList row = stored(m_keys[0]);
    // The no-break space typed after the first break is still there, so the text was not taken
    // through a conversion that replaces it with a plain space.
    QCOMPARE(row[9], u("'R1AA\r\n\u00a0б\r\nв'"));
    QCOMPARE(row[10], u("'Запись 1\r\n\u00a0б\r\nв'"));
}

// What another program's file said that the log has no column for shows under the description, to read.
void TestEditor::keptFieldsShown()
{
    standardLog(2);
    data::PeerFieldsWriter kept(m_log->handle());
    // The fields hang on the second record's key. The first record and the new one have none,
    // which the later steps use to show that the tool tip is cleared.
    kept.add(m_keys[1], u("chirp"), {{u("Tone"), u("Tone")}, {u("rToneFreq"), u("88.5")}});
    kept.add(m_keys[1], u("sdrsharp"), {{u("Shift"), u("-125000000")}});
    showMain();
    goToRow(2);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(
        editor()->descriptionMemo->toolTip(),
        u("Из файлов других программ (только для просмотра):\nchirp: Tone = Tone\nchirp: rToneFreq = 88.5\n"
          "sdrsharp: Shift = -125000000"));
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    goToRow(1);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    // The same editor showed the other record's fields a moment ago, so an empty tool tip means
    // that it was reset and not just left unset.
    QCOMPARE(editor()->descriptionMemo->toolTip(), QString());
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QCOMPARE(editor()->descriptionMemo->toolTip(), QString());
}

void TestEditor::pickListsAndBlankItem()
{
    standardLog();
    m_log->exec(u("insert into modes(npp, name) values(0, 'CW')"));
    showMain();
    goToRow(1);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->modeBox->count(), 5);
    QStringList items;
    for (int i = 0; i < editor()->modeBox->count(); ++i)
        items << editor()->modeBox->itemText(i);
    // The blank comes first, ahead of the table's entries, and CW with its npp of 0 stands before
    // the modes that were there already.
    QCOMPARE(items, (QStringList{u(" "), u("CW"), u("AM"), u("FM"), u("USB")}));
    QCOMPARE(editor()->modeBox->text(), u("FM")); // the record's value, whatever the list holds

    // Picking the blank first item with the keyboard stores a single space.
    QTest::keyClick(editor()->modeBox, Qt::Key_Down);
    // The record's text does not select an item of the list: Down leads from the blank at 0 to CW
    // at 1. Counting on from FM at 3 would have given USB.
    QCOMPARE(editor()->modeBox->text(), u("CW"));
    QTest::keyClick(editor()->modeBox, Qt::Key_Up);
    QCOMPARE(editor()->modeBox->text(), u(" "));
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    QCOMPARE(stored(m_keys[0]).at(4), u("' '"));
}

void TestEditor::cursorAfterSave_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("freq");
    QTest::addColumn<QString>("qth");
    // Moving the grid after the editor was opened must decide where the cursor goes after the
    // save, in place of the edited record.
    QTest::addColumn<int>("rowAfterF3"); // edit mode: the main grid's row moved to before saving, 0 for none
    QTest::addColumn<int>("recordNumber");
    QTest::addColumn<int>("keyIndex"); // index into the original keys; -1: the new record

    // The fifth row (5 MHz) is edited.
    QTest::newRow("edit, admitted, moves up in the order")
        << true << u("3500000") << u("Тверь") << 0 << 4 << 4;
    // The second number is the expected row and the third the index of the key: the record edited
    // is the fifth, key index 4. In the row above, 3.5 MHz sorts between 3 and 4 MHz, so the same
    // key ends up in row 4.
    QTest::newRow("edit, admitted, stays") << true << u("5000000") << u("Тверь") << 0 << 5 << 4;
    QTest::newRow("edit, excluded: first row") << true << u("5000000") << u("Скрыто") << 0 << 1 << 0;
    QTest::newRow("edit, grid moved meanwhile: that row")
        << true << u("5000000") << u("Тверь") << 2 << 2 << 1;
    QTest::newRow("new, admitted") << false << u("2500000") << u("Тверь") << 0 << 3 << -1;
    // The unit is typed because a bare 100 lies below 1 kHz and could bring up the question of
    // which unit was meant.
    QTest::newRow("new, admitted, first by frequency") << false << u("100 Гц") << u("Тверь") << 0 << 1 << -1;
    // The null place leaves the box empty and is stored as NULL; the filter admits it through its
    // "qth is null" part.
    QTest::newRow("new, admitted, last by frequency") << false << u("9000000") << QString() << 0 << 7 << -1;
    QTest::newRow("new, excluded: first row") << false << u("2500000") << u("Скрыто") << 0 << 1 << 0;
}

void TestEditor::cursorAfterSave()
{
    QFETCH(bool, editing);
    QFETCH(QString, freq);
    QFETCH(QString, qth);
    QFETCH(int, rowAfterF3);
    QFETCH(int, recordNumber);
    QFETCH(int, keyIndex);

    standardLog();
    showMain();
    goToRow(5);
    QTest::keyClick(mainWindow()->grid, editing ? Qt::Key_F3 : Qt::Key_Insert);
    typeInto(editor()->rxFrequencyEdit, freq);
    editor()->originEdit->setText(qth);
    if (rowAfterF3)
        goToRow(rowAfterF3);
    save();
    QCOMPARE(m_boxes->errors(), QStringList());

    // An index of -1 stands for the record just inserted, whose key is known only after the save.
    const qint64 key = keyIndex < 0 ? maxKey() : m_keys[keyIndex];
    QCOMPARE(currentKey(), key);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), recordNumber);
    QCOMPARE(mainWindow()->grid->currentIndex().row(), recordNumber - 1);
    // A record moved to 'Скрыто' drops out of the list. From six records an edit therefore leaves
    // 5 or 6 rows, an insert 6 or 7.
    const int rows = qth == u("Скрыто") ? (editing ? 5 : 6) : (editing ? 6 : 7);
    QCOMPARE(mainWindow()->listQuery->recordCount(), rows);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<%1/%2>").arg(recordNumber).arg(rows));
}

void TestEditor::cancelWritesNothing()
{
    standardLog();
    showMain();
    goToRow(2);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    const QStringList before = stored(m_keys[1]);
    // Not readable as a frequency: cancelling must not check the boxes, or an error would appear
    // here.
    typeInto(editor()->rxFrequencyEdit, u("abc"));
    typeInto(editor()->ownerEdit, u("Другой"));
    editor()->descriptionMemo->setPlainText(u("новое"));
    m_trace->statements.clear();
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    QVERIFY(!editor()->isVisible());
    // Not even a read: cancelling leaves the list alone, so the trace has to be empty and not just
    // free of writes.
    QVERIFY(m_trace->statements.isEmpty());
    QCOMPARE(stored(m_keys[1]), before);
    QCOMPARE(count(), u("6"));
    QVERIFY(m_boxes->shown.isEmpty());

    // The next show refills the boxes.
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("2000000"));
    QCOMPARE(editor()->ownerEdit->text(), u("Владелец 2"));
    QCOMPARE(editor()->descriptionMemo->toPlainText(), u("Запись 2"));
}

// ---- Bad input and faults

void TestEditor::enterOnAButton_data()
{
    QTest::addColumn<bool>("back"); // Shift+Tab from «Отмена», where the editor opens, to «Сохранить»
    QTest::addColumn<QString>("stored");

    QTest::newRow("«Отмена»") << false << u("'Город 1'");
    QTest::newRow("«Сохранить»") << true << u("'Город 1 и область'");
}

void TestEditor::enterOnAButton()
{
    QFETCH(bool, back);
    QFETCH(QString, stored);

    standardLog(1);
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    // The key events go through the window, which hands them to its focus widget, so it has to be
    // active first.
    QVERIFY(QTest::qWaitForWindowActive(editor()));
    editor()->originEdit->setText(u("Город 1 и область"));
    if (back)
        QTest::keyClick(editor()->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Makes sure which button Enter will press; without this check a wrong tab order would look
    // like a fault in the key's handling.
    QCOMPARE(editor()->focusWidget(), back ? editor()->saveButton : editor()->cancelButton);
    QTest::keyClick(editor()->windowHandle(), Qt::Key_Return);
    QVERIFY(!editor()->isVisible());
    QCOMPARE(this->stored(m_keys[0])[5], stored);
}

void TestEditor::lettersInFrequency_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("box"); // 0: receive, 1: transmit frequency
    QTest::addColumn<QString>("caption");

    QTest::newRow("edit, receive") << true << 0 << u("Частота приема");
    QTest::newRow("edit, transmit") << true << 1 << u("Частота передачи");
    QTest::newRow("new, receive") << false << 0 << u("Частота приема");
    QTest::newRow("new, transmit") << false << 1 << u("Частота передачи");
}

void TestEditor::lettersInFrequency()
{
    QFETCH(bool, editing);
    QFETCH(int, box);
    QFETCH(QString, caption);

    standardLog();
    showMain();
    goToRow(2);
    QTest::keyClick(mainWindow()->grid, editing ? Qt::Key_F3 : Qt::Key_Insert);
    QLineEdit* edit = box == 0 ? editor()->rxFrequencyEdit : editor()->txFrequencyEdit;
    // Digits and a space followed by a unit with one letter too many: the number alone would be
    // readable, and it must not be accepted without its unit.
    typeInto(edit, u("145 МГцц"));
    typeInto(editor()->originEdit, u("Тверь"));
    // Taken before the failed save, to show that the other boxes, here the signal's place, are not
    // reset together with the rejected one.
    const QStringList typed = boxTexts(editor());
    const QStringList before = stored(m_keys[1]);
    m_trace->statements.clear();
    save();

    QCOMPARE(m_boxes->shown.size(), 1);
    QCOMPARE(m_boxes->shown[0].owner, editor());
    const QString error = m_boxes->errors().value(0);
    QCOMPARE(error,
             u("Поле «%1»: «145 МГцц» не читается как частота. Введите частоту цифрами, в герцах или с "
               "единицей, например 145500000, 145,5 МГц или 7100 кГц. Ничего не сохранено.")
                 .arg(caption));
    QCOMPARE(focusedBox(editor()), edit);
    QVERIFY(editor()->isVisible());
    QCOMPARE(boxTexts(editor()), typed);
    QCOMPARE(stored(m_keys[1]), before);
    QCOMPARE(count(), u("6"));
    QVERIFY(m_trace->writes().isEmpty());

    // Corrected, it saves.
    typeInto(edit, u("145000000"));
    // The recorded error is dropped, so that the empty list below speaks for the second attempt
    // alone.
    m_boxes->clear();
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    QVERIFY(!editor()->isVisible());
    const qint64 key = editing ? m_keys[1] : maxKey();
    // The box number doubles as the column number: 0 and 1 are the two frequencies both in the
    // boxes and in stored().
    QCOMPARE(stored(key).at(box), u("145000000.0"));
    QCOMPARE(stored(key).at(5), u("'Тверь'"));
    QCOMPARE(count(), editing ? u("6") : u("7"));
}

void TestEditor::dates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // null: refused

    QTest::newRow("short date format") << u("31.12.2024") << u("'2024-12-31'");
    QTest::newRow("one-digit day and month") << u("1.2.2024") << u("'2024-02-01'");
    QTest::newRow("with time") << u("31.12.2024 18:30") << u("'2024-12-31 18:30:00'");
    QTest::newRow("with seconds") << u("31.12.2024 18:30:05") << u("'2024-12-31 18:30:05'");
    QTest::newRow("ISO") << u("2024-12-31") << u("'2024-12-31'");
    // February has no 31st day. Such a date is refused and not carried over into March.
    QTest::newRow("no such day") << u("31.02.2024") << QString();
    QTest::newRow("words") << u("вчера") << QString();
    // A two-digit year is read as one of this century: 24 gives 2024.
    QTest::newRow("two-digit year") << u("31.12.24") << u("'2024-12-31'");
    // A space is not an empty box: in the text boxes it is kept as it is, but as a date it cannot
    // be read and is refused, while an empty date is stored as NULL.
    QTest::newRow("a single space") << u(" ") << QString();
}

void TestEditor::dates()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    standardLog();
    showMain();
    goToRow(1);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->dateEdit->text(), u("11.01.2024"));
    typeInto(editor()->dateEdit, typed);
    m_trace->statements.clear();
    save();

    // A null expectation means refusal. isNull() is the test, so the accepted rows end here and
    // the rest of the function deals with the refused ones.
    if (!stored.isNull()) {
        QCOMPARE(m_boxes->errors(), QStringList());
        QCOMPARE(this->stored(m_keys[0]).at(2), stored);
        return;
    }
    QCOMPARE(m_boxes->errors().size(), 1);
    QCOMPARE(
        m_boxes->errors().first(),
        u("Поле «Дата наблюдения»: «%1» не читается как дата. Введите дату в виде ДД.ММ.ГГГГ, например "
          "31.12.2024, при необходимости со временем через пробел: 31.12.2024 18:30. Ничего не сохранено.")
            .arg(typed));
    QCOMPARE(m_boxes->shown.first().owner, editor());
    QCOMPARE(focusedBox(editor()), editor()->dateEdit);
    QVERIFY(m_trace->writes().isEmpty());
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->dateEdit->text(), typed);
    QCOMPARE(this->stored(m_keys[0]).at(2), u("'2024-01-11'"));

    typeInto(editor()->dateEdit, u("28.02.2024"));
    save();
    // Still the one error of the first attempt: the corrected date brought up no other.
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(!editor()->isVisible());
    QCOMPARE(this->stored(m_keys[0]).at(2), u("'2024-02-28'"));
}

void TestEditor::vanishedRecord()
{
    standardLog();
    showMain();
    goToRow(3);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(editor()->loadedKey(), m_keys[2]);
    typeInto(editor()->originEdit, u("Ярославль"));
    // Taken after the typing and before the record goes, so that it can be compared with what the
    // window keeps after the failed save.
    const QStringList typed = boxTexts(editor());

    // Another program deletes the record while the window is open.
    m_log->exec(u("delete from log where k=%1").arg(m_keys[2]));
    save();
    QCOMPARE(m_boxes->errors(),
             QStringList{
                 u("Записи с ключом %1 больше нет в журнале: её удалили, пока она была открыта. Ничего не "
                   "сохранено. Введённое осталось в окне, и теперь окно добавляет новую запись: «Сохранить» "
                   "добавит введённое как новую запись, «Отмена» закроет окно, ничего не записав.")
                     .arg(m_keys[2])});
    QCOMPARE(m_boxes->shown.first().owner, editor());
    QVERIFY(editor()->isVisible());
    QCOMPARE(boxTexts(editor()), typed);
    QCOMPARE(count(), u("5"));
    QVERIFY(stored(m_keys[2]).isEmpty());
    // The list is read anew: the record's row is gone from the grid, the cursor on the one after it.
    QCOMPARE(mainWindow()->grid->model()->rowCount(), 5);
    // Row 3 was deleted and row 4 has moved up into its place, so its key, m_keys[3], is now the
    // current one.
    QCOMPARE(currentKey(), m_keys[3]);

    // The window now shows a new record's form with the typed texts; saving adds them as a new record.
    QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
    // The second save takes the insert path, because the first one turned the window into a new
    // record's form.
    save();
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(!editor()->isVisible());
    QCOMPARE(count(), u("6"));
    // The texts loaded from the lost record go into the new one together with the change:
    // frequencies, date and place are those of record 3, the signal's place is the one typed.
    QCOMPARE(stored(maxKey()).mid(0, 6), (QStringList{u("3000000.0"), u("3600000.0"), u("'2024-03-13'"),
                                                      u("'Место 3'"), u("'FM'"), u("'Ярославль'")}));
    QCOMPARE(currentKey(), maxKey());
}

// A rejected filter leaves the main list closed; a new record is still saved once, without an error that
// would make the user save it again.
void TestEditor::deleteAsksAfterCtrlDelete()
{
    standardLog(3);
    showMain();
    goToRow(2);
    // Answers are used up in order: Ok goes to the grid's own question and No to the one that
    // plain Delete puts.
    m_boxes->answers << QMessageBox::Ok << QMessageBox::No;
    // The release of Ctrl+Delete goes to the grid's confirmation, not to the grid.
    QTest::keyPress(mainWindow()->grid, Qt::Key_Delete, Qt::ControlModifier);
    // One row is gone through the grid's own command. The key was pressed but not released on the
    // grid, which must not make the next plain Delete count as part of it.
    QCOMPARE(count(), u("2"));
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(m_boxes->shown.size(), 2);
    QCOMPARE(m_boxes->shown[1].kind, platform::MessageBox::Kind::Confirmation);
}

void TestEditor::saveWhileListIsClosed()
{
    standardLog();
    m_log->filter(2, u("Сломанный"), u("nosuch = 1"));
    showMain();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    // The editor is filled while the list is still good; the broken filter is chosen afterwards,
    // with the editor open.
    typeInto(editor()->rxFrequencyEdit, u("7000000"));
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(!mainWindow()->listQuery->isActive());

    save();
    // The count stays at the filter's own error, so the save raised none although there is no list
    // to put the cursor in.
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY(!editor()->isVisible());
    QCOMPARE(count(), u("7"));
    QCOMPARE(stored(maxKey()).first(), u("7000000.0"));
}

// Before any F3 or Insert a double-click edits the record under the cursor; with none there, it gives the
// new record's form, and the save adds it.
void TestEditor::doubleClickOnEmptyGrid()
{
    m_log = std::make_unique<Log>(m_folder->log());
    showMain();
    // The shared editor may still hold the mode of an earlier test; with Add left over the form
    // would come up for another reason.
    editor()->mode = Mode::None;
    QCOMPARE(mainWindow()->listQuery->recordCount(), 0);
    // There is no cell to aim at, so the double-click goes to a fixed point of the empty viewport.
    QTest::mouseDClick(mainWindow()->grid->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
    typeInto(editor()->rxFrequencyEdit, u("145000000"));
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    QCOMPARE(count(), u("1"));
}

void TestEditor::f3OnEmptyGrid()
{
    m_log = std::make_unique<Log>(m_folder->log());
    showMain();
    QCOMPARE(mainWindow()->listQuery->recordCount(), 0);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QCOMPARE(m_boxes->errors(), QStringList());
    QVERIFY(editor()->isVisible());
    // A key of 0 stands for no record loaded. The record query has run all the same, and it found
    // nothing.
    QCOMPARE(editor()->loadedKey(), 0);
    QCOMPARE(editor()->windowTitle(), u("Частота"));
    QCOMPARE(editor()->recordQuery->sql(), u("select * from log where k=(:p0)"));
    QCOMPARE(editor()->loadedKey(), 0);
    QCOMPARE(boxTexts(editor()), kEmptyBoxes);
    QCOMPARE(editor()->modeBox->count(), 4);

    typeInto(editor()->rxFrequencyEdit, u("145000000"));
    // The first save is refused, since there is no record to update, and it turns the window into
    // a new record's form; the second save below then inserts what was typed.
    save();
    QCOMPARE(m_boxes->errors(),
             QStringList{
                 u("Запись не была открыта: список был пуст. Ничего не сохранено. Введённое осталось в окне, "
                   "и теперь окно добавляет новую запись: «Сохранить» добавит введённое как новую запись, "
                   "«Отмена» закроет окно, ничего не записав.")});
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("145000000"));
    QCOMPARE(editor()->windowTitle(), u("Добавление новой записи"));
    QCOMPARE(count(), u("0"));
    m_boxes->clear();
    save();
    QCOMPARE(m_boxes->errors(), QStringList());
    QCOMPARE(count(), u("1"));
}

void TestEditor::showFailure()
{
    standardLog();
    showMain();
    goToRow(2);
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    // Leaves the texts of record 2 in the boxes. After the failing show of record 4 the same
    // 2000000 proves that the boxes were not reached.
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("2000000"));
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);

    // The record query fails: the window is shown all the same, with the key in the caption and the boxes
    // not reached keeping their texts.
    goToRow(4);
    m_log->exec(u("alter table log rename to log_old"));
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(u("нет таблицы log")), qPrintable(m_boxes->errors().first()));
    QCOMPARE(m_boxes->shown.first().owner, editor());
    // The caption with the key is what the window carries before the record has been read; the
    // shows that succeed end with another one.
    QCOMPARE(editor()->windowTitle(), u("частота (id=%1)").arg(m_keys[3]));
    QCOMPARE(editor()->rxFrequencyEdit->text(), u("2000000"));
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    m_log->exec(u("alter table log_old rename to log"));

    // A pick list's table is missing.
    m_log->exec(u("drop table types"));
    m_boxes->clear();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors().first().contains(u("types")), qPrintable(m_boxes->errors().first()));
    // The modes are read before the types, so the first pick list is complete although the second
    // one failed.
    QCOMPARE(editor()->modeBox->count(), 4); // filled before the failure
}

// ---- Delete

void TestEditor::deleteRow_data()
{
    QTest::addColumn<int>("observations");
    QTest::addColumn<int>("row");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("recordNumber"); // after
    QTest::addColumn<int>("keyIndex");     // the current row's key after, -1: none

    // The cursor goes to the row before the deleted one: from row 5 to row 4, whose key has index
    // 3. The first row has none before it, so the new first row is taken, key index 1.
    QTest::newRow("fifth, Yes: the fourth") << 6 << 5 << Qt::KeyboardModifiers() << true << 4 << 3;
    QTest::newRow("first, Yes: the new first") << 6 << 1 << Qt::KeyboardModifiers() << true << 1 << 1;
    QTest::newRow("last, Yes: the new last") << 6 << 6 << Qt::KeyboardModifiers() << true << 5 << 4;
    // An empty list reports -1 as its record number, and the label then reads "<-1/0>".
    QTest::newRow("only row, Yes: empty") << 1 << 1 << Qt::KeyboardModifiers() << true << -1 << -1;
    QTest::newRow("fifth, Shift+Delete, Yes")
        << 6 << 5 << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << 4 << 3;
    QTest::newRow("fifth, No") << 6 << 5 << Qt::KeyboardModifiers() << false << 5 << 4;
    QTest::newRow("first, No") << 6 << 1 << Qt::KeyboardModifiers() << false << 1 << 0;
    QTest::newRow("only row, No") << 1 << 1 << Qt::KeyboardModifiers() << false << 1 << 0;
}

void TestEditor::deleteRow()
{
    QFETCH(int, observations);
    QFETCH(int, row);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, yes);
    QFETCH(int, recordNumber);
    QFETCH(int, keyIndex);

    standardLog(observations);
    showMain();
    goToRow(row);
    const qint64 victim = m_keys[row - 1];
    m_trace->statements.clear();
    // Queued before the key is pressed, because the question is answered while the key is being
    // handled.
    m_boxes->answers << (yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete, modifiers);

    QCOMPARE(m_boxes->shown.size(), 1);
    const platform::MessageBox::Shown& box = m_boxes->shown.first();
    QCOMPARE(box.kind, platform::MessageBox::Kind::Confirmation);
    QCOMPARE(box.text, u("Удалить запись?"));
    QCOMPARE(box.caption, u("Запрос на подтверждение"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.owner, mainWindow());

    // A refused question leaves the number of records as it was, and the counts below then serve
    // for both outcomes.
    const int left = yes ? observations - 1 : observations;
    QCOMPARE(count(), QString::number(left));
    QCOMPARE(mainWindow()->listQuery->recordCount(), left);
    QCOMPARE(mainWindow()->listQuery->recordNumber(), recordNumber);
    QCOMPARE(mainWindow()->positionLabel->text(), u("<%1/%2>").arg(recordNumber).arg(left));
    if (keyIndex >= 0) {
        QCOMPARE(currentKey(), m_keys[keyIndex]);
        QCOMPARE(mainWindow()->grid->currentIndex().row(), recordNumber - 1);
    }
    if (yes) {
        QVERIFY(stored(victim).isEmpty());
        // The key is bound, not written into the text; the victim alone went, and its times on air.
        const QString sql = u("delete from log where k=(:p0)");
        QCOMPARE(mainWindow()->commandQuery->sql(), sql);
        // Two statements in this order: the record itself, and after it its rows in schedule,
        // which would otherwise be left with a key that no longer exists.
        QCOMPARE(m_trace->writes(), (QStringList{sql, u("DELETE FROM schedule WHERE k = ?1")}));
        QCOMPARE(m_trace->parametersOf(sql), QStringList{u("p0")});
        // The list shows the delete as a fresh read of it does.
        QCOMPARE(queryRows(*mainWindow()->listQuery), freshRows(*mainWindow()->listQuery));
    } else {
        QVERIFY(!stored(victim).isEmpty());
        // With No the program must not even read the list again, so the trace is empty altogether.
        QVERIFY(m_trace->statements.isEmpty());
    }
    QVERIFY(!editor()->isVisible());
}

void TestEditor::deleteOnEmptyList()
{
    m_log = std::make_unique<Log>(m_folder->log());
    showMain();
    m_trace->statements.clear();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    // Without a current record there is nothing to ask about, so neither a question nor a
    // statement may appear.
    QVERIFY(m_boxes->shown.isEmpty());
    QVERIFY(m_trace->statements.isEmpty());
    QCOMPARE(mainWindow()->positionLabel->text(), u("<-1/0>"));
}

void TestEditor::deleteByKeyboard_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys"); // pressed in the question
    QTest::addColumn<bool>("deleted");

    // Enter alone presses «Да», the button that has the focus when the question opens; one Tab
    // moves on to «Нет».
    QTest::newRow("Enter: «Да»") << QList<QKeyCombination>{Qt::Key_Return} << true;
    QTest::newRow("Tab, Enter: «Нет»") << QList<QKeyCombination>{Qt::Key_Tab, Qt::Key_Return} << false;
}

void TestEditor::deleteByKeyboard()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(bool, deleted);

    standardLog(3);
    showMain();
    goToRow(2);
    // Set up before Delete is pressed: the question is open while keyClick() is still running, so
    // its keys have to be waiting for it by then.
    KeysInNextBox box(keys);
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    QCOMPARE(box.text, u("Удалить запись?"));
    // Wide enough for a window manager to show the whole caption over the short question.
    QCOMPARE(box.caption, u("Запрос на подтверждение"));
    QVERIFY2(box.width >= platform::captionWidth(box.caption), qPrintable(QString::number(box.width)));
    QCOMPARE(stored(m_keys[1]).isEmpty(), deleted);
    QCOMPARE(count(), deleted ? u("2") : u("3"));
}

void TestEditor::ctrlDeleteIsTheGridsOwn_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Ok") << QMessageBox::Ok;
    QTest::newRow("Cancel") << QMessageBox::Cancel;
}

void TestEditor::ctrlDeleteIsTheGridsOwn()
{
    QFETCH(QMessageBox::StandardButton, answer);

    standardLog(3);
    showMain();
    goToRow(2);
    m_trace->statements.clear();
    m_boxes->answers << answer;
    QTest::keyClick(mainWindow()->grid, Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(m_boxes->shown.size(), 1);
    // The grid's own kind of question, told apart from the Confirmation that plain Delete brings
    // up, and answered with Ok or Cancel instead of Yes or No.
    QCOMPARE(m_boxes->shown.first().kind, platform::MessageBox::Kind::GridConfirmation);
    QCOMPARE(m_boxes->shown.first().owner, mainWindow());
    // Neither this command's statement nor its re-query.
    for (const QString& s : m_trace->statements) {
        QVERIFY2(!s.startsWith(u("delete from log where k=")), qPrintable(s));
        QVERIFY2(s != mainWindow()->listQuery->sql(), qPrintable(s));
    }
    if (answer == QMessageBox::Ok) {
        QCOMPARE(count(), u("2"));
        QVERIFY(stored(m_keys[1]).isEmpty());
        // One write, and the list is down to two rows although its query was not run again: the
        // grid removes the record through the list itself.
        QCOMPARE(m_trace->writes().size(), 1);
        QCOMPARE(mainWindow()->listQuery->recordCount(), 2);
    } else {
        QCOMPARE(count(), u("3"));
        QVERIFY(m_trace->statements.isEmpty());
    }
}

// As in the other test program, the class stands in a .cpp file, so its moc output is included at
// the end, after the declaration it refers to.
QTEST_MAIN(TestEditor)
#include "test_editor.moc"
