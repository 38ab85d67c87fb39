/*
 * Turns the bytes of a text file into checked lines, numbers and frequencies, and refuses bad
 * input by throwing ExchangeError with a message for the user. TextPieces reads a device in blocks
 * and hands out runs of whole lines as views into its buffer; requireUtf8Text goes through them
 * once to check the encoding, then rewinds so that the caller can read them again. A numeric field
 * passes through trimmed and parseNumber, and a frequency then through frequencyInHertz. The
 * length helpers let a caller measure a text against the log's limit before copying it.
 */
#include "textinput.h"

#include "connection.h"
#include "exchangeerror.h"

#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace exchange {

namespace {

constexpr qint64 kPieceBytes = 1 << 20;

// Throws unless `text`, lines that follow `linesBefore` others, is UTF-8, naming its first line that is not.
void requireUtf8Lines(std::string_view text, qint64 linesBefore, const QString& fileName)
{
    // The whole text is checked in one go; the slower search line by line runs just for text
    // already known to be bad, to find the number to report.
    if (isUtf8(text))
        return;
    forEachLine(text, [&](qint64 number, std::string_view bytes) {
        QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = one.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        // The number counts from the start of the file: with 200 lines in earlier pieces, a bad
        // third line here is reported as 203.
        if (one.hasError())
            throw ExchangeError(
                fileName, linesBefore + number,
                QStringLiteral("текст не в кодировке UTF-8. Сохраните файл в UTF-8 и повторите."));
    });
}

[[noreturn]] void refuseEmpty(const QString& fileName)
{
    throw ExchangeError(fileName, 0, QStringLiteral("файл пуст, добавлять нечего."));
}

} // namespace

// The start is wherever the device stands now, and rewind() returns there, not to byte 0. The
// device is held by reference, so it must outlive this object.
TextPieces::TextPieces(QIODevice& device, const QString& fileName)
    : m_device(device), m_fileName(fileName), m_start(device.pos())
{
}

std::string_view TextPieces::next()
{
    // The last piece is dropped here, not when it was handed out, which is why its view lasts
    // until this call. What stays is the text after its last line break.
    m_buffer.erase(0, m_handed);
    m_scanned -= std::min(m_scanned, m_handed);
    m_handed = 0;
    // The room of one long line is not kept for the short ones after it.
    if (m_buffer.capacity() > size_t(4 * kPieceBytes) && m_buffer.size() < size_t(kPieceBytes))
        m_buffer.shrink_to_fit();
    for (;;) {
        // The last line break is sought, so a piece takes as many whole lines as are buffered: of
        // "ab", "cd" and an unfinished "ef", the first two go out and "ef" waits. At the device's
        // end the rest goes out without a break, and the call after that returns an empty view.
        const size_t lineEnd = std::string_view(m_buffer).substr(m_scanned).rfind('\n');
        if (lineEnd != std::string_view::npos || m_end) {
            m_handed = lineEnd == std::string_view::npos ? m_buffer.size() : m_scanned + lineEnd + 1;
            m_scanned = m_handed;
            return std::string_view(m_buffer).substr(0, m_handed);
        }
        // With no break so far, the next search starts at the new bytes, so a very long line is
        // not searched from its start after each read.
        m_scanned = m_buffer.size();
        const size_t had = m_buffer.size();
        m_buffer.resize(had + size_t(kPieceBytes));
        const qint64 n = m_device.read(m_buffer.data() + had, kPieceBytes);
        if (n < 0)
            throw ExchangeError(
                QStringLiteral("Файл %1 не читается: %2.").arg(m_fileName, m_device.errorString()));
        m_buffer.resize(had + size_t(n));
        m_end = n == 0;
        // A read may bring fewer than three bytes, so the mark is looked for once three have
        // gathered.
        if (m_first && m_buffer.size() >= 3) {
            if (std::string_view(m_buffer).starts_with("\xEF\xBB\xBF"))
                m_buffer.erase(0, 3);
            m_first = false;
            // Removing the mark shifts the bytes, and the old position could lie beyond the
            // shortened buffer, where substr throws.
            m_scanned = 0;
        }
    }
}

void TextPieces::rewind()
{
    if (!m_device.seek(m_start))
        throw ExchangeError(
            QStringLiteral("Файл %1 не читается: %2.").arg(m_fileName, m_device.errorString()));
    m_buffer.clear();
    m_handed = 0;
    m_scanned = 0;
    m_first = true;
    m_end = false;
}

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
    // Checked in place: decoding the whole file only to learn this made a copy twice its size.
    return QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8();
}

void requireUtf8Text(std::string_view text, const QString& fileName)
{
    if (trimmed(text).empty())
        refuseEmpty(fileName);
    requireUtf8Lines(text, 0, fileName);
}

void requireUtf8Text(TextPieces& text, const QString& fileName)
{
    qint64 lines = 0;
    bool blank = true;
    for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) {
        blank = blank && trimmed(piece).empty();
        requireUtf8Lines(piece, lines, fileName);
        // A piece that has another after it ends in a line break, so the count of breaks is the
        // number of lines before the next piece.
        lines += std::count(piece.begin(), piece.end(), '\n');
    }
    if (blank)
        refuseEmpty(fileName);
    // The check has used up the pieces, so the device must be able to seek back for the real
    // reading.
    text.rewind();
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
    // from_chars stops at the first character it cannot use, so "145.5x" is caught by the end
    // pointer; it also accepts "inf" and "nan", which isfinite refuses. The message quotes at most
    // 40 bytes of the field.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(value))
        throw ExchangeError(
            fileName, line,
            QStringLiteral("%1 «%2» — не число.").arg(QString::fromUtf8(what), fromUtf8(t.substr(0, 40))));
    return value;
}

double frequencyInHertz(double value, double hertzPerUnit, const QString& fileName, qint64 line,
                        const char* what)
{
    // Compared in the file's unit: 1e308 MHz would overflow to infinity on the way to hertz.
    if (!std::isfinite(value) || value < 0 || value > kMaxFrequencyHz / hertzPerUnit)
        throw ExchangeError(
            fileName, line,
            QStringLiteral("%1 «%2 %3» вне диапазона радиочастот: частота бывает от 0 до 3000 ГГц.")
                .arg(QString::fromUtf8(what), QString::number(value, 'g', 15),
                     hertzPerUnit >= 1e6   ? QStringLiteral("МГц")
                     : hertzPerUnit >= 1e3 ? QStringLiteral("кГц")
                                           : QStringLiteral("Гц")));
    return value * hertzPerUnit;
}

std::optional<double> parseFrequency(std::string_view text, double hertzPerUnit, const QString& fileName,
                                     qint64 line, const char* what)
{
    const std::optional<double> value = parseNumber(text, fileName, line, what);
    if (!value)
        return std::nullopt;
    return frequencyInHertz(*value, hertzPerUnit, fileName, line, what);
}

bool tooLongForValue(qint64 bytes)
{
    // A value of exactly the limit is still accepted.
    return bytes > data::Connection::kMaxValueBytes;
}

void refuseLongValue(qint64 bytes, const QString& fileName, qint64 line, const QString& what)
{
    throw ExchangeError(
        fileName, line,
        QStringLiteral("%1 длиной %2 байт, а журнал принимает в одном значении не больше 16 МиБ "
                       "(%3 байт).")
            .arg(what)
            .arg(bytes)
            .arg(data::Connection::kMaxValueBytes));
}

qint64 utf8Length(QStringView text)
{
    qint64 n = 0;
    for (const QChar c : text) {
        // By UTF-16 unit: "a" adds 1, "я" (U+044F) 2 and "€" (U+20AC) 3. Surrogates lie above
        // 0x800, so they need their own test to count 2 and not 3.
        const char16_t u = c.unicode();
        // A surrogate pair makes four bytes, two for each half.
        n += u < 0x80 ? 1 : u < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return n;
}

} // namespace exchange
