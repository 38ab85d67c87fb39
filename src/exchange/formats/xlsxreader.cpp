#include "exchangeerror.h"
#include "readers.h"
#include "tablerecords.h"
#include "textinput.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <minizip/unzip.h>

namespace exchange {

namespace {

// An XLSX file is a zip archive; minizip reads it here from memory through these callbacks.
struct Memory {
    const QByteArray* bytes;
    uLong at = 0;
};

voidpf openMemory(voidpf opaque, const char*, int)
{
    return opaque;
}
uLong readMemory(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* m = static_cast<Memory*>(stream);
    const uLong n = std::min<uLong>(size, uLong(m->bytes->size()) - m->at);
    std::memcpy(buf, m->bytes->constData() + m->at, n);
    m->at += n;
    return n;
}
uLong writeMemory(voidpf, voidpf, const void*, uLong)
{
    return 0;
}
long tellMemory(voidpf, voidpf stream)
{
    return long(static_cast<Memory*>(stream)->at);
}
long seekMemory(voidpf, voidpf stream, uLong offset, int origin)
{
    auto* m = static_cast<Memory*>(stream);
    const uLong size = uLong(m->bytes->size());
    const uLong base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->at : size;
    if (base + offset > size)
        return -1;
    m->at = base + offset;
    return 0;
}
int closeMemory(voidpf, voidpf)
{
    return 0;
}
int errorMemory(voidpf, voidpf)
{
    return 0;
}

// A part bigger than this is not a list of frequencies, whatever its archive claims.
constexpr uLong kMaxPart = uLong(1) << 30;
// Nor is a part that unpacks to more than this many times the whole file (a sheet of our own export
// unpacks to about ten times), besides a first megabyte any small file may have.
constexpr uLong kMaxUnpackRatio = 100;
constexpr uLong kUnpackAllowance = uLong(1) << 20;

class Archive {
public:
    Archive(const QByteArray& bytes, const QString& fileName) : m_memory{&bytes}, m_fileName(fileName)
    {
        zlib_filefunc_def io = {openMemory, readMemory,  writeMemory, tellMemory,
                                seekMemory, closeMemory, errorMemory, &m_memory};
        m_zip = unzOpen2("", &io);
        if (!m_zip)
            throw ExchangeError(fileName, 0, QStringLiteral("это не файл XLSX (не архив zip)."));
    }
    ~Archive() { unzClose(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The part's bytes; empty when there is no such part and `required` is false.
    QByteArray part(const QString& name, bool required = true)
    {
        if (!open(name, required))
            return {};
        QByteArray data;
        for (QByteArray piece = nextPiece(); !piece.isEmpty(); piece = nextPiece())
            data += piece;
        return data;
    }

    // Opens the part to be read a piece at a time; false when there is no such part and `required` is
    // false. The sheet of a big list unpacks to hundreds of megabytes: it is never held whole.
    bool open(const QString& name, bool required = true)
    {
        m_part = name;
        m_left = 0;
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 1) != UNZ_OK) {
            if (required)
                throw ExchangeError(m_fileName, 0, QStringLiteral("в файле XLSX нет части %1.").arg(name));
            return false;
        }
        unz_file_info info;
        if (unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw ExchangeError(m_fileName, 0, QStringLiteral("часть %1 файла XLSX не читается.").arg(name));
        // The size the archive claims is all that is read, so the check holds whatever the part holds.
        const uLong fileSize = uLong(m_memory.bytes->size());
        const uLong limit = std::min(kMaxPart, fileSize * kMaxUnpackRatio + kUnpackAllowance);
        if (info.uncompressed_size > limit)
            throw ExchangeError(
                m_fileName, 0,
                QStringLiteral("часть %1 файла XLSX распаковывается в %2 байт — больше, чем "
                               "может быть в таблице из файла в %3 байт (в %4 раз больше файла). "
                               "Файл не читается.")
                    .arg(name)
                    .arg(qulonglong(info.uncompressed_size))
                    .arg(qulonglong(fileSize))
                    .arg(kMaxUnpackRatio));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            throw ExchangeError(m_fileName, 0, QStringLiteral("часть %1 файла XLSX не читается.").arg(name));
        m_left = info.uncompressed_size;
        m_open = true;
        return true;
    }

    // Reads what is left of the open part, for its length and CRC.
    void finish()
    {
        while (!nextPiece().isEmpty()) {
        }
    }

    // The next piece of the open part, empty at its end, where its length and CRC are checked.
    QByteArray nextPiece()
    {
        if (!m_open)
            return {};
        constexpr uLong kPiece = uLong(1) << 20;
        QByteArray piece(qsizetype(std::min(kPiece, m_left)), Qt::Uninitialized);
        const int n = piece.isEmpty() ? 0 : unzReadCurrentFile(m_zip, piece.data(), unsigned(piece.size()));
        if (n < 0 || (n == 0 && m_left > 0))
            fail();
        m_left -= uLong(n);
        if (m_left > 0 || n > 0) {
            piece.truncate(n);
            return piece;
        }
        // Past the size the archive claims, nothing more may come; then the CRC.
        char more;
        const int extra = unzReadCurrentFile(m_zip, &more, 1);
        m_open = false;
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || extra != 0)
            fail();
        return {};
    }

private:
    [[noreturn]] void fail()
    {
        throw ExchangeError(m_fileName, 0, QStringLiteral("часть %1 файла XLSX повреждена.").arg(m_part));
    }

    Memory m_memory;
    QString m_fileName;
    unzFile m_zip = nullptr;
    QString m_part;
    uLong m_left = 0;
    bool m_open = false;
};

// The next token of the part open in `zip`, read a piece at a time: where a piece ends, the next one is
// given to the reader and it goes on.
QXmlStreamReader::TokenType nextToken(QXmlStreamReader& xml, Archive& zip)
{
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token != QXmlStreamReader::Invalid ||
            xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            return token;
        const QByteArray piece = zip.nextPiece();
        if (piece.isEmpty())
            return token;
        xml.addData(piece);
    }
}

void requireWellFormed(const QXmlStreamReader& xml, const QString& fileName, const QString& part)
{
    if (xml.hasError())
        throw ExchangeError(
            fileName, 0, QStringLiteral("часть %1 файла XLSX не читается: %2.").arg(part, xml.errorString()));
}

// The part of the first sheet, through the workbook and its relationships.
QString firstSheet(Archive& zip, const QString& fileName)
{
    QString id;
    QXmlStreamReader workbook(zip.part(QStringLiteral("xl/workbook.xml")));
    while (!workbook.atEnd() && id.isEmpty()) {
        if (workbook.readNext() == QXmlStreamReader::StartElement &&
            workbook.name() == QStringLiteral("sheet"))
            for (const QXmlStreamAttribute& a : workbook.attributes()) {
                if (a.name() == QStringLiteral("id"))
                    id = a.value().toString();
            }
    }
    requireWellFormed(workbook, fileName, QStringLiteral("xl/workbook.xml"));
    QXmlStreamReader rels(zip.part(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        if (rels.readNext() == QXmlStreamReader::StartElement &&
            rels.attributes().value(QStringLiteral("Id")) == id) {
            const QString target = rels.attributes().value(QStringLiteral("Target")).toString();
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    requireWellFormed(rels, fileName, QStringLiteral("xl/_rels/workbook.xml.rels"));
    throw ExchangeError(fileName, 0, QStringLiteral("в файле XLSX нет ни одного листа."));
}

// Spreadsheet text escapes characters XML cannot hold (a CR among them) as _xHHHH_, and an underscore
// that would read as such an escape as _x005F_.
QString unescaped(const QString& text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString result;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

// A text of the workbook's table of strings, with its length in the log, counted once however many cells
// refer to it.
struct SharedString {
    QString text;
    qint64 utf8 = 0;
};

std::vector<SharedString> sharedStrings(Archive& zip, const QString& fileName)
{
    std::vector<SharedString> strings;
    if (!zip.open(QStringLiteral("xl/sharedStrings.xml"), false))
        return strings;
    QXmlStreamReader xml;
    QString current;
    bool inPhonetic = false;
    bool inText = false;
    while (!xml.atEnd()) {
        const auto token = nextToken(xml, zip);
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QStringLiteral("si"))
                current.clear();
            else if (xml.name() == QStringLiteral("rPh"))
                inPhonetic = true;
            else if (xml.name() == QStringLiteral("t") && !inPhonetic)
                inText = true;
        } else if (token == QXmlStreamReader::Characters && inText) {
            current += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QStringLiteral("si")) {
                QString text = unescaped(current);
                const qint64 length = utf8Length(text);
                strings.push_back({std::move(text), length});
            } else if (xml.name() == QStringLiteral("rPh")) {
                inPhonetic = false;
            } else if (xml.name() == QStringLiteral("t")) {
                inText = false;
            }
        } else if (token == QXmlStreamReader::Invalid) {
            break;
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        requireWellFormed(xml, fileName, QStringLiteral("xl/sharedStrings.xml"));
    zip.finish();
    return strings;
}

// "C12" → 2 (from 0); -1 without letters.
int columnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i].isUpper(); ++i)
        column = column * 26 + (reference[i].unicode() - 'A' + 1);
    return i == 0 ? -1 : column - 1;
}

// The last day a spreadsheet counts to, 9999-12-31.
constexpr double kLastSerial = 2958465;

// A spreadsheet's day number (days since 1899-12-30, the time of day as the fraction) as the log's date;
// from 0 to kLastSerial, so the seconds fit in any integer.
QString isoDate(double serial)
{
    const qint64 seconds = std::llround(serial * 86400);
    const QDateTime when = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(seconds);
    return seconds % 86400 ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           : when.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The first sheet of a workbook, laid out as our CSV: the first row names the log's columns.
void readXlsx(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    if (bytes.isEmpty())
        throw ExchangeError(fileName, 0, QStringLiteral("файл пуст, добавлять нечего."));
    Archive zip(bytes, fileName);
    const std::vector<SharedString> strings = sharedStrings(zip, fileName);
    const QString sheetPart = firstSheet(zip, fileName);
    zip.open(sheetPart);
    QXmlStreamReader xml;
    TableRecords table(fileName, take);
    qint64 line = 0;
    // A cell's text shares the table of strings' copy, however many cells refer to it.
    std::vector<QString> fields;
    std::vector<bool> numeric;
    int column = -1;
    QString type;
    // The text of the <v> or <t> being read: it may come in several pieces.
    enum class Inside { None, Value, Text } inside = Inside::None;
    QString text;
    const auto put = [&](const QString& value, qint64 utf8, bool isNumber) {
        if (column < 0 || column > 16383)
            return;
        if (tooLongForValue(utf8))
            refuseLongValue(utf8, fileName, line, QStringLiteral("ячейка"));
        if (size_t(column) >= fields.size()) {
            fields.resize(size_t(column) + 1);
            numeric.resize(size_t(column) + 1);
        }
        fields[size_t(column)] = value;
        numeric[size_t(column)] = isNumber;
    };
    while (!xml.atEnd()) {
        const auto token = nextToken(xml, zip);
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QStringLiteral("row")) {
                fields.clear();
                numeric.clear();
                column = -1;
                line = xml.attributes().value(QStringLiteral("r")).toLongLong();
            } else if (name == QStringLiteral("c")) {
                const int at = columnOf(xml.attributes().value(QStringLiteral("r")));
                column = at >= 0 ? at : column + 1;
                type = xml.attributes().value(QStringLiteral("t")).toString();
            } else if (name == QStringLiteral("v")) {
                inside = Inside::Value;
                text.clear();
            } else if (name == QStringLiteral("t") && type == QStringLiteral("inlineStr")) {
                inside = Inside::Text;
                text.clear();
            } else if (inside != Inside::None) {
                // What readElementText refuses: an element inside a value.
                xml.raiseError(QStringLiteral("Expected character data."));
            }
        } else if (token == QXmlStreamReader::Characters && inside != Inside::None) {
            text += xml.text();
        } else if (token == QXmlStreamReader::EndElement && inside == Inside::Value &&
                   xml.name() == QStringLiteral("v")) {
            inside = Inside::None;
            const QString& v = text;
            if (type == QStringLiteral("s")) {
                bool ok = false;
                const int index = v.toInt(&ok);
                if (!ok || index < 0 || size_t(index) >= strings.size())
                    throw ExchangeError(fileName, line,
                                        QStringLiteral("ячейка ссылается на строку, которой нет."));
                put(strings[size_t(index)].text, strings[size_t(index)].utf8, false);
            } else {
                put(v, utf8Length(v), type.isEmpty() || type == QStringLiteral("n"));
            }
        } else if (token == QXmlStreamReader::EndElement && inside == Inside::Text &&
                   xml.name() == QStringLiteral("t")) {
            inside = Inside::None;
            const QString value = unescaped(text);
            put(value, utf8Length(value), false);
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QStringLiteral("row")) {
            if (std::all_of(fields.begin(), fields.end(), [](const QString& f) { return f.isEmpty(); }))
                continue;
            if (table.hasHeader()) {
                // The sheet leaves empty cells out: a short row is padded to the header.
                if (fields.size() < table.width()) {
                    fields.resize(table.width());
                    numeric.resize(table.width());
                }
                const int date = table.fieldOf(2);
                if (date >= 0 && numeric[size_t(date)] && !fields[size_t(date)].isEmpty()) {
                    bool ok = false;
                    const double serial = fields[size_t(date)].toDouble(&ok);
                    // A day number past the calendar stays as it is, and the log refuses it as a date.
                    if (ok && serial >= 0 && serial <= kLastSerial)
                        fields[size_t(date)] = isoDate(serial);
                }
            }
            table.take(line, fields);
        } else if (token == QXmlStreamReader::Invalid) {
            break;
        }
    }
    requireWellFormed(xml, fileName, sheetPart);
    zip.finish();
}

} // namespace exchange
