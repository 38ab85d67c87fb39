#pragma once

// Reading SQL text the way the engine splits it: strings ('...'), quoted names ("...", `...`, [...]) and
// comments (-- to the end of the line, /* ... */) are units of their own, and only the rest is code.

#include <QStringList>
#include <QStringView>

namespace data {

enum class SqlPart { Code, Quoted, Comment };

// Calls `part(kind, from, to)` for each stretch of `sql` in order, [from, to) together covering the
// whole text. A string, quoted name or comment left open runs to the end. A doubled quote inside a
// string comes out as two quoted stretches side by side, which is all any caller needs.
template <typename Part> void scanSql(QStringView sql, Part&& part)
{
    const qsizetype n = sql.size();
    qsizetype code = 0; // where the current stretch of code began
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        qsizetype end = -1;
        SqlPart kind = SqlPart::Quoted;
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            end = sql.indexOf(c == u'[' ? u']' : c, i + 1);
            end = end < 0 ? n : end + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            kind = SqlPart::Comment;
            end = sql.indexOf(u'\n', i + 2);
            end = end < 0 ? n : end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            kind = SqlPart::Comment;
            end = sql.indexOf(u"*/", i + 2);
            end = end < 0 ? n : end + 2;
        } else {
            ++i;
            continue;
        }
        if (code < i)
            part(SqlPart::Code, code, i);
        part(kind, i, end);
        i = code = end;
    }
    if (code < n)
        part(SqlPart::Code, code, n);
}

// The parameter markers (":name") of an SQL text, in order of first appearance, without quotes and
// comments.
QStringList parameterMarkers(const QString& sql);

} // namespace data
