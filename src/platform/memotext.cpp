/*
 * Converts between a memo's line breaks and the CR LF form kept in fields. Both directions accept
 * mixed breaks, so stored text need not be uniform.
 */
#include "memotext.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace platform {

QString memoText(const QPlainTextEdit* memo)
{
    // The raw text, because the plain text turns no-break spaces into ordinary ones.
    return withStoredLineBreaks(memo->document()->toRawText());
}

QString withStoredLineBreaks(const QString& raw)
{
    QString stored;
    stored.reserve(raw.size() + raw.size() / 16);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('\r')) {
            // A CR LF pair is taken as one break; otherwise its LF would add a second.
            if (i + 1 < raw.size() && raw[i + 1] == QLatin1Char('\n'))
                ++i;
            stored += QStringLiteral("\r\n");
        } else if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            stored += QStringLiteral("\r\n");
        } else {
            stored += c;
        }
    }
    return stored;
}

void setMemoText(QPlainTextEdit* memo, const QString& stored)
{
    QString lines = stored;
    // Pairs go first: replacing lone CRs before them would turn "a\r\nb" into "a\n\nb", an extra
    // empty line.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo->setPlainText(lines);
}

} // namespace platform
