// LIKE as filter conditions have always been written: letter case ignored for Cyrillic as for Latin,
// the old wildcards * ? # [a-z] [!a-z] besides % and _, the ESCAPE form, NULLs. And `=` on text with
// the stock NOCASE collation.

#include "datatest.h"
#include "like.h"

using namespace datatest;

// Checks LIKE on three levels: the matcher called directly, filter conditions run through the list
// query, and whole statements run by the engine. Qt Test pairs each table method ending in _data
// with the method of the same name and calls the latter once for every row, so the cases are
// independent of each other. The two database tests build a new log for each row, which keeps the
// record keys predictable. The two folding tests need no table: they walk ranges of code points
// and check the folding that the matcher relies on.
class TestLike : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before any other test method.
    void initTestCase() { useRussianLocale(); }

    // The pairing goes by name alone: rename a method without its _data partner and QFETCH finds
    // no columns.
    void matcher_data();
    void matcher();
    void filterConditions_data();
    void filterConditions();
    void sqlForms_data();
    void sqlForms();
    void caseFoldingAsQt();
    void foldingToAscii();
};

// The matcher folds the Russian letters itself, for speed: the same as Qt's case folding for every
// code point of the Cyrillic block and around it.
void TestLike::caseFoldingAsQt()
{
    // The end is exclusive, so the last code point compared is U+052F. The casts give QCOMPARE one
    // type on both sides.
    for (char32_t c = 0; c < 0x530; ++c)
        QCOMPARE(uint(data::foldCase(c)), uint(QChar::toCaseFolded(c)));
}

// An ASCII pattern is matched on bytes past every character but these: they must be all there are.
void TestLike::foldingToAscii()
{
    QList<uint> found;
    // ASCII itself is left out, since it folds to ASCII trivially; the end is inclusive, U+10FFFF
    // being the last code point there is.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters and are skipped. The Kelvin sign U+212A, for one, is
        // collected: it folds to k, 0x6B, which is below 0x80.
        if ((c < 0xD800 || c > 0xDFFF) && data::foldCase(c) < 0x80)
            found << uint(c);
    }
    QList<uint> listed;
    for (const char32_t c : data::kFoldingToAscii)
        listed << uint(c);
    // The lists are compared element by element and `found` is ascending, so kFoldingToAscii must
    // be in ascending order too, with neither gaps nor duplicates.
    QCOMPARE(found, listed);
}

// Each row streams its values in the order of the columns, and their types must be those of the
// columns.
void TestLike::matcher_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escape"); // empty: none
    QTest::addColumn<bool>("matches");

    QTest::newRow("Cyrillic prefix, other case") << u("мчс%") << u("МЧС России") << QString() << true;
    QTest::newRow("Cyrillic, mixed case") << u("МчС") << u("мЧс") << QString() << true;
    QTest::newRow("ё and Ё") << u("ёлка") << u("ЁЛКА") << QString() << true;
    QTest::newRow("Latin case") << u("fm") << u("FM") << QString() << true;
    // The pattern has to cover the whole text: nothing in it takes the " России" left over.
    QTest::newRow("no partial match") << u("мчс") << u("МЧС России") << QString() << false;
    QTest::newRow("star, old form") << u("*FM*") << u("NFM") << QString() << true;
    QTest::newRow("star matches nothing too") << u("FM*") << u("FM") << QString() << true;
    QTest::newRow("percent") << u("%вещание") << u("FM вещание") << QString() << true;
    QTest::newRow("question mark is one character") << u("?FM") << u("WFM") << QString() << true;
    QTest::newRow("question mark is not none") << u("?FM") << u("FM") << QString() << false;
    QTest::newRow("underscore is one character") << u("_FM") << u("NFM") << QString() << true;
    QTest::newRow("one Cyrillic letter is one character") << u("?ЧС") << u("МЧС") << QString() << true;
    // The first star takes R, the hash takes 1, and the last star takes the rest, so a star must
    // run across line breaks.
    QTest::newRow("hash is a digit") << u("*#*") << u("R1\r\nR2") << QString() << true;
    QTest::newRow("hash is not a letter") << u("*#*") << u("Маяк") << QString() << false;
    QTest::newRow("hash is not a Cyrillic letter") << u("#") << u("я") << QString() << false;
    QTest::newRow("a range") << u("[a-c]*") << u("Bravo") << QString() << true;
    QTest::newRow("outside the range") << u("[a-c]*") << u("delta") << QString() << false;
    QTest::newRow("a set of letters") << u("[МК]*") << u("кронштадт") << QString() << true;
    // К is folded before the range is tested: к lies between а and м.
    QTest::newRow("a Cyrillic range") << u("[а-м]*") << u("Калининград") << QString() << true;
    // Folding comes before negation: к counts as the К in the set, and so is refused.
    QTest::newRow("negated set excludes lower case")
        << u("[!К]*") << u("катер «Ладога»") << QString() << false;
    QTest::newRow("negated set excludes upper case") << u("[!К]*") << u("Кронштадт") << QString() << false;
    QTest::newRow("negated set passes others") << u("[!К]*") << u("Москва") << QString() << true;
    QTest::newRow("negated range") << u("[!0-9]") << u("x") << QString() << true;
    // A bracket directly after the opening one is a member of the set; the second one closes it.
    QTest::newRow("a bracket inside a set") << u("[]]") << u("]") << QString() << true;
    QTest::newRow("an unclosed bracket is a character") << u("[abc") << u("[abc") << QString() << true;
    QTest::newRow("a star inside a set is a character") << u("[*]") << u("*") << QString() << true;
    // The first % takes "скидка ", 50 stands for itself, !% is the percent sign, and the last %
    // takes " всем".
    QTest::newRow("escape makes % literal") << u("%50!%%") << u("скидка 50% всем") << u("!") << true;
    QTest::newRow("escaped % is not a wildcard") << u("50!%") << u("500") << u("!") << false;
    QTest::newRow("escape makes * literal") << u("a\\*") << u("a*") << u("\\") << true;
    QTest::newRow("escaped * is not a wildcard") << u("a\\*") << u("ab") << u("\\") << false;
    QTest::newRow("escape makes [ literal") << u("![a]") << u("[a]") << u("!") << true;
    // The escape character may itself take two bytes in UTF-8, so it has to be compared as a code
    // point.
    QTest::newRow("escape of a Cyrillic character") << u("ж%") << u("%") << u("ж") << true;
    QTest::newRow("empty pattern, empty text") << QString() << QString() << QString() << true;
    QTest::newRow("empty pattern, some text") << QString() << u("a") << QString() << false;
    QTest::newRow("only stars") << u("%*%") << QString() << QString() << true;
    // The second star cannot settle for "y": after the next "ab" the text "zab" would be left
    // over. It has to grow to "yabz" so that the last "ab" meets the end.
    QTest::newRow("star backtracking") << u("*ab*ab") << u("xabyabzab") << QString() << true;
    QTest::newRow("star backtracking fails") << u("*ab*abc") << u("xabyabzab") << QString() << false;
    // There is no b in the text, so every way of sharing out the letters fails. A matcher that
    // went back to every earlier star would never finish; going back to the latest one is enough.
    QTest::newRow("many stars over a long text")
        << QString(u("*a").repeated(200) + u("b")) << QString(10000, QLatin1Char('a')) << QString() << false;
    // An ASCII pattern over texts of other letters, where bytes and characters part.
    QTest::newRow("ASCII in a Cyrillic text") << u("%fm%") << u("Радио FM вещание") << QString() << true;
    QTest::newRow("ASCII not in a Cyrillic text") << u("%qzxqj%") << u("Москва") << QString() << false;
    // The two letters look alike but are U+0061 and U+0430, and folding keeps them apart.
    QTest::newRow("Latin a is not Cyrillic а") << u("a%") << u("аbc") << QString() << false;
    QTest::newRow("ASCII, mixed case both sides") << u("%QzX%") << u("Тула xxqZxyy") << QString() << true;
    QTest::newRow("ASCII, the match at the end") << u("%jq") << u("ЖжжJQ") << QString() << true;
    QTest::newRow("ASCII, the end not matched") << u("%jq") << u("JQж") << QString() << false;
    QTest::newRow("underscore takes a Cyrillic letter whole") << u("_bc") << u("жbc") << QString() << true;
    // ж is two bytes in UTF-8; a matcher counting bytes would give one to each underscore and
    // wrongly match.
    QTest::newRow("underscore is not a byte") << u("__bc") << u("жbc") << QString() << false;
    // After the a come two characters but three bytes, so three question marks tell the two counts
    // apart.
    QTest::newRow("question mark is not a byte") << u("a???") << u("aяz") << QString() << false;
    QTest::newRow("negated set takes a Cyrillic letter whole")
        << u("[!a]bc") << u("жbc") << QString() << true;
    QTest::newRow("negated set is not a byte") << u("[!a][!a]bc") << u("жbc") << QString() << false;
    QTest::newRow("an ASCII range holds no Cyrillic letter") << u("[a-z]%") << u("яz") << QString() << false;
    QTest::newRow("hash is no other script's digit") << u("%#%") << u("٣ ३") << QString() << false;
    QTest::newRow("the Kelvin sign is k") << u("%k%") << u("5 \u212A") << QString() << true;
    QTest::newRow("the Kelvin sign in the pattern") << u("\u212A%") << u("kelvin") << QString() << true;
    // % takes "Мо", s matches the long s, and the underscore takes т.
    QTest::newRow("the long s is s") << u("%s_") << u("Моſт") << QString() << true;
    QTest::newRow("the long s beside Cyrillic") << u("%ss%") << u("жſSж") << QString() << true;
    QTest::newRow("escaped percent, Cyrillic around")
        << u("%\\%%") << u("скидка 50% всем") << u("\\") << true;
    QTest::newRow("escaped percent is not any text") << u("%\\%%") << u("скидка 50") << u("\\") << false;
    QTest::newRow("escaped underscore") << u("%\\_%") << u("имя_файла") << u("\\") << true;
    QTest::newRow("escaped underscore is no wildcard") << u("%\\_%") << u("имяфайла") << u("\\") << false;
    QTest::newRow("escaped bracket and star") << u("%\\[\\*]%") << u("Ж[*]") << u("\\") << true;
    QTest::newRow("escaped question mark") << u("%\\?%") << u("где?") << u("\\") << true;
    QTest::newRow("escaped question mark is no wildcard") << u("%\\?%") << u("где") << u("\\") << false;
    QTest::newRow("escaped backslash") << u("%\\\\%") << u("C:\\Радио") << u("\\") << true;
    QTest::newRow("a long ASCII text, a letter beyond at its end")
        << u("%xyz%") << QString(u("a").repeated(1000) + u("xyZя")) << QString() << true;
    // A matcher that called itself for each star would nest 20,000 deep here.
    QTest::newRow("a long run of stars")
        << QString(20000, QLatin1Char('*')) + u("b") << u("ab") << QString() << true;
}

// Runs one row of the table on the matcher alone, without a database or the engine's own checks of
// the pattern.
void TestLike::matcher()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, escape);
    QFETCH(bool, matches);
    std::optional<char32_t> esc;
    // The escape goes in as one code point, so a character outside the 16-bit range would also
    // arrive whole.
    if (!escape.isEmpty())
        esc = escape.toUcs4().front();
    // The views given to likeMatch() point into these arrays, so the arrays must live through the
    // call. Sizes are in bytes, not characters.
    const QByteArray p = pattern.toUtf8();
    const QByteArray t = text.toUtf8();
    QCOMPARE(data::likeMatch(std::string_view(p.constData(), size_t(p.size())),
                             std::string_view(t.constData(), size_t(t.size())), esc),
             matches);
}

// The saved filters of a typical log, run as the list query runs them.
void TestLike::filterConditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("keys");
    // The keys number the records in the order filterConditions() adds them, from 1 to 5. Record 5
    // has a frequency only and is expected by none of the rows.
    QTest::newRow("МЧС prefix, old star") << u("pr like 'МЧС*'") << u("1,4");
    QTest::newRow("lower-case prefix") << u("pr like 'мчс%'") << u("1,4");
    QTest::newRow("FM anywhere") << u("mode like '*FM*'") << u("1,2,4");
    QTest::newRow("a digit in the call sign") << u("call like '*#*'") << u("1,3");
    QTest::newRow("not starting with К") << u("qth like '[!К]*'") << u("1,4");
    // Record 5 has no place: LIKE gives NULL, and NOT leaves it NULL, so the record is in neither
    // this list nor the one before.
    QTest::newRow("NULL matches neither way") << u("not (qth like '[!К]*')") << u("2,3");
    QTest::newRow("not like") << u("pr not like 'мчс*'") << u("2");
    QTest::newRow("escape") << u("comment like '%100!%%' escape '!'") << u("4");
    // The pattern changes from record to record, so one prepared for an earlier record must not be
    // used again. Only record 2 has the same word in both columns, differing in case.
    QTest::newRow("a pattern from a column") << u("qth like pr") << u("2");
    QTest::newRow("= ignores Latin case") << u("mode='fm'") << u("1");
    QTest::newRow("= with or") << u("mode='nfm' or mode = 'WFM'") << u("2,4");
    QTest::newRow("in ignores Latin case") << u("mode in ('fm','am')") << u("1,3");
    QTest::newRow("date comparison") << u("data >= '2020-01-01'") << u("1,4");
    QTest::newRow("dates with like") << u("data like '1998*'") << u("2");
    // The number is matched as its text: 145500000 ends in 500000, while 145000000 does not.
    QTest::newRow("frequency ending in") << u("freq_rx like '*500000'") << u("1");
    QTest::newRow("frequency as typed") << u("freq_rx like '145000000'") << u("4");
    QTest::newRow("frequency range") << u("freq_rx between 144000000 and 146000000") << u("1,4");
}

// Adds five records, runs the condition inside the program's list statement and compares the keys
// of the rows that come back.
void TestLike::filterConditions()
{
    QFETCH(QString, condition);
    QFETCH(QString, keys);
    TempLog log;
    log.addObservation({{u("freq_rx"), u("145500000")},
                        {u("qth"), u("Москва")},
                        {u("pr"), u("МЧС России")},
                        {u("mode"), u("FM")},
                        {u("call"), u("R1\r\nR2")},
                        {u("data"), u("2024-12-31 23:59:00")}});
    log.addObservation({{u("freq_rx"), u("433000000")},
                        {u("qth"), u("кронштадт")},
                        {u("pr"), u("Кронштадт")},
                        {u("mode"), u("NFM")},
                        {u("data"), u("1998-03-14")}});
    log.addObservation({{u("freq_rx"), u("153000")},
                        {u("qth"), u("Калининград")},
                        {u("mode"), u("AM")},
                        {u("call"), u("UAL7")}});
    log.addObservation({{u("freq_rx"), u("145000000")},
                        {u("qth"), u("Тверь")},
                        {u("pr"), u("мчс")},
                        {u("mode"), u("WFM")},
                        {u("comment"), u("на 100% разборчиво")},
                        {u("data"), u("2021-06-01")}});
    log.addObservation({{u("freq_rx"), u("1000")}});
    // The frequency expression is in millions, but the condition still sees the raw column, as the
    // rows with nine-digit frequencies show.
    const QString sql = data::listQueryText(u("freq_rx/1000000"), condition);
    data::Query q(&log.connection());
    q.setSql(sql);
    q.open();
    QStringList found;
    for (int i = 0; i < q.recordCount(); ++i, q.next())
        found << q.field(u("k")).asString();
    // The list comes by frequency, so '*FM*' gives 4, 1, 2, and sorting makes it 1,2,4 as the
    // table has it. The sort is by text, which holds for one-digit keys only: 10 would come before
    // 2.
    found.sort();
    QCOMPARE(found.join(u(",")), keys);
}

// LIKE in the engine: NULLs, the three-argument form, its errors, and use from a view of the file
// (the function is innocuous, so an untrusted schema may call it).
void TestLike::sqlForms_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("result");
    QTest::newRow("NULL text") << u("select null like 'a'") << QString();
    QTest::newRow("NULL pattern") << u("select 'a' like null") << QString();
    QTest::newRow("NULL escape") << u("select 'a' like 'a' escape null") << QString();
    // The engine's own text for the first number would be 145000000.0; the match has to be against
    // the form without the trailing .0.
    QTest::newRow("a real as a user writes it")
        << u("select 145000000.0 like '145000000', 2.5 like '2.5'") << u("1,1");
    QTest::newRow("a number as text") << u("select 145000000 like '145*'") << u("1");
    // The byte FF never occurs in valid UTF-8, yet the question mark must take it as a single
    // character.
    QTest::newRow("a bad byte is one character") << u("select cast(x'61ff63' as text) like 'a?c'") << u("1");
    // The bad byte is taken by % and by one underscore, but two underscores need two characters
    // before the a. The last text has no a at all.
    QTest::newRow("bad bytes under an ASCII pattern")
        << u("select cast(x'ff61' as text) like '%a', cast(x'ff61' as text) like '_a', "
             "cast(x'ff61' as text) like '__a', cast(x'ffff' as text) like '%a%'")
        << u("1,1,0,0");
    QTest::newRow("escape kept across rows of a statement")
        << u("select group_concat(x like '%!_%' escape '!') from (select 'a_b' as x union all select 'ab' "
             "union all select 'ж_' union all select 'Ж')")
        << u("1,0,1,0");
    // The function takes the pattern first and the text second, the reverse of the operator.
    QTest::newRow("the function form") << u("select like('мчс*', 'МЧС')") << u("1");
    QTest::newRow("glob is untouched") << u("select 'МЧС' glob 'мчс*'") << u("0");
    // With ! as the escape, the pattern means a and a percent sign, which fits the first row. With
    // # it means "a!" and anything after, which fits "a!b" but not "a%". An escape kept from the
    // first row would spoil the other two.
    QTest::newRow("escape varying by row") << u("select group_concat(x like 'a!%' escape e) from (select "
                                                "'a%' as x, '!' as e union all select 'a%', "
                                                "'#' union all select 'a!b', '#')")
                                           << u("1,0,1");
    QTest::newRow("escape of two characters")
        << u("select 'a' like 'a' escape '!!'") << u("error: ESCAPE expression must be a single character");
    // One character more than SQLite's default limit of 50,000 for the length of a pattern.
    QTest::newRow("a pattern too long") << u("select 'a' like '") + QString(50001, QLatin1Char('%')) + u("'")
                                        << u("error: LIKE or GLOB pattern too complex");
    // The view is made by sqlForms(); of the two records there, only МЧС matches its lower-case
    // pattern.
    QTest::newRow("through a view") << u("select count(*) from mchs") << u("1");
}

// Runs one statement on a log of two records, turning an engine error into text so that failures
// and results are checked from the same column.
void TestLike::sqlForms()
{
    QFETCH(QString, select);
    QFETCH(QString, result);
    TempLog log;
    log.addObservation({{u("pr"), u("МЧС")}});
    log.addObservation({{u("pr"), u("ВМФ")}});
    // Closed while the view is written, so that opening it again below reads a file which already
    // has the view, as the program would find it.
    log.connection().close();
    {
        // A view written by another tool into the file; the program opens it with an untrusted schema.
        sqlite3* raw = nullptr;
        // The name is relative, so the current directory must be the one holding the log. Without
        // the create flag, a wrong directory fails here instead of making an empty file.
        QCOMPARE(sqlite3_open_v2("log.mdb", &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        data::DbHandle db(raw);
        data::exec(db.get(), u("create view mchs as select * from log where pr like 'мчс'"));
    }
    log.connection().open();
    QString text;
    try {
        text = log.rows(select);
    } catch (const data::DbError& e) {
        text = u("error: ") + e.message();
    }
    // An expected error need only be contained in the message, since the engine may put other
    // words around it; mid(7) cuts off the seven characters of "error: ". Ordinary results must be
    // equal.
    if (result.startsWith(u("error: ")))
        QVERIFY2(text.startsWith(u("error: ")) && text.contains(result.mid(7)), qPrintable(text));
    else
        QCOMPARE(text, result);
}

// This main makes an application object without a GUI, so the test runs where there is no display.
QTEST_GUILESS_MAIN(TestLike)
#include "test_like.moc"
