// Bad input through the real windows: what a user can type into the editor's boxes and into a filter
// condition. Each either is stored correctly or is refused with a clear message; never a crash, a list
// statement of another shape, or a write half done.

#include "dailycopy.h"
#include "forms.h"
#include "guard.h"
#include "guitest.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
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

} // namespace

class TestBadInput : public WindowSuite {
    Q_OBJECT

private slots:
    void init()
    {
        WindowSuite::init();
        m_log = std::make_unique<Log>(m_folder->log());
        m_log->filter(1, u("Все"), QString());
        // Out of frequency order, so that a list that lost its "order by" shows it.
        for (int i : {3, 1, 6, 2, 5, 4})
            m_log->observation(i * 1000000.0, u("Город %1").arg(i), u("Владелец %1").arg(i), u("FM"));
    }
    void cleanup()
    {
        hideAll();
        mainWindow()->connection->setStatementTimeLimit(30000);
        mainWindow()->connection->setResultSizeLimit(data::Connection::kDefaultResultSizeLimit);
        mainWindow()->connection->setBusyTimeout(5000);
        m_log.reset();
        WindowSuite::cleanup();
    }

    void frequencyBoxes_data();
    void frequencyBoxes();
    void longAndControlTexts_data();
    void longAndControlTexts();
    void filterConditions_data();
    void filterConditions();
    void errorWhileTheListIsRead_data();
    void errorWhileTheListIsRead();
    void newRecordKeyWithAnotherWriter();
    void writesRefusedWhereTriggersCome_data();
    void writesRefusedWhereTriggersCome();
    void editorAfterFailedShow_data();
    void editorAfterFailedShow();
    void editorModeChangedWhileOpen_data();
    void editorModeChangedWhileOpen();
    void startWhileLocked();
    void anotherProgramsLockIsWaitedForOnce_data();
    void anotherProgramsLockIsWaitedForOnce();
    void rollbackNoticeIsInformation();
    void journalAppearingWhileOpenIsSetAside();
    void slowLogAtStart();
    void allocationFailure();

private:
    std::unique_ptr<Log> m_log;
};

void TestBadInput::frequencyBoxes_data()
{
    QTest::addColumn<int>("box"); // 1: the receive frequency, 2: the transmit frequency
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // quote() of the column after the save; empty when refused
    QTest::addColumn<QString>("message"); // a piece of the refusal

    const QString number =
        u("не читается как частота. Введите частоту цифрами, в герцах или с единицей, например "
          "145500000, 145,5 МГц или 7100 кГц. Ничего не сохранено.");
    for (int box : {1, 2}) {
        const QByteArray b = box == 1 ? "receive " : "transmit ";
        QTest::newRow(b + "letters") << box << u("abc") << QString() << number;
        QTest::newRow(b + "number and unit") << box << u("145 МГц") << u("145000000.0") << QString();
        QTest::newRow(b + "unit unknown") << box << u("145 МГцц") << QString() << number;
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
                                  << u("число «1e400» слишком велико. Введите частоту, например "
                                       "145500000, 145,5 МГц или 7100 кГц. Ничего не сохранено.");
        const QString range =
            u("вне диапазона радиочастот: частота бывает от 0 до 3000 ГГц. Введите частоту, "
              "например 145500000, 145,5 МГц или 7100 кГц. Ничего не сохранено.");
        QTest::newRow(b + "largest real") << box << u("1e308") << QString() << range;
        QTest::newRow(b + "negative") << box << u("-145000000") << QString() << range;
        QTest::newRow(b + "just over 3000 GHz") << box << u("3000000000001") << QString() << range;
        QTest::newRow(b + "3000 GHz") << box << u("3000 ГГц") << u("3000000000000.0") << QString();
        QTest::newRow(b + "zero") << box << u("0") << u("0.0") << QString();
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

    mainWindow()->show();
    QVERIFY(m_boxes->errors().isEmpty());
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    QLineEdit* edit = box == 1 ? editor()->rxFrequencyEdit : editor()->txFrequencyEdit;
    typeInto(edit, typed);
    QCOMPARE(edit->text(), typed);
    const QByteArray before = logDigest(*m_log);
    const QString maxBefore = m_log->value(u("select max(k) from log"));
    // A bare number below 1 kHz, with the grid in MHz, is asked about once: the answer here is hertz.
    const double hertz = stored.toDouble();
    const bool asked = !stored.isEmpty() && hertz != 0 && qAbs(hertz) < 1000 && typed.back().isDigit();
    if (asked)
        m_boxes->answers << QMessageBox::No;
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    qsizetype questions = 0;
    for (const auto& b : m_boxes->shown)
        questions += b.kind == platform::MessageBox::Kind::Choice ? 1 : 0;
    QCOMPARE(questions, asked ? 1 : 0);

    const QString column = box == 1 ? u("freq_rx") : u("freq_tx");
    if (stored.isEmpty()) {
        QCOMPARE(m_boxes->errors().size(), 1);
        // The box is named by its caption, and has the focus once the message is closed.
        const QString caption = box == 1 ? u("Частота приема") : u("Частота передачи");
        const QString text = message.startsWith(u("число")) ? message : u("«%1» ").arg(typed) + message;
        QCOMPARE(m_boxes->errors()[0], u("Поле «%1»: ").arg(caption) + text);
        QCOMPARE(editor()->focusWidget(), edit);
        QVERIFY(editor()->isVisible());
        QCOMPARE(edit->text(), typed);
        QCOMPARE(logDigest(*m_log), before);
    } else {
        QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
        QVERIFY(!editor()->isVisible());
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
    mainWindow()->show();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    const qint64 key = mainWindow()->listQuery->field(u("k")).asInteger();
    editor()->descriptionMemo->setPlainText(QString(text).replace(u("\r\n"), u("\n")));
    QTest::keyClick(editor()->descriptionMemo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor()->descriptionMemo, Qt::Key_Period);
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);

    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(m_log->value(u("select count(*) from log")), u("6"));
    data::Statement s(m_log->handle(), u("select comment from log where k = ?1"));
    s.bind(1, key);
    QVERIFY(s.step());
    const QString got = s.columnText(0);
    QCOMPARE(got.size(), text.size() + 1);
    QVERIFY(got == text + u("."));
    // and back into the editor unchanged
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_VERIFY(editor()->isVisible());
    QCOMPARE(editor()->descriptionMemo->toPlainText(), QString(got).replace(u("\r\n"), u("\n")));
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
    // One LIKE call over a long text and a long pattern: the engine's clock does not look inside it.
    QTest::newRow("one long LIKE")
        << u("printf('%.*c', 16000000, 'a') like '%' || printf('%.*c', 900, 'a') || 'b'") << -1
        << u("дольше");
    QTest::newRow("LIKE pattern longer than a filter needs")
        << u("printf('%.*c', 3000000, 'a') like '%' || printf('%.*c', 20000, 'a') || 'b'") << -1
        << u("Образец в LIKE или GLOB слишком длинный");
    QTest::newRow("value longer than a log holds")
        << u("length(zeroblob(20000000)) > 0") << -1 << u("длиннее, чем может быть в журнале");
    QTest::newRow("rows too large for memory")
        << u("0 union all select a.k, 1 as freq_rx, printf('%.*c', 100000, 'x'), a.pr from log a, log b")
        << -1 << u("Фильтр даёт слишком много данных");
    QTest::newRow("expression nested too deep")
        << (u("k > 0") + u(" + 1").repeated(1100)) << -1 << u("уровней вложенности");
    QTest::newRow("NUL byte") << (u("k > 0;") + QChar(0) + u("x")) << -1 << u("нулевой символ");
    QTest::newRow("tokenizer address") << u("fts3_tokenizer('simple', x'4141414141414141') is not null") << -1
                                       << u("функция fts3_tokenizer");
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
    mainWindow()->connection->setStatementTimeLimit(300);
    mainWindow()->connection->setResultSizeLimit(1 << 20);
    mainWindow()->show();
    QVERIFY(m_boxes->errors().isEmpty());
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);

    const QString sql = mainWindow()->listQuery->sql();
    QVERIFY2(sql.startsWith(u("select k,(freq_rx/1000000) as fr, qth, pr from log where ") + condition),
             qPrintable(sql));
    QVERIFY2(sql.endsWith(u(" order by freq_rx, k ")), qPrintable(sql));
    if (rows < 0) {
        QCOMPARE(m_boxes->errors().size(), 1);
        QVERIFY2(m_boxes->errors()[0].contains(message), qPrintable(m_boxes->errors()[0]));
        QCOMPARE(mainWindow()->listQuery->recordCount(), 0);
    } else {
        QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
        QCOMPARE(mainWindow()->listQuery->recordCount(), rows);
        // The order by is still in force: the frequencies ascend.
        const QStringList shown = gridRows(mainWindow()->grid);
        QCOMPARE(shown.size(), rows);
        for (int r = 1; r < rows; ++r)
            QVERIFY2(shown[r - 1].section(u("|"), 0, 0).toInt() < shown[r].section(u("|"), 0, 0).toInt(),
                     qPrintable(shown.join(u("; "))));
    }
    QCOMPARE(logDigest(*m_log), before);
}

void TestBadInput::errorWhileTheListIsRead_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("message"); // the whole text of the error box
    QTest::addColumn<int>("timeLimit");   // the statement clock's, milliseconds

    // The engine fails on one row: among the first rows, read before the list is shown, or far down,
    // read while the window already answers input. The clock runs from the start of the read, the turns
    // of the window's loop between slices included, so a loaded machine may take seconds to reach the
    // row; the program's own limit leaves it that time.
    const QString overflow = u("abs(case when k = %1 then k - %1 - 9223372036854775807 - 1 else k end) > 0");
    const QString overflowMessage = u("Фильтр «Проба»: Целое число вышло за допустимые пределы. (integer "
                                      "overflow) Исправьте условие этого фильтра в окне «Настройка фильтров» "
                                      "(меню «Настройки»).");
    const int generous = 30000; // the program's own
    QTest::newRow("engine error on an early row") << overflow.arg(3) << overflowMessage << generous;
    QTest::newRow("engine error far down") << overflow.arg(45000) << overflowMessage << generous;
    // The time limit: one step that never ends, or rows that become slow only far down.
    const QString late = u("Фильтр «Проба»: Запрос выполнялся дольше 0.3 с и был остановлен: условие фильтра "
                           "слишком сложное для этого журнала. Упростите условие. Исправьте условие этого "
                           "фильтра в окне «Настройка фильтров» (меню «Настройки»).");
    QTest::newRow("time limit at once")
        << u("exists(select 1 from log a, log b, log c, log d, log e where a.k+b.k+c.k+d.k+e.k < 0)") << late
        << 300;
    QTest::newRow("time limit far down")
        << u("case when k > 30000 then length(printf('%.*c', 2000000 + k % 2, 'a')) else 1 end > 0") << late
        << 300;
}

// A long list is read on after it is shown; a failure there is told in the error box with the same words
// as a failure before the show, and the list is left empty, never cut short without a word.
void TestBadInput::errorWhileTheListIsRead()
{
    QFETCH(QString, condition);
    QFETCH(QString, message);
    QFETCH(int, timeLimit);

    m_log->exec(u("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
                  "insert into log(freq_rx, qth, pr, mode) select 7000000 + i, 'Город', 'Владелец', 'FM' "
                  "from n"));
    m_log->filter(2, u("Проба"), condition);
    mainWindow()->connection->setStatementTimeLimit(timeLimit);
    mainWindow()->show();
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    mainWindow()->filterChooser->setFocus();
    QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
    QCOMPARE(mainWindow()->filterChooser->itemIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!mainWindow()->listQuery->isActive() || mainWindow()->listQuery->isComplete(),
                             60000);

    QCOMPARE(m_boxes->errors(), QStringList{message});
    QVERIFY(!mainWindow()->listQuery->isActive());
    QCOMPARE(mainWindow()->grid->model()->rowCount(), 0);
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
    mainWindow()->show();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    typeInto(editor()->rxFrequencyEdit, u("7000000"));
    typeInto(editor()->originEdit, u("Наша"));
    Intruder intruder{m_log->handle()};
    sqlite3_trace_v2(mainWindow()->connection->handle(), SQLITE_TRACE_STMT, &Intruder::onStatement,
                     &intruder);
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    sqlite3_trace_v2(mainWindow()->connection->handle(), 0, nullptr, nullptr);

    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(intruder.result, SQLITE_BUSY);
    QCOMPARE(mainWindow()->listQuery->field(u("qth")).asString(), u("Наша"));
    // The other program's write goes through once the editor is done.
    QCOMPARE(sqlite3_exec(m_log->handle(), "insert into log(freq_rx, qth) values(9000000, 'Чужая')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
}

void TestBadInput::writesRefusedWhereTriggersCome_data()
{
    QTest::addColumn<QString>("write");
    for (const char* w : {"editor save", "grid delete", "filter add"})
        QTest::newRow(w) << u(w);
}

// A trigger in the file that deletes every other record on an edit: the file is listed, the program says it
// only reads it, and every write is refused with that message; the trigger never runs.
void TestBadInput::writesRefusedWhereTriggersCome()
{
    QFETCH(QString, write);
    m_log->exec(u("create trigger t after update on log begin delete from log where k<>new.k; end"));
    const QByteArray before = logDigest(*m_log);
    const QString readOnly =
        u("Файл журнала log.mdb открыт только для чтения: в нём есть триггер t на таблице log, "
          "а программа триггеров не создаёт: он срабатывает при изменениях и может незаметно "
          "менять или удалять записи. Записи можно смотреть, но программа ничего не "
          "записывает в такой файл, чтобы изменения не запустили то, что пришло вместе с ним. "
          "Проверьте файл командой «logdb check log.mdb».");
    mainWindow()->show();
    QCOMPARE(m_boxes->errors(), QStringList{readOnly});
    QCOMPARE(mainWindow()->listQuery->recordCount(), 6);
    m_boxes->clear();

    if (write == u("editor save")) {
        QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
        QVERIFY(editor()->isVisible());
        typeInto(editor()->originEdit, u("Другое место"));
        QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
        QVERIFY(editor()->isVisible());
    } else if (write == u("grid delete")) {
        m_boxes->answers << QMessageBox::Yes;
        QTest::keyClick(mainWindow()->grid, Qt::Key_Delete);
    } else {
        mainWindow()->filtersAction->trigger();
        QVERIFY(filterEditor()->isVisible());
        QTest::mouseClick(filterEditor()->addButton, Qt::LeftButton);
    }
    QCOMPARE(m_boxes->errors(), QStringList{readOnly});
    QCOMPARE(logDigest(*m_log), before);
    QCOMPARE(m_log->value(u("select count(*) from usl")), u("1"));
}

void TestBadInput::editorAfterFailedShow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("showSays"); // a piece of the show's error
    QTest::newRow("list closed by a rejected filter") << u("filter") << u("Набор данных закрыт");
    QTest::newRow("file locked by another program") << u("lock") << u("занята");
}

// F3 on a record, then an F3 whose show fails before it loads its record: the window shows, but «Сохранить»
// writes nothing (not the first record's texts over it) and says why. The next show that succeeds saves.
void TestBadInput::editorAfterFailedShow()
{
    QFETCH(QString, how);
    QFETCH(QString, showSays);
    m_log->filter(2, u("Плохой"), u("nosuch = 1"));
    mainWindow()->connection->setBusyTimeout(100);
    mainWindow()->show();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    QCOMPARE(editor()->originEdit->text(), u("Город 1"));
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    const QByteArray before = logDigest(*m_log);

    if (how == u("filter")) {
        mainWindow()->filterChooser->setFocus();
        QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Down);
        QVERIFY(!mainWindow()->listQuery->isActive());
    } else {
        m_log->exec(u("begin exclusive"));
    }
    m_boxes->clear();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QVERIFY(editor()->isVisible());
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors()[0].contains(showSays), qPrintable(m_boxes->errors()[0]));
    if (how == u("lock"))
        m_log->exec(u("rollback"));
    m_boxes->clear();
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors()[0].startsWith(u("Запись не была загружена в окно")),
             qPrintable(m_boxes->errors()[0]));
    QVERIFY(editor()->isVisible());
    QCOMPARE(logDigest(*m_log), before);

    // Shown again once the cause is gone, it saves as usual.
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);
    if (how == u("filter")) {
        QTest::keyClick(mainWindow()->filterChooser, Qt::Key_Up);
        QVERIFY(mainWindow()->listQuery->isActive());
    }
    m_boxes->clear();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    typeInto(editor()->originEdit, u("Новое место"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QVERIFY(!editor()->isVisible());
    QCOMPARE(m_log->value(u("select count(*) from log where qth = 'Новое место'")), u("1"));
}

void TestBadInput::editorModeChangedWhileOpen_data()
{
    QTest::addColumn<Qt::Key>("opens");   // the key that opens the editor on the first row
    QTest::addColumn<Qt::Key>("then");    // pressed on the main list while the editor is open
    QTest::addColumn<QString>("records"); // how many the log holds after «Сохранить»
    QTest::newRow("F3 over a new record's form") << Qt::Key_Insert << Qt::Key_F3 << u("7");
    QTest::newRow("Insert over a record's form") << Qt::Key_F3 << Qt::Key_Insert << u("6");
}

// The save does what the form shows: a key pressed on the list while the editor is open only brings it to
// the front, so a new record's form adds a record (never writing over the one last opened with F3), and a
// record's form updates that record (never adding a copy).
void TestBadInput::editorModeChangedWhileOpen()
{
    QFETCH(Qt::Key, opens);
    QFETCH(Qt::Key, then);
    QFETCH(QString, records);
    mainWindow()->show();
    QTest::keyClick(mainWindow()->grid, Qt::Key_F3); // the record last opened with F3: «Город 1»
    QCOMPARE(editor()->originEdit->text(), u("Город 1"));
    QTest::mouseClick(editor()->cancelButton, Qt::LeftButton);

    QTest::keyClick(mainWindow()->grid, opens);
    typeInto(editor()->rxFrequencyEdit, u("7000000"));
    typeInto(editor()->originEdit, u("Из окна"));
    mainWindow()->activateWindow();
    QTest::keyClick(mainWindow()->grid, Qt::Key_Down);
    QTest::keyClick(mainWindow()->grid, then);
    QVERIFY(editor()->isVisible());
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(m_log->value(u("select count(*) from log")), records);
    QCOMPARE(m_log->value(u("select count(*) from log where qth = 'Из окна' and freq_rx = 7000000")), u("1"));
    // The other records keep every field.
    QCOMPARE(m_log->value(u("select group_concat(qth || '/' || pr, ',') from (select qth, pr from log "
                            "where qth <> 'Из окна' order by freq_rx)")),
             opens == Qt::Key_Insert ? u("Город 1/Владелец 1,Город 2/Владелец 2,Город 3/Владелец 3,"
                                         "Город 4/Владелец 4,Город 5/Владелец 5,Город 6/Владелец 6")
                                     : u("Город 2/Владелец 2,Город 3/Владелец 3,Город 4/Владелец 4,"
                                         "Город 5/Владелец 5,Город 6/Владелец 6"));
    if (opens == Qt::Key_F3) // the record itself, updated: its owner stays
        QCOMPARE(m_log->value(u("select pr from log where qth = 'Из окна'")), u("Владелец 1"));
}

// The program starts while another program holds the file's lock: once the lock is gone, the next action
// works, without a restart.
void TestBadInput::startWhileLocked()
{
    m_log->exec(u("begin exclusive"));
    mainWindow()->connection->setBusyTimeout(100);
    mainWindow()->show();
    QVERIFY(!m_boxes->errors().isEmpty());
    QVERIFY2(m_boxes->errors()[0].contains(u("занята")), qPrintable(m_boxes->errors()[0]));
    m_log->exec(u("rollback"));
    m_boxes->clear();

    QTest::keyClick(mainWindow()->grid, Qt::Key_Insert);
    QVERIFY(editor()->isVisible());
    typeInto(editor()->rxFrequencyEdit, u("7000000"));
    typeInto(editor()->originEdit, u("После блокировки"));
    QTest::mouseClick(editor()->saveButton, Qt::LeftButton);
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(m_log->value(u("select count(*) from log where qth = 'После блокировки'")), u("1"));
    // The list and the chooser the failed start could not fill are filled now.
    QTRY_COMPARE(mainWindow()->listQuery->recordCount(), 7);
    QCOMPARE(mainWindow()->filterChooser->count(), 1);
    mainWindow()->filtersAction->trigger();
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(filterEditor()->filterQuery->recordCount(), 1);
}

void TestBadInput::anotherProgramsLockIsWaitedForOnce_data()
{
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("a delete refused, then the end of the list") << true;
    QTest::newRow("the end of the list at once") << false;
}

// Another program holds the log's lock: a delete is refused within one wait and says why, and the next key
// is answered while the lock is still held, though every row it brings on screen asks the engine anew (each
// used to wait for the lock on its own, which held the window until the other program let go).
void TestBadInput::anotherProgramsLockIsWaitedForOnce()
{
    QFETCH(bool, deleteFirst);
    m_log->exec(u("with recursive n(v) as (select 1 union all select v + 1 from n where v < 10000) "
                  "insert into log(freq_rx, qth, pr) select 7000000 + v, 'Место ' || v, 'Владелец' from n"));
    mainWindow()->connection->setBusyTimeout(1000);
    mainWindow()->show();
    QTRY_VERIFY(mainWindow()->listQuery->isComplete());
    QCOMPARE(mainWindow()->listQuery->recordCount(), 10006);
    // The day's copy made once the log opened holds a read of its own until it is done, which would let the
    // window's reads through.
    auto* dailyCopy = mainWindow()->findChild<forms::DailyCopy*>(u("dailyCopy"));
    QVERIFY(dailyCopy);
    QTRY_VERIFY(!dailyCopy->isCopying());

    // The stock shell; it lets go of the lock when its input ends, and at the latest when `timeout` ends it.
    QProcess other;
    other.start(u("timeout"), {u("60"), u("sqlite3"), m_folder->log()});
    QVERIFY2(other.waitForStarted(), qPrintable(other.errorString()));
    // It says so only once it has the lock, which waits for the reads under way (the day's copy) to end.
    other.write(".bail on\n.timeout 30000\nbegin exclusive;\nselect 'held';\n");
    while (!other.canReadLine() && other.waitForReadyRead(40000)) {
    }
    QCOMPARE(other.readLine(), QByteArray("held\n"));
    const auto held = [this] {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(m_folder->log()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const data::DbHandle probe(raw);
        return sqlite3_exec(probe.get(), "select count(*) from log", nullptr, nullptr, nullptr) ==
               SQLITE_BUSY;
    };
    QVERIFY(held());

    platform::DataGrid* grid = mainWindow()->grid;
    if (deleteFirst) {
        m_boxes->answers = {QMessageBox::Yes};
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(m_boxes->errors().size(), 1);
        QVERIFY2(m_boxes->errors()[0].startsWith(
                     u("База данных занята другой программой, и она не освободилась за "
                       "отведённое время. Изменения не записаны")),
                 qPrintable(m_boxes->errors()[0]));
    }
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->repaint();
    // The last record, far past every row read before the lock, in the last row of the grid's window.
    QCOMPARE(mainWindow()->listQuery->recordNumber(), 10006);
    const int end = grid->model()->rowCount() - 1;
    QCOMPARE(grid->currentIndex().row(), end);
    QVERIFY2(held(), "the window answered only once the other program had let go of the lock");

    other.closeWriteChannel();
    QVERIFY(other.waitForFinished());
    QCOMPARE(other.exitCode(), 0);
    // Asked again once the lock is gone, the rows show what they hold; the refused delete wrote nothing.
    QTRY_VERIFY2(gridRows(grid)[end].contains(u("|Место 10000|")), qPrintable(gridRows(grid)[end]));
    QCOMPARE(m_log->value(u("select count(*) from log")), u("10006"));
}

// A journal rolled back at the start is news, not a fault: the box with the copies kept is information, and
// it tells the log (журнал наблюдений) from the engine's journal (файл отката).
void TestBadInput::rollbackNoticeIsInformation()
{
    // A journal of a write cut off: a small cache makes the engine write it out before the write ends.
    m_log->exec(u("update log set comment = hex(randomblob(3000))"));
    m_log->exec(u("pragma cache_size = 2; begin; update log set comment = hex(randomblob(3000))"));
    const QString journal = m_folder->log() + u("-journal");
    QVERIFY(QFile::copy(journal, journal + u(".cut")));
    m_log->exec(u("rollback"));
    QVERIFY(QFile::rename(journal + u(".cut"), journal));

    mainWindow()->show();
    QVERIFY2(m_boxes->errors().isEmpty(), qPrintable(m_boxes->errors().join(u("\n"))));
    QCOMPARE(m_boxes->shown.size(), 1);
    const platform::MessageBox::Shown& box = m_boxes->shown[0];
    QCOMPARE(box.kind, platform::MessageBox::Kind::Information);
    QCOMPARE(box.icon, QMessageBox::Information);
    QVERIFY(box.caption != u("Ошибка"));
    QVERIFY2(box.text.contains(u("журнал наблюдений log.mdb, каким он был")) &&
                 box.text.contains(u("файл отката log.mdb-journal")),
             qPrintable(box.text));
    QCOMPARE(QDir(m_folder->path()).entryList({u("*.before-rollback-*")}, QDir::Files).size(), 2);
    QCOMPARE(mainWindow()->listQuery->recordCount(), 6);
}

// A journal that appears beside the log while the window has it open (a sync tool brought an old one) is
// set aside at the window's next read, unapplied, and the user is told once, as news.
void TestBadInput::journalAppearingWhileOpenIsSetAside()
{
    mainWindow()->show();
    QVERIFY(m_boxes->shown.isEmpty());
    m_log->exec(u("update log set comment = hex(randomblob(3000))"));
    m_log->exec(u("pragma cache_size = 2; begin; update log set comment = null"));
    const QString journal = m_folder->log() + u("-journal");
    QVERIFY(QFile::copy(journal, journal + u(".cut")));
    m_log->exec(u("rollback"));
    m_log->exec(u("delete from log where k = (select max(k) from log)"));
    QVERIFY(QFile::rename(journal + u(".cut"), journal));

    QTest::keyClick(mainWindow()->grid, Qt::Key_F3);
    QTRY_COMPARE(m_boxes->shown.size(), 1);
    const platform::MessageBox::Shown& box = m_boxes->shown[0];
    QCOMPARE(box.kind, platform::MessageBox::Kind::Information);
    QVERIFY2(
        box.text.startsWith(u("Рядом с журналом наблюдений log.mdb, пока он был открыт, появился файл отката "
                              "log.mdb-journal")),
        qPrintable(box.text));
    const QStringList aside =
        QDir(m_folder->path()).entryList({u("log.mdb-journal.not-applied-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(box.text.contains(aside[0]), qPrintable(box.text));
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(m_log->value(u("select count(*) from log where comment is not null")), u("5"));
    QCOMPARE(m_log->value(u("pragma integrity_check")), u("ok"));
}

// A log that is a view multiplying its rows stops the list at the limit; with «Все» chosen no filter
// condition is blamed, and the words say what was running.
void TestBadInput::slowLogAtStart()
{
    m_log->exec(u("with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                  "insert into log(freq_rx, qth) select 7000000 + i, 'Город' from n"));
    m_log->exec(u("alter table log rename to log_rows; create view log as select a.* from log_rows a, "
                  "log_rows b, log_rows c"));
    mainWindow()->connection->setStatementTimeLimit(300);
    mainWindow()->show();
    const QStringList errors = m_boxes->errors();
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].contains(u("открыт только для чтения: log в нём — представление")),
             qPrintable(errors[0]));
    QVERIFY2(errors[1].startsWith(u("Чтение журнала не закончилось за 0.3 с")) &&
                 errors[1].contains(u("logdb check log.mdb")) && !errors[1].contains(u("фильтр")),
             qPrintable(errors[1]));
}

// Memory running out in a handler is said in plain words, not as the library's name for it.
void TestBadInput::allocationFailure()
{
    platform::guarded(mainWindow(), [] { throw std::bad_alloc(); });
    QCOMPARE(m_boxes->errors().size(), 1);
    QVERIFY2(m_boxes->errors()[0].startsWith(u("Не хватило памяти")), qPrintable(m_boxes->errors()[0]));
}

QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
