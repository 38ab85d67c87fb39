#pragma once

// What every reader does first with a file's bytes.

#include "numbers.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QIODevice;

namespace exchange {

// A text file read a piece at a time, each piece whole lines (the last one may lack its line break), so
// that memory holds about a megabyte of it (or one longer line) whatever the file's size.
class TextPieces {
public:
    // From where `device` stands; `fileName` names the file in messages.
    TextPieces(QIODevice& device, const QString& fileName);
    // The next piece, valid until the next call, the first without a UTF-8 byte order mark; empty at the
    // end. Throws ExchangeError when the file cannot be read.
    std::string_view next();
    // Back to the first piece.
    void rewind();

private:
    QIODevice& m_device;
    QString m_fileName;
    qint64 m_start;
    std::string m_buffer;
    size_t m_handed = 0;  // the bytes at the buffer's front handed out last
    size_t m_scanned = 0; // the bytes already searched for a line break
    bool m_first = true;
    bool m_end = false;
};

// The bytes after a UTF-8 byte order mark, if there is one.
std::string_view withoutBom(const QByteArray& bytes);

// Whether the bytes are valid UTF-8 throughout.
bool isUtf8(std::string_view text);

// Throws unless the text is UTF-8, naming the first line that is not; and unless it holds something
// besides blanks.
void requireUtf8Text(std::string_view text, const QString& fileName);
// The same of a whole file read piece by piece, which then stands at its beginning again.
void requireUtf8Text(TextPieces& text, const QString& fileName);

// Each line (numbered from 1) without its CR LF or LF.
void forEachLine(std::string_view text, const std::function<void(qint64 line, std::string_view)>& visit);

QString fromUtf8(std::string_view text);
std::string_view trimmed(std::string_view text);

// A frequency as the formats write it: a decimal number with a point, blanks around it allowed.
// Empty for an empty field; throws on anything else that is not a finite number.
std::optional<double> parseNumber(std::string_view text, const QString& fileName, qint64 line,
                                  const char* what);

using data::kMaxFrequencyHz;

// A frequency `value` in units of `hertzPerUnit` (1e6 for MHz), as hertz. Throws, naming the line, unless
// it is a finite number from 0 to 3000 GHz; so bounded, it rounds to whole hertz without overflow.
double frequencyInHertz(double value, double hertzPerUnit, const QString& fileName, qint64 line,
                        const char* what);
// parseNumber() of the field, then frequencyInHertz().
std::optional<double> parseFrequency(std::string_view text, double hertzPerUnit, const QString& fileName,
                                     qint64 line, const char* what);

// Whether a field of `bytes` (its UTF-8 length) is more than the log takes in one value; readers ask
// before they copy the field, and refuse it with refuseLongValue().
bool tooLongForValue(qint64 bytes);
[[noreturn]] void refuseLongValue(qint64 bytes, const QString& fileName, qint64 line, const QString& what);
// The UTF-8 length of a text, counted without making it.
qint64 utf8Length(QStringView text);

} // namespace exchange
