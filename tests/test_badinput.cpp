// Bad input through the real windows: what a user can type into the editor's boxes and into a filter
// condition. Each either is stored correctly or is refused with a clear message; never a crash, a list
// statement of another shape, or a write half done.

#include "forms.h"
#include "guitest.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace guitest;

namespace {

// Every row of the log, so that "nothing changed" means exactly that.
QByteArray logDigest(Log& log)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    data::Statement s(log.handle(),
                      u("select quote(k), quote(freq_rx), quote(freq_tx), quote(data), quote(qth), "
                        "quote(comment) from log order by k"));
    while (s.step()) {
        for (int i = 0; i < 6; ++i)
            hash.addData(s.columnText(i).toUtf8() + '|');
    }
    return hash.result();
}

void typeInto(QWidget* box, const QString& text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useRussianLocale();
        forms::createWindows();
    }
    void cleanupTestCase() { forms::destroyWindows(); }
    void init()
    {
        m_folder = std::make_unique<Folder>();
        m_boxes = std::make_unique<Boxes>();
        m_log = std::make_unique<Log>(m_folder->log());
        m_log->filter(1, u("Все"), QString());
        // Out of frequency order, so that a list that lost its "order by" shows it.
        for (int i : {3, 1, 6, 2, 5, 4})
            m_log->observation(i * 1000000.0, u("Город %1").arg(i), u("Владелец %1").arg(i), u("FM"));
    }
    void cleanup()
    {
        hideAll();
        Main->ADOConnection1->setStatementTimeLimit(30000);
        m_log.reset();
        m_boxes.reset();
        m_folder.reset();
    }

    void frequencyBoxes_data();
    void frequencyBoxes();
    void longAndControlTexts_data();
    void longAndControlTexts();
    void filterConditions_data();
    void filterConditions();
    void newRecordKeyWithAnotherWriter();

private:
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<Boxes> m_boxes;
    std::unique_ptr<Log> m_log;
};

void TestBadInput::frequencyBoxes_data()
{
    QTest::addColumn<int>("box"); // 1: Edit1 (receive), 2: Edit2 (transmit)
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // quote() of the column after the save; empty when refused
    QTest::addColumn<QString>("message"); // a piece of the refusal

    const QString number =
        u("не читается как число. Введите частоту в герцах цифрами, например 145500000 или "
          "145500000,5. Ничего не сохранено.");
    for (int box : {1, 2}) {
        const QByteArray b = box == 1 ? "Edit1 " : "Edit2 ";
        QTest::newRow(b + "letters") << box << u("abc") << QString() << number;
        QTest::newRow(b + "number and unit") << box << u("145 МГц") << QString() << number;
        QTest::newRow(b + "spaces only") << box << u("   ") << QString() << number;
        QTest::newRow(b + "spaces around") << box << u(" 145500000 ") << u("145500000.0") << QString();
        QTest::newRow(b + "comma decimal") << box << u("145500000,5") << u("145500000.5") << QString();
        QTest::newRow(b + "comma, as the grid shows MHz") << box << u("145,5") << u("145.5") << QString();
        QTest::newRow(b + "comma first") << box << u(",5") << u("0.5") << QString();
        QTest::newRow(b + "comma and exponent") << box << u("1,455e8") << u("145500000.0") << QString();
        QTest::newRow(b + "point decimal") << box << u("145500000.5") << u("145500000.5") << QString();
        QTest::newRow(b + "exponent") << box << u("1.455e8") << u("145500000.0") << QString();
        QTest::newRow(b + "group separators") << box << u("145 500 000") << QString() << number;
        QTest::newRow(b + "comma as a group separator") << box << u("145,500,000") << QString() << number;
        QTest::newRow(b + "point and comma") << box << u("145.500,5") << QString() << number;
        QTest::newRow(b + "hex") << box << u("0x10") << QString() << number;
        QTest::newRow(b + "infinity") << box << u("inf") << QString() << number;
        QTest::newRow(b + "huge") << box << u("1e400") << QString()
                                  << u("число «1e400» слишком велико. Введите частоту в герцах, например "
                                       "145500000 или 145500000,5. Ничего не сохранено.");
        QTest::newRow(b + "largest real") << box << u("1e308") << u("1.0e+308") << QString();
        QTest::newRow(b + "negative") << box << u("-145000000") << u("-145000000.0") << QString();
    }
}

// A new record with one frequency box filled in: the value is stored as the number it reads as, or the
// save is refused, the window stays open with the text as typed and nothing is written.
void TestBadInput::frequencyBoxes()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);

    Main->show();
    QVERIFY(m_boxes->errors().isEmpty());
    QTest::keyClick(Main->DBGrid1, Qt::Key_Insert);
    QVERIFY(Freq_edit->isVisible());
    QLineEdit* edit = box == 1 ? Freq_edit->Edit1 : Freq_edit->Edit2;
    typeInto(edit, typed);
    QCOMPARE(edit->text(), typed);
    const QByteArray before = logDigest(*m_log);
    const QString maxBefore = m_log->value(u("select max(k) from log"));
    QTest::mouseClick(Freq_edit->BtnSave, Qt::LeftButton);

    const QString column = box == 1 ? u("freq_rx") : u("freq_tx");
    if (stored.isEmpty()) {
        QCOMPARE(m_boxes->errors().size(), 1);
        // The box is named by its caption, and has the focus once the message is closed.
        const QString caption = box == 1 ? u("Частота приема") : u("Частота передачи");
        const QString text = message.startsWith(u("число")) ? message : u("«%1» ").arg(typed) + message;
        QCOMPARE(m_boxes->errors()[0], u("Поле «%1»: ").arg(caption) + text);
        QCOMPARE(Freq_edit->focusWidget(), edit);
        QVERIFY(Freq_edit->isVisible());
        QCOMPARE(edit->text(), typed);
        QCOMPARE(logDigest(*m_log), before);
    } else {
        QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
        QVERIFY(!Freq_edit->isVisible());
        QCOMPARE(m_log->value(u("select count(*) from log where k > ") + maxBefore), u("1"));
        QCOMPARE(m_log->value(u("select quote(%1) from log where k = (select max(k) from log)").arg(column)),
                 stored);
    }
}

void TestBadInput::longAndControlTexts_data()
{
    QTest::addColumn<QString>("text");
    QString big;
    big.reserve(1 << 20);
    for (int i = 0; big.size() < (1 << 20); ++i)
        big += u("Строка описания %1, довольно длинная.\r\n").arg(i);
    big.truncate(1 << 20);
    QTest::newRow("1 MB description") << big;
    QTest::newRow("control characters") << u("начало\tтаб\x01\x02\x1b[31mцвет\x7f конец");
    QTest::newRow("NUL inside") << (u("до") + QChar(0) + u("после"));
    QTest::newRow("quotes and SQL") << u("'); delete from log; --");
}

// A description is stored as the memo holds it, whatever it contains, and read back the same.
void TestBadInput::longAndControlTexts()
{
    QFETCH(QString, text);
    Main->show();
    QTest::keyClick(Main->DBGrid1, Qt::Key_F3);
    QVERIFY(Freq_edit->isVisible());
    const qint64 key = Main->ADOQuery1->field(u("k")).asInteger();
    Freq_edit->Memo2->setPlainText(QString(text).replace(u("\r\n"), u("\n")));
    QTest::keyClick(Freq_edit->Memo2, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Freq_edit->Memo2, Qt::Key_Period);
    QTest::mouseClick(Freq_edit->BtnSave, Qt::LeftButton);

    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(m_log->value(u("select count(*) from log")), u("6"));
    data::Statement s(m_log->handle(), u("select comment from log where k = ?1"));
    s.bind(1, key);
    QVERIFY(s.step());
    const QString got = s.columnText(0);
    QCOMPARE(got.size(), text.size() + 1);
    QVERIFY(got == text + u("."));
    // and back into the editor unchanged
    QTest::keyClick(Main->DBGrid1, Qt::Key_F3);
    QTRY_VERIFY(Freq_edit->isVisible());
    QCOMPARE(Freq_edit->Memo2->toPlainText(), QString(got).replace(u("\r\n"), u("\n")));
}

void TestBadInput::filterConditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("rows");        // rows listed, or -1 when the condition is refused
    QTest::addColumn<QString>("message"); // a piece of the refusal

    QTest::newRow("plain") << u("mode='FM' and freq_rx > 2000000") << 4 << QString();
    QTest::newRow("second statement")
        << u("mode='FM'; delete from log") << -1 << u("больше одной инструкции");
    QTest::newRow("second statement after a comment")
        << u("mode='FM' -- x\n; delete from log") << -1 << u("больше одной инструкции");
    QTest::newRow("comment to the end") << u("mode='FM' --") << 6 << QString();
    QTest::newRow("comment with text") << u("qth <> 'Город 9' -- все, кроме девятого") << 6 << QString();
    QTest::newRow("unclosed block comment") << u("mode='FM' /* пояснение") << -1 << u("комментари");
    QTest::newRow("closed block comment") << u("mode='FM' /* пояснение */") << 6 << QString();
    QTest::newRow("unclosed quote") << u("qth='Город 1") << -1 << u("кавычка");
    QTest::newRow("recursive query")
        << u("k in (with recursive r(x) as (select 1 union all select x+1 from r) select x from r)") << -1
        << u("рекурсивных");
    QTest::newRow("function that does not exist") << u("nosuch(qth) = 1") << -1 << u("Неизвестная функция");
    QTest::newRow("writing function")
        << u("k in (select k from log where load_extension('x'))") << -1 << u("может только читать");
    QTest::newRow("attach") << u("k in (select 1); attach 'x' as y") << -1 << u("больше одной инструкции");
    QTest::newRow("runs too long")
        << u("exists(select 1 from log a, log b, log c, log d, log e, log f, log g, "
             "log h, log i, log j where a.k+b.k+c.k+d.k+e.k+f.k+g.k+h.k+i.k+j.k < 0)")
        << -1 << u("дольше");
}

// A saved condition chosen in the main window: the list keeps its shape (the rows in frequency order),
// or the error box says what is wrong; the log is never changed.
void TestBadInput::filterConditions()
{
    QFETCH(QString, condition);
    QFETCH(int, rows);
    QFETCH(QString, message);

    m_log->filter(2, u("Проба"), condition);
    const QByteArray before = logDigest(*m_log);
    Main->ADOConnection1->setStatementTimeLimit(300);
    Main->show();
    QVERIFY(m_boxes->errors().isEmpty());
    Main->ComboBox1->setFocus();
    QTest::keyClick(Main->ComboBox1, Qt::Key_Down);
    QCOMPARE(Main->ComboBox1->itemIndex(), 1);

    const QString sql = Main->ADOQuery1->sql();
    QVERIFY2(sql.startsWith(u("select k,(freq_rx/1000000) as fr, qth, pr from log where ") + condition),
             qPrintable(sql));
    QVERIFY2(sql.endsWith(u(" order by freq_rx ")), qPrintable(sql));
    if (rows < 0) {
        QCOMPARE(m_boxes->errors().size(), 1);
        QVERIFY2(m_boxes->errors()[0].contains(message), qPrintable(m_boxes->errors()[0]));
        QCOMPARE(Main->ADOQuery1->recordCount(), 0);
    } else {
        QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
        QCOMPARE(Main->ADOQuery1->recordCount(), rows);
        // The order by is still in force: the frequencies ascend.
        const QStringList shown = gridRows(Main->DBGrid1);
        QCOMPARE(shown.size(), rows);
        for (int r = 1; r < rows; ++r)
            QVERIFY2(shown[r - 1].section(u("|"), 0, 0).toInt() < shown[r].section(u("|"), 0, 0).toInt(),
                     qPrintable(shown.join(u("; "))));
    }
    QCOMPARE(logDigest(*m_log), before);
}

namespace {

// Another program that tries to add a record at the moment the editor reads the new record's key.
struct Intruder {
    sqlite3* other;
    int result = -1;
    static int onStatement(unsigned, void* self, void* stmt, void*)
    {
        auto* i = static_cast<Intruder*>(self);
        if (i->result == -1 &&
            QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).startsWith("select max(k)"))
            i->result = sqlite3_exec(i->other, "insert into log(freq_rx, qth) values(9000000, 'Чужая')",
                                     nullptr, nullptr, nullptr);
        return 0;
    }
};

} // namespace

// After saving a new record the grid stands on that record, even when another program adds one at the
// same moment: the other's insert waits until the editor has read its key.
void TestBadInput::newRecordKeyWithAnotherWriter()
{
    Main->show();
    QTest::keyClick(Main->DBGrid1, Qt::Key_Insert);
    typeInto(Freq_edit->Edit1, u("7000000"));
    typeInto(Freq_edit->Edit6, u("Наша"));
    Intruder intruder{m_log->handle()};
    sqlite3_trace_v2(Main->ADOConnection1->handle(), SQLITE_TRACE_STMT, &Intruder::onStatement, &intruder);
    QTest::mouseClick(Freq_edit->BtnSave, Qt::LeftButton);
    sqlite3_trace_v2(Main->ADOConnection1->handle(), 0, nullptr, nullptr);

    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(intruder.result, SQLITE_BUSY);
    QCOMPARE(Main->ADOQuery1->field(u("qth")).asString(), u("Наша"));
    // The other program's write goes through once the editor is done.
    QCOMPARE(sqlite3_exec(m_log->handle(), "insert into log(freq_rx, qth) values(9000000, 'Чужая')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
}

QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
