// The query component: the statements the windows run, parameters, values as text, the cursor, the
// data-change notification, the one-statement and read-only rules, and editing through a result set.

#include "datatest.h"
#include "sqltext.h"

#include <QSignalSpy>

using namespace datatest;

// Runs data::Query against a real temporary log and compares what it returns, signals and stores
// with short texts. Most tests start with fill(), set a statement on a local query, open or
// execute it, and read the result through the query or through TempLog. The _data slots hold the
// cases; in the cursor and editing tests a case is a small script of steps that the test body
// interprets. Cells are written with commas between them and rows with semicolons, NULL being
// empty. All tests share m_log, which init() replaces for each data row, so no case sees the
// changes of another.
class TestQuery : public QObject {
    Q_OBJECT
private slots:
    // Russian writes a decimal comma. Set once for all tests, the locale would turn 500.5 into
    // 500,5 if the data layer followed it.
    void initTestCase() { useRussianLocale(); }
    void init();
    // Queries on this log are locals of the tests and are gone by now, so none of them outlives
    // its connection here.
    void cleanup() { m_log.reset(); }

    void statementForms_data();
    void statementForms();
    void selectStarColumnOrder();
    void editorStatements_data();
    void editorStatements();
    void parameterMarkers_data();
    void parameterMarkers();
    void parameterErrors();
    void rowsAffected();
    void realsAsText_data();
    void realsAsText();
    void valuesAsInteger();

    void cursor_data();
    void cursor();
    void requery();
    void locate_data();
    void locate();
    void closeIsNoDataChange();
    void failuresLeaveItClosed();
    void fieldDisplaySettings();

    void oneStatement_data();
    void oneStatement();
    void openIsReadOnly_data();
    void openIsReadOnly();

    void editing_data();
    void editing();
    void editNotifications();
    void editErrors();

    void bigResults_data();
    void bigResults();

private:
    // Three observations (k 1..3) and three filters (npp 1..3, names A, B, C).
    void fill();

    // Owns the temporary log and its connection; the queries get a plain pointer to that
    // connection.
    std::unique_ptr<TempLog> m_log;
};

void TestQuery::init()
{
    // Qt Test calls init() before each data row, but runs a _data slot once and before it. The
    // _data slots must therefore not touch m_log.
    m_log = std::make_unique<TempLog>();
}

void TestQuery::fill()
{
    // The keys follow the order of insertion, 1 to 3, while the order by frequency is 2, 1, 3, so
    // a test can tell the two orders apart. The third record has no owner, which gives the tests a
    // NULL to read.
    m_log->addObservation(
        {{u("freq_rx"), u("145000000")}, {u("qth"), u("Москва")}, {u("pr"), u("МЧС")}, {u("mode"), u("FM")}});
    m_log->addObservation(
        {{u("freq_rx"), u("500500")}, {u("qth"), u("Кронштадт")}, {u("pr"), u("ВМФ")}, {u("mode"), u("AM")}});
    m_log->addObservation(
        {{u("freq_rx"), u("10000000000")}, {u("qth"), u("Калининград")}, {u("mode"), u("FM")}});
    // The number is counted from the rows already there, so A, B and C get 1, 2 and 3, equal to
    // their keys in the fresh table.
    for (const char* name : {"A", "B", "C"})
        m_log->execute(QStringLiteral("insert into usl(npp, name) values((select count(*)+1 from usl), '%1')")
                           .arg(u(name)));
}

// The count belongs to the statement just run, not to an earlier one.
void TestQuery::rowsAffected()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("update log set sl='x' where freq_rx > 1000000"));
    q.execute();
    // 145000000 and 10000000000 are above the limit, 500500 is not.
    QCOMPARE(q.rowsAffected(), 2);
    // SQLite's own change counter is left alone by a create and would still say 2 here, so the
    // query has to tell the kinds of statement apart.
    q.setSql(u("create table scratch(a)"));
    q.execute();
    QCOMPARE(q.rowsAffected(), 0);
    // An update that matches no row is a change statement with a true count of 0, unlike the
    // create above.
    q.setSql(u("update log set sl='y' where k = 999"));
    q.execute();
    QCOMPARE(q.rowsAffected(), 0);
}

// Every form of statement the windows issue, with the values they read back.
void TestQuery::statementForms_data()
{
    // The statements in "before" run after fill(), so they can rely on its keys and numbers; then
    // the select is read and compared.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("expected");

    // Builds the text with the function that makes the list's query, so a change there is tested
    // here too. The condition is empty by default, which lists all records.
    auto listQuery = [](const char* expression, const char* condition = "") {
        return data::listQueryText(u(expression), u(condition));
    };
    QTest::newRow("Гц") << QStringList() << listQuery("freq_rx")
                        << u("2,500500,Кронштадт,ВМФ;1,145000000,Москва,МЧС;3,10000000000,Калининград,");
    // The frequency is stored as a real, so dividing by the integer 1000 keeps the fraction:
    // 500500 gives 500.5 and not 500.
    QTest::newRow("КГц divides to a fraction")
        << QStringList() << listQuery("freq_rx/1000")
        << u("2,500.5,Кронштадт,ВМФ;1,145000,Москва,МЧС;3,10000000,Калининград,");
    QTest::newRow("МГц") << QStringList() << listQuery("freq_rx/1000000")
                         << u("2,0.5005,Кронштадт,ВМФ;1,145,Москва,МЧС;3,10000,Калининград,");
    QTest::newRow("ГГц") << QStringList() << listQuery("freq_rx/1000000000")
                         << u("2,0.0005005,Кронштадт,ВМФ;1,0.145,Москва,МЧС;3,10,Калининград,");
    // 300000000/500500 is 599.4006, rounded to 599.4 with no padding zero; for 145000000 it is
    // 2.07 and for 10000000000 it is 0.03.
    QTest::newRow("метры") << QStringList() << listQuery("round(300000000/freq_rx,2)")
                           << u("2,599.4,Кронштадт,ВМФ;1,2.07,Москва,МЧС;3,0.03,Калининград,");
    QTest::newRow("with a condition") << QStringList() << listQuery("freq_rx/1000000", "mode='FM'")
                                      << u("1,145,Москва,МЧС;3,10000,Калининград,");
    QTest::newRow("a fractional frequency")
        << QStringList{u("update log set freq_rx=(145500000.5) where k=1")} << listQuery("freq_rx", "k=1")
        << u("1,145500000.5,Москва,МЧС");
    QTest::newRow("max(k)as mk") << QStringList() << u("select max(k)as mk from log") << u("3");
    // An aggregate over no rows still returns one row, and that row holds NULL, which reads as an
    // empty text.
    QTest::newRow("max(npp)as mk of an empty table")
        << QStringList{u("delete from usl")} << u("select max(npp)as mk from usl") << u("");
    QTest::newRow("values(7+1)") << QStringList{u("insert into usl(npp) values(7+1)")}
                                 << u("select npp, name, usl from usl where npp>3") << u("8,,");
    // The keys 1 to 3 were in use before the delete, and the new row gets 4: a deleted key is not
    // handed out again.
    QTest::newRow("values(+1)") << QStringList{u("delete from usl"), u("insert into usl(npp) values(+1)")}
                                << u("select * from usl") << u("4,1,,");
    // Adding 100000 lifts both rows out of the range in use, so their old numbers become free
    // while the third row stays.
    QTest::newRow("in( parks both rows")
        << QStringList{u("update usl set npp=npp+100000 where (npp in(1,2))")}
        << u("select npp, name from usl order by npp") << u("3,C;100001,A;100002,B");
    // Two rows change places through parked numbers, as a direct swap would give two rows the same
    // npp for a moment. A goes to 100001 and B to 100002, then B takes 1 and A takes 2; the keys
    // stay with their rows.
    QTest::newRow("the three statements of a move")
        << QStringList{u("update usl set npp=npp+100000 where (npp in(2,1))"),
                       u("update usl set npp=1 where (npp=2+100000)"),
                       u("update usl set npp=2 where (npp=1+100000)")}
        << u("select * from usl order by npp") << u("2,1,B,;1,2,A,;3,3,C,");
    QTest::newRow("the display unit") << QStringList{u("insert into vars values('freq_in','МГц')")}
                                      << u("select str_val from vars where var_name='freq_in'") << u("МГц");
    // A setting that was never stored gives no row, and this reads as an empty text instead of an
    // error.
    QTest::newRow("no display unit row")
        << QStringList() << u("select str_val from vars where var_name='freq_in'") << u("");
    QTest::newRow("delete by key") << QStringList{u("delete from log where k=2")} << u("select k from log")
                                   << u("1;3");
    // The rows are inserted as 2, 1 and expected as 1, 2, so the order comes from the statement
    // and not from the insertion.
    QTest::newRow("pick list") << QStringList{u("insert into modes values(2,'FM'),(1,'AM')")}
                               << u("select * from modes order by npp") << u("1,AM;2,FM");
}

void TestQuery::statementForms()
{
    QFETCH(QStringList, before);
    QFETCH(QString, select);
    QFETCH(QString, expected);
    fill();
    for (const QString& sql : before)
        m_log->execute(sql);
    QCOMPARE(m_log->rows(select), expected);
}

void TestQuery::selectStarColumnOrder()
{
    fill();
    // The column lists are compared in order, so a column moved within a table fails here and not
    // first in code that counts on positions.
    const struct {
        const char* sql;
        QStringList columns;
    } cases[] = {
        {"select * from log where k=1", data::logColumns()},
        {"select * from usl order by npp", {u("k"), u("npp"), u("name"), u("usl")}},
        {"select * from vars", {u("var_name"), u("str_val")}},
    };
    for (const auto& c : cases) {
        data::Query q(&m_log->connection());
        q.setSql(u(c.sql));
        q.open();
        QStringList names;
        for (int i = 0; i < q.fieldCount(); ++i) {
            QCOMPARE(q.field(i).index(), i);
            names << q.field(i).name();
        }
        QCOMPARE(names, c.columns);
    }
    // A literal count: if a column vanished from the table and from logColumns() alike, the
    // comparison above would still pass and this one would not.
    QCOMPARE(data::logColumns().size(), 13);
}

// The editor's statements, built from its pieces exactly, and the row they leave.
void TestQuery::editorStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("row"); // select * from log where k=1 afterwards

    // Ends with a comma on purpose. The tests append none=null, which closes the list without one.
    const QString allNull =
        u("freq_rx=null,freq_tx=null,data=null,qth_rx=null,mode=null,qth=null,sl=null,pr=null,"
          "type=null,call=null,comment=null,");
    // The column none is last in the list and gets null. It lets each part before it end in a
    // comma and keeps the statement valid when there are no other parts. The row is the key and
    // twelve empty cells.
    QTest::newRow("insert, every box empty")
        << u("insert into log( none)      values(    null)      ") << QVariantMap() << u("1,,,,,,,,,,,,");
    // The numbers of the markers belong to the boxes, not to places in the text, so there are gaps
    // and p1 must not be taken for the start of p10. The line break in the value must come back
    // unchanged.
    QTest::newRow("insert, receive frequency and description")
        << u("insert into log( freq_rx,   comment,   none)      values(    (:p1),     (:p10),    null)      ")
        << QVariantMap{{u("p1"), u("145000000")}, {u("p10"), u("Описание\r\nвторая строка")}}
        << u("1,145000000,,,,,,,,,,Описание\r\nвторая строка,");
    // The statement names call, comment, type, while the table has type, call, comment, so the
    // expected row shows that values go by name. The mode is a single blank, which must not be
    // trimmed to nothing, and the quotes need no escaping because they travel as a parameter.
    QTest::newRow("insert, every box filled")
        << u("insert into log( freq_rx,   freq_tx,   data,      qth_rx,    mode,      qth,       sl,        "
             "pr,        "
             "call,      comment,   type,        none)      values(    (:p1),     (:p2),     (:p3),     "
             "(:p4),     "
             "(:p5),     (:p6),     (:p7),     (:p8),     (:p9),     (:p10),    (:p11),     null)      ")
        << QVariantMap{{u("p1"), u("145500000.5")}, {u("p2"), u("145000000")},
                       {u("p3"), u("2024-12-31")},  {u("p4"), u("Москва")},
                       {u("p5"), u(" ")},           {u("p6"), u("Кронштадт")},
                       {u("p7"), u("морская")},     {u("p8"), u("ВМФ")},
                       {u("p9"), u("RXX\r\nRYY")},  {u("p10"), u("'кавычки' и \"кавычки\"")},
                       {u("p11"), u("голос")}}
        << u("1,145500000.5,145000000,2024-12-31,Москва, ,Кронштадт,морская,ВМФ,голос,RXX\r\nRYY,"
             "'кавычки' и \"кавычки\",");
    QTest::newRow("update, every box empty")
        << u("update log set ") + allNull + u("none=null       where k=(:p0)   ") << QVariantMap{{u("p0"), 1}}
        << u("1,,,,,,,,,,,,");
    // The record starts with a date and a mode, and both end up empty: the editor writes the whole
    // row, not just the boxes that changed.
    QTest::newRow("update, receive frequency only")
        << u("update log set freq_rx=(:p1),  "
             "freq_tx=null,data=null,qth_rx=null,mode=null,qth=null,sl=null,pr=null,"
             "type=null,call=null,comment=null,none=null       where k=(:p0)   ")
        << QVariantMap{{u("p0"), 1}, {u("p1"), u("500500")}} << u("1,500500,,,,,,,,,,,");
    QTest::newRow("update, type and description")
        << u("update log set "
             "freq_rx=null,freq_tx=null,data=null,qth_rx=null,mode=null,qth=null,sl=null,pr=null,"
             "type=(:p11),       call=null,comment=(:p10), none=null       where k=(:p0)   ")
        << QVariantMap{{u("p0"), 1}, {u("p10"), u("текст")}, {u("p11"), u("маяк")}}
        << u("1,,,,,,,,,маяк,,текст,");
    // No record has key 0, so the update runs without an error and the record that is there keeps
    // its values.
    QTest::newRow("update of a key that is not there")
        << u("update log set ") + allNull + u("none=null       where k=(:p0)   ") << QVariantMap{{u("p0"), 0}}
        << u("1,145000000,,2020-01-02,,FM,,,,,,,");
}

void TestQuery::editorStatements()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QString, row);
    // An update needs a row with key 1 to work on. An insert must find the table empty, or its row
    // would not get key 1 and the count below would be 2.
    if (sql.startsWith(u("update")))
        m_log->addObservation(
            {{u("freq_rx"), u("145000000")}, {u("data"), u("2020-01-02")}, {u("mode"), u("FM")}});
    data::Query q(&m_log->connection());
    q.setSql(sql);
    // The values come after setSql(), because a new text forgets the old ones and a name is
    // accepted only if the text has its marker.
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParameter(it.key(), it.value());
    q.execute();
    QCOMPARE(m_log->rows(u("select * from log where k=1")), row);
    QCOMPARE(m_log->rows(u("select count(*) from log")), u("1"));
}

void TestQuery::parameterMarkers_data()
{
    // These texts are scanned and not run, so they may name things that no table has.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("none") << u("select * from log") << QStringList();
    QTest::newRow("in order of appearance") << u("update log set freq_rx=(:p1),  type=(:p11),       "
                                                 "comment=(:p10), none=null       where k=(:p0)   ")
                                            << QStringList{u("p1"), u("p11"), u("p10"), u("p0")};
    // Names are compared without regard to case, so :P1 adds nothing and the spelling met first is
    // the one reported.
    QTest::newRow("once each, whatever the case")
        << u("select :p1, :P1, :p2") << QStringList{u("p1"), u("p2")};
    // Covers a string, both forms of quoted names and both forms of comment. The line comment ends
    // at the line break, so the block comment after it is seen as one and :p6 behind it counts.
    QTest::newRow("not inside quotes or comments")
        << u("select ':p1', \":p2\", [:p3] -- :p4\n /* :p5 */ , :p6") << QStringList{u("p6")};
    // Two quotes in a row are one quote within the string. A scanner that ended the string there
    // would take :p1 for a marker.
    QTest::newRow("a doubled quote inside a string") << u("select 'it''s :p1', :p2") << QStringList{u("p2")};
    QTest::newRow("a time of day is no marker") << u("select '12:30', :p3") << QStringList{u("p3")};
}

void TestQuery::parameterMarkers()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QCOMPARE(data::parameterMarkers(sql), names);
    // The query must report the same names as the free function, since setParameter() checks
    // against them.
    data::Query q(&m_log->connection());
    q.setSql(sql);
    QCOMPARE(q.parameterNames(), names);
}

void TestQuery::parameterErrors()
{
    data::Query q(&m_log->connection());
    q.setSql(u("update vars set str_val=(:p1) where var_name='freq_in'"));
    // The second name, freq_in, does occur in the text, but within a string, so being found there
    // is not enough.
    QCOMPARE(errorOf([&] { q.setParameter(u("p2"), u("x")); }),
             u("Параметр «p2» не найден в тексте запроса."));
    QCOMPARE(errorOf([&] { q.setParameter(u("freq_in"), u("x")); }),
             u("Параметр «freq_in» не найден в тексте запроса."));
    q.setParameter(u("P1"), u("x")); // names ignore case

    // A new text forgets the values set for the old one; a marker left unset is NULL.
    q.setSql(u("select :p1 as v"));
    // The old text also had a marker :p1 with the value x. The NULL read here shows that values do
    // not pass to a marker of the same name in a new text.
    q.open();
    QVERIFY(q.field(u("v")).isNull());
    QCOMPARE(q.field(u("v")).asString(), QString());

    // The text the editor builds in mode 0 is empty: the parameter is not there, and the engine has
    // nothing to run.
    q.setSql(QString());
    QCOMPARE(errorOf([&] { q.setParameter(u("p3"), u("01.01.2024")); }),
             u("Параметр «p3» не найден в тексте запроса."));
    QCOMPARE(errorOf([&] { q.execute(); }), u("Текст запроса пуст."));
}

void TestQuery::realsAsText_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::newRow("integral real") << u("145000000.0") << u("145000000");
    // The text must not depend on how the number was written or on its size: no exponent and no
    // trailing .0.
    QTest::newRow("exponent form") << u("1.45e8") << u("145000000");
    QTest::newRow("10 GHz") << u("1e10") << u("10000000000");
    // The divisor is written 1000.0 because both numbers are literals here; two integers would
    // divide to 500.
    QTest::newRow("half") << u("500500/1000.0") << u("500.5");
    QTest::newRow("wavelength") << u("round(300000000/145000000.0,2)") << u("2.07");
    QTest::newRow("small") << u("153000/1000000000.0") << u("0.000153");
    // The usual shortest form of this number is 1e-07, so the decimal places have to be written
    // out.
    QTest::newRow("tiny") << u("1e-7") << u("0.0000001");
    QTest::newRow("negative") << u("-2.5") << u("-2.5");
    // A zero with a sign compares equal to zero and is shown without the sign.
    QTest::newRow("negative zero") << u("-0.0") << u("0");
    // Above 2^53 a double no longer holds each integer, but the digits are still written in full
    // and without an exponent.
    QTest::newRow("beyond 2^53") << u("1e20") << u("100000000000000000000");
    QTest::newRow("integer") << u("145000000") << u("145000000");
    // A text that looks like a number is left as it is, so its last zero stays.
    QTest::newRow("text stays text") << u("'1.50'") << u("1.50");
    QTest::newRow("NULL") << u("null") << u("");
}

// Under the Russian locale too: the grid formats numbers, the data layer does not.
void TestQuery::realsAsText()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    QCOMPARE(m_log->rows(u("select ") + expression), text);
}

void TestQuery::valuesAsInteger()
{
    data::Query q(&m_log->connection());
    // One row without a table gives each kind of value: an integer, a whole real, a number as text
    // with blanks, NULL and a text that is no number.
    q.setSql(u("select 7 as i, 145000000.0 as r, ' 12 ' as t, null as n, 'abc' as bad"));
    q.open();
    QCOMPARE(q.field(u("i")).asInteger(), 7);
    QCOMPARE(q.field(u("r")).asInteger(), 145000000);
    QCOMPARE(q.field(u("t")).asInteger(), 12);
    // NULL counts as 0, so a caller that must tell the two apart has to ask isNull().
    QCOMPARE(q.field(u("n")).asInteger(), 0);
    QCOMPARE(q.field(u("I")).asInteger(), 7); // field names ignore case
    // A text that is no number is an error that names the field, not a silent 0.
    QVERIFY(errorOf([&] { q.field(u("bad")).asInteger(); }).contains(u("bad")));
    QCOMPARE(errorOf([&] { q.field(u("nope")); }), u("Поле «nope» не найдено."));
}

// A walk over the rows: after each step the record number, the count, bof/eof and how many
// data-change notifications the step raised.
void TestQuery::cursor_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("states");
    // Reaching the last row does not set eof: the third step shows 3/3 without it. The next after
    // that stays on the row, sets eof and notifies nobody. The same holds for bof at the other
    // end, while first() and last() set their flag at once.
    QTest::newRow("three rows")
        << 3 << u("open next next next prior prior prior first last moveTo2")
        << u("1/3 bof 1;2/3 1;3/3 1;3/3 eof 0;2/3 1;1/3 1;1/3 bof 0;1/3 bof 0;3/3 eof 1;2/3 1");
    // With one row both ends are the same record, so the steps change the flags alone and only the
    // open notifies.
    QTest::newRow("one row") << 1 << u("open next prior last first")
                             << u("1/1 bof 1;1/1 eof 0;1/1 bof 0;1/1 eof 0;1/1 bof 0");
    // No rows means record -1 of 0 with both flags set. The open still notifies, since the windows
    // have to clear what they showed.
    QTest::newRow("empty result")
        << 0 << u("open next prior first last moveTo1")
        << u("-1/0 bof eof 1;-1/0 bof eof 0;-1/0 bof eof 0;-1/0 bof eof 0;-1/0 bof eof 0;"
             "-1/0 bof eof 0");
}

void TestQuery::cursor()
{
    QFETCH(int, rows);
    QFETCH(QString, steps);
    QFETCH(QString, states);
    // Row n of the result holds the frequency 1000 + n - 1, so a value read later tells which row
    // the cursor is really on.
    for (int i = 0; i < rows; ++i)
        m_log->addObservation({{u("freq_rx"), QString::number(1000 + i)}});
    data::Query q(&m_log->connection());
    q.setSql(u("select k, freq_rx from log order by freq_rx"));
    QSignalSpy spy(&q, &data::Query::dataChanged);
    QStringList seen;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        // Cleared before each step, so the number at the end of a state counts that step alone.
        spy.clear();
        if (step == u("open"))
            q.open();
        else if (step == u("next"))
            q.next();
        else if (step == u("prior"))
            q.prior();
        else if (step == u("first"))
            q.first();
        else if (step == u("last"))
            q.last();
        else if (step.startsWith(u("moveTo")))
            q.moveTo(step.mid(6).toInt());
        QString state = QStringLiteral("%1/%2").arg(q.recordNumber()).arg(q.recordCount());
        if (q.bof())
            state += u(" bof");
        if (q.eof())
            state += u(" eof");
        seen << state + u(" ") + QString::number(spy.count());
        // The fields must follow the cursor. With no current row the field can still be named but
        // reads as NULL.
        if (q.recordNumber() > 0)
            QCOMPARE(q.field(u("freq_rx")).asInteger(), 1000 + q.recordNumber() - 1);
        else
            QVERIFY(q.field(u("k")).isNull());
    }
    QCOMPARE(seen.join(QLatin1Char(';')), states);
}

void TestQuery::requery()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select k, freq_rx from log where freq_rx>(:p1) order by freq_rx"));
    q.setParameter(u("p1"), u("1000000"));
    q.open();
    QCOMPARE(TempLog::rowsText(q), u("1,145000000;3,10000000000"));
    // Moves off the first row, so that record 1 after the re-query is a real return and not the
    // old place.
    q.last();
    m_log->addObservation({{u("freq_rx"), u("433000000")}});
    m_log->addObservation({{u("freq_rx"), u("100")}}); // outside the parameter's range

    QSignalSpy spy(&q, &data::Query::dataChanged);
    q.requery();
    // Closing, reading anew and going to the first row together count as one change.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(q.recordNumber(), 1);
    QVERIFY(q.bof());
    QVERIFY(!q.eof());
    QCOMPARE(q.sql(), u("select k, freq_rx from log where freq_rx>(:p1) order by freq_rx"));
    // The new record with key 4 stands between the other two by its frequency, and 100 Hz is left
    // out: the parameter's value was kept.
    QCOMPARE(TempLog::rowsText(q), u("1,145000000;4,433000000;3,10000000000"));

    // Re-query of an emptied table: no current row.
    m_log->execute(u("delete from log"));
    spy.clear();
    q.requery();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(q.recordNumber(), -1);
    QCOMPARE(q.recordCount(), 0);

    // A re-query repeats an open; a query that was given a text but never opened refuses.
    data::Query never(&m_log->connection());
    never.setSql(u("select * from log"));
    QVERIFY(!errorOf([&] { never.requery(); }).isEmpty());
}

void TestQuery::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("recordNumber");
    QTest::addColumn<int>("notifications");
    QTest::newRow("key of the last row") << u("k") << qint64(3) << 1 << true << 3 << 1;
    // The cursor starts on row 3 and the key is on row 2, so the search covers the whole result
    // and not just the rows after the cursor.
    QTest::newRow("a key found back from the last row") << u("k") << qint64(1) << 3 << true << 2 << 1;
    // Row 1 already holds key 2: it is found, but the cursor does not move and nothing is
    // notified.
    QTest::newRow("the current row") << u("k") << qint64(2) << 1 << true << 1 << 0;
    QTest::newRow("no match leaves the first row") << u("k") << qint64(99) << 1 << false << 1 << 0;
    QTest::newRow("no match leaves another row") << u("k") << qint64(0) << 2 << false << 2 << 0;
    // The column holds reals, and the integer looked for still matches 145000000.0.
    QTest::newRow("a real column holding integers") << u("fr") << qint64(145000000) << 1 << true << 2 << 1;
    // The stored value is 500.5. A comparison that cut off the fraction would match it; the start
    // on row 2 shows that the cursor stays put.
    QTest::newRow("fractions never match") << u("fr") << qint64(500) << 2 << false << 2 << 0;
}

void TestQuery::locate()
{
    QFETCH(QString, field);
    QFETCH(qint64, value);
    QFETCH(int, startAt);
    QFETCH(bool, found);
    QFETCH(int, recordNumber);
    QFETCH(int, notifications);
    fill();
    m_log->execute(u("update log set freq_rx=500.5 where k=2"));
    data::Query q(&m_log->connection());
    q.setSql(u("select k,(freq_rx) as fr, qth, pr from log  order by freq_rx ")); // k: 2, 1, 3
    q.open();
    // The cursor is placed before the spy is attached, so this move is not counted.
    q.moveTo(startAt);
    QSignalSpy spy(&q, &data::Query::dataChanged);
    QCOMPARE(q.locate(field, value), found);
    QCOMPARE(q.recordNumber(), recordNumber);
    QCOMPARE(spy.count(), notifications);
}

void TestQuery::closeIsNoDataChange()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select * from log"));
    q.open();
    q.next();
    QSignalSpy spy(&q, &data::Query::dataChanged);
    q.close();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!q.isActive());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(q.recordNumber(), -1);
    // The closed query has no fields to read, so an access is an error and not an empty value.
    QVERIFY(!errorOf([&] { q.field(u("k")).asString(); }).isEmpty());

    // Closing the connection closes its queries, again without a data change.
    q.open();
    // Clears the notification of the open just above, so that what follows counts the closing of
    // the connection alone.
    spy.clear();
    m_log->connection().close();
    QVERIFY(!q.isActive());
    QCOMPARE(spy.count(), 0);
    m_log->connection().open();
    // The query kept its text and its tie to the connection, so it opens again without setSql().
    q.open();
    QCOMPARE(q.recordCount(), 3);
}

// A statement that fails while it runs, on open or on re-query, leaves the query closed: the grid
// shows no rows until a later open succeeds.
void TestQuery::failuresLeaveItClosed()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select * from usl order by npp"));
    q.open();
    QSignalSpy spy(&q, &data::Query::dataChanged);
    // The engine accepts this text and objects to the two-character escape only when it compares
    // the first row, so the open fails in the middle of its work.
    q.setSql(u("select k from log where qth like 'М%' escape 'xy'"));
    QVERIFY(errorOf([&] { q.open(); }).contains(u("ESCAPE")));
    QVERIFY(!q.isActive());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(q.recordNumber(), -1);
    // Neither the new text nor the failed open notifies, although rows were shown before.
    QCOMPARE(spy.count(), 0);

    q.setSql(u("select * from usl order by npp"));
    q.open();
    // A second connection to the same log. The drop would find the database busy if q still had a
    // read in progress, so an open result must not hold a lock on the file.
    data::Connection other;
    other.open();
    data::exec(other.handle(), u("drop table usl"));
    spy.clear();
    QVERIFY(errorOf([&] { q.requery(); }).contains(u("usl")));
    QVERIFY(!q.isActive());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(spy.count(), 0);
    // The failure belongs to the statement and not to the query: with another text it opens as
    // usual.
    q.setSql(u("select * from log"));
    q.open();
    QCOMPARE(q.recordCount(), 3);

    // A query that outlives its connection refuses, rather than touching a closed file.
    auto gone = std::make_unique<data::Connection>();
    gone->open();
    data::Query orphan(gone.get());
    orphan.setSql(u("select * from log order by k"));
    orphan.open();
    // Leaves an edit pending when the connection goes, which is the hard case: there is a value to
    // write and no file to write it to.
    orphan.field(u("qth")).setAsString(u("x"));
    gone.reset();
    QVERIFY(!orphan.isActive());
    QVERIFY(!orphan.isModified());
    // Must pass without an error, as the edit was dropped with the connection; the last check
    // finds the old value in the log.
    orphan.post(); // nothing left to write
    QVERIFY(!errorOf([&] { orphan.remove(); }).isEmpty());
    QVERIFY(!errorOf([&] { orphan.requery(); }).isEmpty());
    QVERIFY(!errorOf([&] { orphan.open(); }).isEmpty());
    QCOMPARE(m_log->rows(u("select qth from log where k=1")), u("Москва"));
}

void TestQuery::fieldDisplaySettings()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select k,(freq_rx/1000000) as fr, qth, pr from log  order by freq_rx "));
    q.open();
    q.field(u("fr")).setDisplayLabel(u("Частота (МГц)"));
    q.field(u("fr")).setDisplayWidth(12);
    q.field(u("k")).setVisible(false);
    // The settings were made by name and are read by number: both ways lead to the same field of
    // the query, not to copies.
    QCOMPARE(q.field(0).isVisible(), false);
    QCOMPARE(q.field(1).displayLabel(), u("Частота (МГц)"));
    QCOMPARE(q.field(1).displayWidth(), 12);
    QCOMPARE(q.field(u("qth")).displayLabel(), u("qth")); // untouched fields show their name
    QVERIFY(q.field(u("qth")).isVisible());
}

// Only one statement per text, whether opened or executed; the database stays as it was.
void TestQuery::oneStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("asOpen");
    QTest::addColumn<bool>("refused");
    // A filter's condition is put into the list's text as it stands, so a semicolon in it starts a
    // second statement.
    QTest::newRow("a filter condition with a second statement")
        << u("select k,(freq_rx) as fr, qth, pr from log where 1; delete from log order by freq_rx ") << true
        << true;
    QTest::newRow("a select followed by a delete") << u("select * from log; delete from log") << true << true;
    QTest::newRow("two selects") << u("select * from log; select * from usl") << true << true;
    // The first statement is valid alone, yet it must not run either. The refusal has to come
    // before anything is executed, or record 1 would be gone.
    QTest::newRow("executed: delete then drop")
        << u("delete from log where k=1; drop table log") << false << true;
    QTest::newRow("executed: a trailing select")
        << u("insert into usl(npp) values(9); select 1") << false << true;
    // The rest would not even parse, but the message is the one about a second statement: what
    // counts is that there is more text.
    QTest::newRow("executed: garbage after the statement")
        << u("delete from log where k=1; xyzzy") << false << true;
    QTest::newRow("a trailing semicolon") << u("select * from log;") << true << false;
    // Blanks, comments and empty statements after the first are not text to run and are accepted.
    QTest::newRow("semicolons, blanks and comments")
        << u("select * from log ; ; -- end\n /* c */ ;\n") << true << false;
    QTest::newRow("a semicolon inside a string")
        << u("select * from log where qth<>'a; delete from log'") << true << false;
}

void TestQuery::oneStatement()
{
    QFETCH(QString, sql);
    QFETCH(bool, asOpen);
    QFETCH(bool, refused);
    fill();
    // A picture of both tables before the attempt; the same picture is taken afterwards and must
    // be equal.
    const QString before = m_log->rows(u("select * from log")) + u("|") + m_log->rows(u("select * from usl"));
    data::Query q(&m_log->connection());
    q.setSql(sql);
    const QString error = errorOf([&] { asOpen ? q.open() : q.execute(); });
    if (refused) {
        QCOMPARE(error,
                 u("В тексте запроса больше одной инструкции SQL: после первой стоит ещё текст. Допускается "
                   "только одна инструкция."));
        QVERIFY(!q.isActive());
    } else {
        QCOMPARE(error, u("<no error>"));
        // The accepted cases all read the log and match its three records.
        QCOMPARE(q.recordCount(), 3);
    }
    QCOMPARE(m_log->rows(u("select * from log")) + u("|") + m_log->rows(u("select * from usl")), before);
}

// What open() refuses: anything but reading, even when it returns rows.
void TestQuery::openIsReadOnly_data()
{
    QTest::addColumn<QString>("sql");
    // Returns rows like a select but also writes, so having columns cannot be the test for
    // reading.
    QTest::newRow("insert returning") << u("insert into usl(npp) values(9) returning k");
    QTest::newRow("delete returning") << u("delete from log returning k");
    QTest::newRow("update") << u("update log set qth='x'");
    QTest::newRow("pragma with a result") << u("pragma journal_mode=wal");
    QTest::newRow("pragma setting") << u("pragma user_version=7");
    QTest::newRow("pragma reading") << u("pragma table_info(log)");
    QTest::newRow("attach") << u("attach 'other.mdb' as other");
    // The recursion has no end, so running it would hang the program. It must be refused before
    // the first row is asked for.
    QTest::newRow("recursive CTE") << u(
        "with recursive r(n) as (select 1 union all select n+1 from r) select n from r");
    // The same endless recursion hidden in a filter's condition, where the text as a whole looks
    // like the usual list query.
    QTest::newRow("recursive CTE inside a condition") << u(
        "select k,(freq_rx) as fr, qth, pr from log where k in (with recursive r(n) as (select 1 union all "
        "select n+1 from r) select n from r) order by freq_rx ");
    // Changes no data, but would leave a transaction open on the connection, which the autocommit
    // check in the test looks for.
    QTest::newRow("begin") << u("begin immediate");
    QTest::newRow("create") << u("create table t as select * from log");
}

void TestQuery::openIsReadOnly()
{
    QFETCH(QString, sql);
    fill();
    const QString before = m_log->rows(u("select * from log")) + u("|") + m_log->rows(u("select * from usl"));
    data::Query q(&m_log->connection());
    q.setSql(sql);
    QSignalSpy spy(&q, &data::Query::dataChanged);
    const QString error = errorOf([&] { q.open(); });
    // Only the beginning is compared, as the rest may differ from case to case; on failure the
    // whole message is printed.
    QVERIFY2(error.startsWith(u("Этот запрос не разрешён")), qPrintable(error));
    QVERIFY(!q.isActive());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_log->rows(u("select * from log")) + u("|") + m_log->rows(u("select * from usl")), before);
    sqlite3* db = m_log->connection().handle();
    auto pragma = [&](const char* name) {
        data::Statement s(db, u("pragma ") + u(name));
        s.step();
        return s.columnText(0);
    };
    QCOMPARE(pragma("journal_mode"), u("delete"));
    QCOMPARE(pragma("user_version"), QString::number(data::kSchemaVersion));
    // SQLite reports 1 as long as no transaction is open.
    QCOMPARE(sqlite3_get_autocommit(db), 1);
    QVERIFY(!QFile::exists(u("other.mdb")));
    QCOMPARE(m_log->rows(u("select count(*) from sqlite_schema where name='t'")), u("0"));
}

// Editing through "select * from usl order by npp": the steps, then the stored rows (npp:name), the
// current row and whether an edit is still pending.
void TestQuery::editing_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current"); // record number/count:npp:name as the result set shows it
    QTest::addColumn<bool>("pending");

    QTest::newRow("post writes the one row")
        << u("next name=Б post") << u("1:A;2:Б;3:C") << u("2/3:2:Б") << false;
    // The result set already shows the new value while the file still has the old one; only a post
    // brings them together.
    QTest::newRow("an edit stays pending") << u("next name=Б") << u("1:A;2:B;3:C") << u("2/3:2:Б") << true;
    QTest::newRow("cancel shows the stored values")
        << u("name=X usl=Y cancel") << u("1:A;2:B;3:C") << u("1/3:1:A") << false;
    QTest::newRow("a move posts") << u("name=X next") << u("1:X;2:B;3:C") << u("2/3:2:B") << false;
    QTest::newRow("a move back posts") << u("last name=X prior") << u("1:A;2:B;3:X") << u("2/3:2:B") << false;
    QTest::newRow("locate posts") << u("name=X locate3") << u("1:X;2:B;3:C") << u("3/3:3:C") << false;
    // The edit is written before the rows are read again, so it is not lost, and the cursor
    // returns to the first row.
    QTest::newRow("re-query posts") << u("last name=X requery") << u("1:A;2:B;3:X") << u("1/3:1:A") << false;
    // Unlike a move, a new text throws the edit away and closes the query, so there is no current
    // row to describe.
    QTest::newRow("setSql drops the edit") << u("name=X setSql") << u("1:A;2:B;3:C") << u("") << false;
    QTest::newRow("emptying a value stores NULL")
        << u("name= post") << u("1:;2:B;3:C") << u("1/3:1:") << false;
    // The file sorts the row last, but the open result keeps it on row 1 with its new number until
    // the next re-query.
    QTest::newRow("a number typed as text") << u("npp=7 post") << u("2:B;3:C;7:A") << u("1/3:7:A") << false;
    // Row 2 is removed and C moves up into its place, so the record number stays 2 while the count
    // falls to 2.
    QTest::newRow("remove goes to the following row")
        << u("next remove") << u("1:A;3:C") << u("2/2:3:C") << false;
    QTest::newRow("remove of the last row goes to the new last")
        << u("last remove") << u("1:A;2:B") << u("2/2:2:B") << false;
    // The deleted row must not be posted first: X is written nowhere, and the cursor is on B.
    QTest::newRow("remove drops the pending edit")
        << u("name=X remove") << u("2:B;3:C") << u("1/2:2:B") << false;
    QTest::newRow("remove every row") << u("remove remove remove") << u("") << u("-1/0::") << false;
}

void TestQuery::editing()
{
    QFETCH(QString, steps);
    QFETCH(QString, stored);
    QFETCH(QString, current);
    QFETCH(bool, pending);
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select * from usl order by npp"));
    q.open();
    QVERIFY(q.isEditable());
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        // A step with an equals sign sets a field; "name=" has nothing after the sign and sets an
        // empty text. The test is made first, so a plain step must not contain the sign.
        const qsizetype eq = step.indexOf(QLatin1Char('='));
        if (eq > 0)
            q.field(step.left(eq)).setAsString(step.mid(eq + 1));
        else if (step == u("post"))
            q.post();
        else if (step == u("cancel"))
            q.cancel();
        else if (step == u("next"))
            q.next();
        else if (step == u("prior"))
            q.prior();
        else if (step == u("last"))
            q.last();
        else if (step.startsWith(u("locate")))
            q.locate(u("npp"), step.mid(6).toInt());
        else if (step == u("requery"))
            q.requery();
        else if (step == u("setSql"))
            q.setSql(u("select * from usl order by npp"));
        else if (step == u("remove"))
            q.remove();
        else
            QFAIL(qPrintable(step));
    }
    QCOMPARE(q.isModified(), pending);
    // isModified() and the state must tell the same story, so both are held against the one flag.
    QCOMPARE(q.state() == data::Query::State::Edit, pending);
    if (q.isActive())
        QCOMPARE(QStringLiteral("%1/%2:%3:%4")
                     .arg(q.recordNumber())
                     .arg(q.recordCount())
                     .arg(q.field(u("npp")).asString(), q.field(u("name")).asString()),
                 current);
    else
        QVERIFY(current.isEmpty());
    // What another reader of the file sees.
    data::Connection other;
    other.open();
    data::Query check(&other);
    // In SQL a text joined with NULL is NULL, so without ifnull() a row with no name would lose
    // its number too.
    check.setSql(u("select npp||':'||ifnull(name,'') from usl order by npp"));
    check.open();
    QCOMPARE(TempLog::rowsText(check), stored);
}

// One notification per change of a value, post and cancel; starting an edit changes nothing yet.
void TestQuery::editNotifications()
{
    fill();
    data::Query q(&m_log->connection());
    q.setSql(u("select * from usl order by npp"));
    q.open();
    QSignalSpy spy(&q, &data::Query::dataChanged);
    q.edit();
    QCOMPARE(spy.count(), 0);
    q.field(u("name")).setAsString(u("X"));
    QCOMPARE(spy.count(), 1);
    q.field(u("usl")).setAsString(u("mode='FM'"));
    QCOMPARE(spy.count(), 2);
    q.post();
    QCOMPARE(spy.count(), 3);
    q.field(u("name")).setAsString(u("Y"));
    q.cancel();
    // Setting Y is the fourth change and the cancel the fifth; the value is then X again, the one
    // posted before.
    QCOMPARE(spy.count(), 5);
    QCOMPARE(q.field(u("name")).asString(), u("X"));
    q.cancel(); // nothing pending: no change
    q.post();
    QCOMPARE(spy.count(), 5);

    // A removal is one change, and leaves the cursor on a row, at neither end.
    q.last();
    QVERIFY(q.eof());
    spy.clear();
    // The last row goes and row 2 becomes the last. The cursor stands on it, but nobody tried to
    // go past it, so eof is cleared.
    q.remove();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(q.recordNumber(), 2);
    QVERIFY(!q.eof());
    QVERIFY(!q.bof());
    q.first();
    q.remove();
    QVERIFY(!q.bof());
    // The last remaining row goes, and an empty result is at both ends at once.
    q.remove();
    QVERIFY(q.bof() && q.eof());
}

void TestQuery::editErrors()
{
    fill();
    data::Query q(&m_log->connection());

    // A value the engine refuses: nothing written, the edit stays pending and can be cancelled.
    q.setSql(u("select * from usl order by npp"));
    q.open();
    // The number 2 belongs to B already, and the table does not allow it twice.
    q.field(u("npp")).setAsString(u("2"));
    QVERIFY(errorOf([&] { q.post(); }).contains(u("npp")));
    QVERIFY(q.isModified());
    // A move posts first, so it fails in the same way and the cursor stays: the user cannot leave
    // the row until the edit is mended or cancelled.
    QVERIFY(errorOf([&] { q.next(); }).contains(u("npp")));
    QCOMPARE(q.recordNumber(), 1);
    q.cancel();
    QCOMPARE(q.field(u("npp")).asString(), u("1"));
    QCOMPARE(m_log->rows(u("select npp from usl order by npp")), u("1;2;3"));
    // The key is how the row is found again for an update or a delete, so it must not change under
    // an edit.
    QCOMPARE(errorOf([&] { q.field(u("k")).setValue(9); }), u("Поле «k» нельзя изменить."));
    q.cancel();

    // A result without a table key cannot be edited.
    q.setSql(u("select max(k)as mk from log"));
    q.open();
    QVERIFY(!q.isEditable());
    QVERIFY(!errorOf([&] { q.field(u("mk")).setValue(1); }).isEmpty());
    QVERIFY(!errorOf([&] { q.remove(); }).isEmpty());

    // Remove on an empty list is refused.
    q.setSql(u("select * from usl where npp>100 order by npp"));
    q.open();
    QCOMPARE(errorOf([&] { q.remove(); }), u("Операция невозможна: набор данных пуст."));
    QCOMPARE(errorOf([&] { q.edit(); }), u("Операция невозможна: набор данных пуст."));
    QCOMPARE(m_log->rows(u("select count(*) from usl")), u("3"));
}

// Results far larger than one chunk of the packed result set: rows cross chunk ends (a row that does not
// fit moves whole to the next chunk), and a value bigger than a chunk gets one of its own. Every value
// must read back as the engine gave it.
void TestQuery::bigResults_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("after"); // run after the rows are in
    QTest::newRow("many small rows") << 60000 << QString();
    // The hex of 2500000 zero bytes is 5000000 zeros; each pair becomes one letter, which gives
    // 2500000 letters or about 5 MB in UTF-8.
    QTest::newRow("a text larger than a chunk")
        << 3000 << u("update log set comment = replace(hex(zeroblob(2500000)), '00', 'ж') where k = 1500");
    // 30000 letters or about 60 KB in every seventh row, 428 rows of 3000, so long and short rows
    // alternate and chunks end at different fills.
    QTest::newRow("a row too long for the rest of a chunk")
        << 3000 << u("update log set comment = replace(hex(zeroblob(30000)), '00', 'ж') where k % 7 = 0");
}

void TestQuery::bigResults()
{
    QFETCH(int, rows);
    QFETCH(QString, after);
    // Makes the rows inside the engine, far faster than one insert per row. A case without else
    // gives NULL, so the owner is missing in every third row and the comment is there in every
    // fifth: the packed rows differ in length and in which values are absent.
    m_log->execute(
        u("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
          "insert into log(freq_rx, qth, pr, comment) select i * 1000.5, 'Город ' || i, "
          "case when i % 3 then 'Владелец ' || (i % 17) end, case when i % 5 = 0 then i end from n")
            .arg(rows));
    if (!after.isEmpty())
        m_log->execute(after);

    const QString select = u("select k, freq_rx/1000, qth, pr, comment from log order by k");
    data::Query q(&m_log->connection());
    // Every value of the result set against the engine's own.
    const auto compare = [&] {
        QCOMPARE(q.recordCount(), rows);
        // A second, plain reading of the same select. Its order by k makes both deliver the rows
        // in the same sequence, so they are compared in one pass and no copy of the table is
        // needed.
        data::Statement s(m_log->connection().handle(), select);
        for (int row = 0; row < rows; ++row) {
            QVERIFY(s.step());
            for (int column = 0; column < q.fieldCount(); ++column) {
                // Stays an invalid QVariant if the engine reports NULL, which is what the query
                // must return as well.
                QVariant expected;
                switch (sqlite3_column_type(s.handle(), column)) {
                case SQLITE_INTEGER:
                    expected = s.columnInt64(column);
                    break;
                case SQLITE_FLOAT:
                    expected = s.columnDouble(column);
                    break;
                case SQLITE_TEXT:
                    expected = s.columnText(column);
                    break;
                default:
                    break;
                }
                const QVariant got = q.value(row, column);
                // Equality alone is too weak, since QVariant treats the integer 1 and the real 1.0
                // as equal. The type and the null state are therefore compared too.
                if (got != expected || got.isNull() != expected.isNull() || got.typeId() != expected.typeId())
                    QFAIL(qPrintable(u("row %1, column %2: %3 instead of %4")
                                         .arg(row)
                                         .arg(column)
                                         .arg(got.toString().left(40), expected.toString().left(40))));
            }
        }
        // The engine must have no row beyond those the query counted.
        QVERIFY(!s.step());
        // The keys run from 1 without gaps, so the last key equals the number of rows, and finding
        // it searches through to the end of the packed rows.
        QVERIFY(q.locate(u("k"), rows));
        QCOMPARE(q.recordNumber(), rows);
    };
    q.setSql(select);
    q.open();
    compare();
    // After a failure a second round would only add more messages.
    if (QTest::currentTestFailed())
        return;
    // A re-query packs into the chunks it had: longer rows than before, so they end elsewhere.
    m_log->execute(u("update log set qth = qth || ' (Ленинградская обл.)' where k % 2 = 0"));
    q.requery();
    compare();
}

// No windows here, so the macro creates just a QCoreApplication, and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
