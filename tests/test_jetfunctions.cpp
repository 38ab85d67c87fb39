// The old engine's functions as saved filter conditions call them, and the quoting of Left/Right.

#include "datatest.h"
#include "jetfunctions.h"
#include "sqlfunctions.h"

#include <QTest>
#include <sqlite3.h>

using datatest::u;

// The tests work at three levels: value() runs single expressions through evaluate(), quoting()
// compares rewritten text without touching a database, and inFilterConditions() puts whole
// conditions to a filled log. Qt Test pairs each slot with the _data slot of the same name and
// runs it once per row.
class TestJetFunctions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void value_data();
    void value();
    void quoting_data();
    void quoting();
    void inFilterConditions_data();
    void inFilterConditions();

private:
    // The value of a one-column SELECT, written with its type: "NULL", "int 5", "real 2.5", "text abc";
    // an error reads "error <message>".
    QString evaluate(const QString& expression);

    // Opened once in initTestCase() and shared by all rows of value(). The expressions only read,
    // so no row depends on an earlier one.
    data::DbHandle m_db;
};

void TestJetFunctions::initTestCase()
{
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // QCOMPARE leaves the function on failure, so the handle is set only once the open has
    // succeeded.
    m_db.reset(raw);
    // SQLite registers functions per connection and looks them up while preparing, so this must
    // come before the first evaluate().
    data::registerSqlFunctions(m_db.get());
}

QString TestJetFunctions::evaluate(const QString& expression)
{
    // LEFT and RIGHT are join keywords in SQL, so the text is rewritten before SQLite parses it:
    // Left('abc', 0) becomes "Left"('abc', 0).
    const QByteArray sql = data::withJetFunctionNames(u("select ") + expression).toUtf8();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db.get(), sql.constData(), -1, &raw, nullptr);
    // The handle takes the statement before rc is looked at, so each return below releases it;
    // after a failed prepare it holds null.
    data::StmtHandle stmt(raw);
    // A syntax error or unknown function shows in prepare, an argument the function rejects only
    // in step. Both end up in rc and share the error return below.
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt.get());
    // The message is copied into the QString before stmt is destroyed, so finalizing the statement
    // cannot change it.
    if (rc != SQLITE_ROW)
        return u("error ") + QString::fromUtf8(sqlite3_errmsg(m_db.get()));
    // The type is asked before any value is fetched, since fetching may convert the column. The
    // prefix keeps apart results that print alike: Val('1e3') must be "real 1000", not "int 1000".
    switch (sqlite3_column_type(stmt.get(), 0)) {
    case SQLITE_NULL:
        return u("NULL");
    case SQLITE_INTEGER:
        return u("int ") + QString::number(sqlite3_column_int64(stmt.get(), 0));
    case SQLITE_FLOAT:
        return u("real ") + data::formatReal(sqlite3_column_double(stmt.get(), 0));
    // A blob would land here too and read as text.
    default:
        return u("text ") +
               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    }
}

void TestJetFunctions::value_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected"); // an expected error gives the start of its message

    auto row = [](const char* name, const char* expression, const char* expected) {
        QTest::newRow(name) << u(expression) << u(expected);
    };
    row("UCase Cyrillic", "UCase('москва, ёж и Qth')", "text МОСКВА, ЁЖ И QTH");
    row("UCase NULL", "UCase(NULL)", "NULL");
    // A whole real loses its fraction as text; SQLite's own conversion would give 145000000.0.
    row("UCase number", "UCase(145000000.0)", "text 145000000");
    row("UCase$", "ucase$('abc')", "text ABC");
    row("LCase Cyrillic", "LCase('ВГТРК Ёлка')", "text вгтрк ёлка");
    row("Len Cyrillic", "Len('Москва')", "int 6");
    row("Len empty", "Len('')", "int 0");
    row("Len NULL", "Len(NULL)", "NULL");
    row("Len real", "Len(145500000.5)", "int 11");
    row("Left", "Left('Калининград', 3)", "text Кал");
    row("Left past the end", "Left('abc', 10)", "text abc");
    row("Left zero", "Left('abc', 0)", "text ");
    row("Left NULL text", "Left(NULL, 2)", "NULL");
    row("Left numeric text count", "Left('abc', '2')", "text ab");
    // 2.5 goes to the even neighbour 2; rounding halves up would give 3 and "abc".
    row("Left half rounds to even", "Left('abcd', 2.5)", "text ab");
    row("Left negative", "Left('abc', -1)", "error Функция Left: число символов не может быть меньше 0");
    row("Left NULL count", "Left('abc', NULL)", "error Функция Left: число символов не задано");
    row("Left$", "LEFT$('abc', 1)", "text a");
    row("Right", "Right('Кронштадт', 4)", "text тадт");
    row("Right past the start", "Right('abc', 9)", "text abc");
    row("Mid to the end", "Mid('Санкт-Петербург', 7)", "text Петербург");
    row("Mid with length", "Mid('Санкт-Петербург', 7, 4)", "text Пете");
    row("Mid past the end", "Mid('abc', 5)", "text ");
    row("Mid start 0", "Mid('abc', 0)", "error Функция Mid: начало не может быть меньше 1");
    row("Mid negative length", "Mid('abc', 2, -1)", "error Функция Mid: длина не может быть меньше 0");
    row("Mid NULL", "Mid(NULL, 1)", "NULL");
    row("InStr ignores case", "InStr('Морспасслужба', 'СЛУЖ')", "int 8");
    // The fourth argument picks the comparison: 0 is exact, 1 ignores case, as does leaving it
    // out.
    row("InStr exact compare", "InStr(1, 'Морспасслужба', 'СЛУЖ', 0)", "int 0");
    row("InStr text compare", "InStr(1, 'Морспасслужба', 'СЛУЖ', 1)", "int 8");
    // The search skips the b at 2 and finds the one at 5; the position counts from the start of
    // the text, not from the given start.
    row("InStr from a start", "InStr(3, 'abcabc', 'B')", "int 5");
    row("InStr absent", "InStr('abc', 'z')", "int 0");
    row("InStr empty sought", "InStr(2, 'abc', '')", "int 2");
    row("InStr start past the end", "InStr(5, 'abc', 'a')", "int 0");
    row("InStr NULL", "InStr(NULL, 'a')", "NULL");
    row("InStr start 0", "InStr(0, 'abc', 'a')", "error Функция InStr: начало не может быть меньше 1");
    row("Trim", "Trim('  a b  ')", "text a b");
    row("Trim keeps tabs", "Trim(char(9) || 'a ')", "text \ta");
    row("LTrim", "LTrim('  a ')", "text a ");
    row("RTrim", "RTrim(' a  ')", "text  a");
    row("Trim NULL", "Trim(NULL)", "NULL");
    row("IIf true", "IIf(145 > 100, 'да', 'нет')", "text да");
    row("IIf false", "IIf(0.0, 'да', 'нет')", "text нет");
    row("IIf NULL condition", "IIf(NULL, 1, 2)", "int 2");
    row("IIf text True", "IIf('True', 1, 2)", "int 1");
    row("IIf numeric text", "IIf('0', 1, 2)", "int 2");
    row("IIf other text", "IIf('abc', 1, 2)", "error Функция IIf: условие «abc» не является");
    row("Nz NULL", "Nz(NULL, 0)", "int 0");
    row("Nz NULL without replacement", "Nz(NULL)", "text ");
    row("Nz value", "Nz('x', 'y')", "text x");
    row("Val number and unit", "Val('145.5 МГц')", "real 145.5");
    // Blanks are dropped between digits, so 1, 615 and 198 join to 1615198, and reading stops at
    // the t.
    row("Val blanks inside", "Val(' 1 615 198th Street')", "int 1615198");
    row("Val no number", "Val('abc')", "int 0");
    row("Val empty", "Val('')", "int 0");
    row("Val negative", "Val('-12')", "int -12");
    row("Val fraction only", "Val('.5')", "real 0.5");
    row("Val exponent", "Val('1e3')", "real 1000");
    row("Val comma is no decimal point", "Val('1,5')", "int 1");
    // 1 * 16 + 15 = 31; the octal row below gives 1 * 8 + 7 = 15.
    row("Val hexadecimal", "Val('&H1F')", "int 31");
    row("Val octal", "Val('&O17')", "int 15");
    row("Val NULL", "Val(NULL)", "NULL");
    row("Val number", "Val(2.5)", "real 2.5");
    row("Year of date and time", "Year('2004-02-29 19:45:00')", "int 2004");
    row("Month", "Month('2004-02-29')", "int 2");
    row("Day", "Day('2004-02-29')", "int 29");
    row("Year typed date", "Year('12.08.2004')", "int 2004");
    // Day number 0 is 1899-12-30, hence 30; 38000 days later is 2004-01-14.
    row("Day of day number", "Day(0)", "int 30");
    row("Year of day number", "Year(38000)", "int 2004");
    row("Year NULL", "Year(NULL)", "NULL");
    row("Year not a date", "Year('abc')", "error Функция Year: «abc» не является датой");
    row("Month invalid date", "Month('2003-02-29')", "error Функция Month: «2003-02-29» не является датой");
    row("True", "True", "int 1");
    row("False", "false", "int 0");
    // Holds only while True is 1, the value SQLite gives a true comparison; with -1 it would be 0.
    row("comparison equals True", "(1 > 0) = True", "int 1");
    row("IIf with True", "IIf(True, 'да', 'нет')", "text да");
}

void TestJetFunctions::value()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    const QString actual = evaluate(expression);
    // Only errors are compared by their start. For values that would be too weak: "text abc" would
    // pass for "text a".
    if (expected.startsWith(u("error ")))
        QVERIFY2(actual.startsWith(expected), qPrintable(actual));
    else
        QCOMPARE(actual, expected);
}

void TestJetFunctions::quoting_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    auto row = [](const char* name, const char* sql, const char* expected) {
        QTest::newRow(name) << u(sql) << u(expected);
    };
    row("Left", "Left(qth, 3) = 'Кал'", "\"Left\"(qth, 3) = 'Кал'");
    // The blank before the parenthesis stays, and so does the name's own case within the quotes.
    row("right with a blank", "right (pr,2)='ФР'", "\"right\" (pr,2)='ФР'");
    row("both", "LEFT(a,1)||Right(b,1)", "\"LEFT\"(a,1)||\"Right\"(b,1)");
    row("inside a string", "qth = 'Left(x)'", "qth = 'Left(x)'");
    row("inside a quoted name", "[left](qth,1) or \"right\"(a,1)", "[left](qth,1) or \"right\"(a,1)");
    // No parenthesis follows, so left remains the join keyword.
    row("join keyword", "select * from a left join b", "select * from a left join b");
    // The comment ends at the line break, so only the second Left is quoted.
    row("in a comment", "-- Left(\nLeft(x,1)", "-- Left(\n\"Left\"(x,1)");
    // The dollar sign belongs to the name, which is then no keyword and needs no quotes.
    row("dollar name", "Left$(qth,1)", "Left$(qth,1)");
    row("column of a table", "t.left(x)", "t.left(x)");
    row("longer name", "lefty(x)", "lefty(x)");
}

void TestJetFunctions::quoting()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(data::withJetFunctionNames(sql), expected);
}

void TestJetFunctions::inFilterConditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("keys");

    // k 1: Калининград, 2004-02-29, 145.5 MHz with a transmit frequency; k 2: Москва, no date; k 3: катер.
    auto row = [](const char* name, const char* condition, const char* keys) {
        QTest::newRow(name) << u(condition) << u(keys);
    };
    row("Left", "Left(qth, 3) = 'Кал'", "1");
    row("Right", "Right(qth, 3) = 'ква'", "2");
    row("UCase", "UCase(qth) like 'КАТЕР*'", "3");
    // Counts characters: Москва has 6 but takes 12 bytes in UTF-8.
    row("Len", "Len(qth) = 6", "2");
    row("Mid", "Mid(qth, 2, 3) = 'оск'", "2");
    row("InStr", "InStr(qth, 'ГРАД') = 8", "1");
    row("Year", "Year(data) = 2004", "1");
    row("Month and Day", "Month(data) = 2 and Day(data) = 29", "1");
    row("Nz", "Nz(data, '') = ''", "2");
    row("IIf", "IIf(freq_tx is null, 0, 1) = 1", "1");
    row("True", "(freq_tx is not null) = True", "1");
    // Without a transmit frequency the test yields 0, which equals False, so both other records
    // match.
    row("False", "(freq_tx is not null) = False", "2;3");
    row("Val", "Val(comment) > 100", "1");
    row("Trim", "Trim(pr) = 'МЧС'", "2");
}

void TestJetFunctions::inFilterConditions()
{
    QFETCH(QString, condition);
    QFETCH(QString, keys);
    // Each data row builds a new log, so the keys run from 1 in the order of the inserts below,
    // which the expected keys rely on.
    datatest::TempLog log;
    log.addObservation({{u("qth"), u("Калининград")},
                        {u("data"), u("2004-02-29 19:45:00")},
                        {u("freq_rx"), u("145500000")},
                        {u("freq_tx"), u("145000000")},
                        {u("comment"), u("145 МГц")}});
    // The blanks around МЧС are there for the Trim row, which would find nothing if they were
    // kept.
    log.addObservation({{u("qth"), u("Москва")}, {u("pr"), u("  МЧС ")}});
    log.addObservation({{u("qth"), u("катер в Балтийском море")}, {u("data"), u("2010-05-01")}});
    // The condition goes in as typed, without withJetFunctionNames() as in evaluate(), so the Left
    // and Right rows also show that the log's own query path accepts them. Ordering by k fixes the
    // sequence in results such as "2;3".
    QCOMPARE(log.rows(u("select k from log where ") + condition + u(" order by k")), keys);
}

QTEST_GUILESS_MAIN(TestJetFunctions)
#include "test_jetfunctions.moc"
