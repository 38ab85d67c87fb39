#pragma once

#include <QString>

class QPlainTextEdit;

namespace platform {

// A memo's text as a field stores it: lines joined by CR LF, the old platform's line break. Every break a
// memo can hold counts as one: between paragraphs, Shift+Enter's line separator, a lone CR or LF. Every
// other character is kept as typed, no-break spaces included.
QString memoText(const QPlainTextEdit* memo);

// Any text with its line breaks written as a memo stores them.
QString withStoredLineBreaks(const QString& text);

// Fills a memo from stored text; line breaks of any form become separate lines.
void setMemoText(QPlainTextEdit* memo, const QString& stored);

} // namespace platform
