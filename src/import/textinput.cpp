/*
 * Prepares raw bytes for line-by-line readers: strips the byte order mark, checks the encoding,
 * splits lines and converts single fields. The functions that return views copy nothing, so the
 * caller's bytes must outlive them. Errors carry the file name and a line number, 0 when the whole
 * file is meant.
 */
#include "textinput.h"

#include "toolerror.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <optional>

namespace exchange {

using logtool::ToolError;

std::string_view withoutBom(const QByteArray& bytes)
{
    std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text;
}

void forEachLine(std::string_view text, const std::function<void(qint64 line, std::string_view)>& visit)
{
    qint64 number = 0;
    while (!text.empty()) {
        // Without a final LF, npos makes substr take the rest; "a\nb\n" gives two lines, not a
        // third empty one.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        visit(++number, line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

bool isUtf8(std::string_view text)
{
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when its result is converted to QString, so hasError() depends
    // on this variable. Stateless makes a sequence cut off at the end an error.
    const QString decoded = whole.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return !whole.hasError();
}

void requireUtf8Text(std::string_view text, const QString& fileName)
{
    if (trimmed(text).empty())
        throw ToolError(fileName, 0, QStringLiteral("файл пуст, добавлять нечего."));
    if (isUtf8(text))
        return;
    // Decoded again by line just to find the number; an LF byte is never part of a longer UTF-8
    // sequence.
    forEachLine(text, [&](qint64 number, std::string_view bytes) {
        QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = one.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (one.hasError())
            throw ToolError(
                fileName, number,
                QStringLiteral("текст не в кодировке UTF-8. Сохраните файл в UTF-8 и повторите."));
    });
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<double> parseNumber(std::string_view text, const QString& fileName, qint64 line,
                                  const char* what)
{
    const std::string_view t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars stops at the first unfit character, so "14,5" ends at the comma and fails the end
    // check; "inf" parses and is refused by isfinite.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(value))
        throw ToolError(
            fileName, line,
            QStringLiteral("%1 «%2» — не число.").arg(QString::fromUtf8(what), fromUtf8(t.substr(0, 40))));
    return value;
}

} // namespace exchange
