// The SQL text scanner that parameter markers, the old-engine function names and the filter check all
// read conditions with: what is code, and what is a string, a quoted name or a comment.

#include "sqltext.h"

#include <QStringList>
#include <QTest>

class TestSqlText : public QObject {
    Q_OBJECT
private slots:
    void parts_data();
    void parts();
};

void TestSqlText::parts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("parts"); // c: code, q: quoted, m: comment, with the text of each

    auto u = [](const char* s) { return QString::fromUtf8(s); };
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("code only") << u("mode='FM'") << QStringList{u("c:mode="), u("q:'FM'")};
    QTest::newRow("doubled quote") << u("'it''s'") << QStringList{u("q:'it'"), u("q:'s'")};
    QTest::newRow("quoted names") << u("\"a b\".[c d]+`e`")
                                  << QStringList{u("q:\"a b\""), u("c:."), u("q:[c d]"), u("c:+"),
                                                 u("q:`e`")};
    QTest::newRow("a bracket closes only at ]") << u("[x'y]z") << QStringList{u("q:[x'y]"), u("c:z")};
    QTest::newRow("line comment keeps its line end as code")
        << u("a -- :b 'c\nd") << QStringList{u("c:a "), u("m:-- :b 'c"), u("c:\nd")};
    QTest::newRow("block comment") << u("a/* '- */b") << QStringList{u("c:a"), u("m:/* '- */"), u("c:b")};
    QTest::newRow("open string runs to the end")
        << u("a = 'x -- y") << QStringList{u("c:a = "), u("q:'x -- y")};
    QTest::newRow("open comment runs to the end") << u("a /* b") << QStringList{u("c:a "), u("m:/* b")};
    QTest::newRow("a single minus and slash are code") << u("a-b/c") << QStringList{u("c:a-b/c")};
    QTest::newRow("Cyrillic") << u("pr like 'мчс%'") << QStringList{u("c:pr like "), u("q:'мчс%'")};
}

void TestSqlText::parts()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, parts);
    QStringList found;
    qsizetype covered = 0;
    data::scanSql(sql, [&](data::SqlPart kind, qsizetype from, qsizetype to) {
        QCOMPARE(from, covered);
        covered = to;
        const char* tag = kind == data::SqlPart::Code ? "c:" : kind == data::SqlPart::Quoted ? "q:" : "m:";
        found << QString::fromLatin1(tag) + sql.mid(from, to - from);
    });
    QCOMPARE(found, parts);
    QCOMPARE(covered, sql.size());
}

QTEST_APPLESS_MAIN(TestSqlText)
#include "test_sqltext.moc"
