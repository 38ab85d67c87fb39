#include "exchangeerror.h"
#include "filesink.h"
#include "writers.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <minizip/zip.h>
#include <string>
#include <string_view>
#include <utility>

namespace exchange {

namespace {

// The parts around the sheet, the same in every export.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews>)"
    R"(<sheets><sheet name="Журнал" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

constexpr std::string_view kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" )"
    R"(Target="styles.xml"/>)"
    R"(</Relationships>)";

// The cell styles the sheet refers to by number.
enum Style { Plain, Bold, Date, DateTime, Wrap };

constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/>)"
    R"(<numFmt numFmtId="165" formatCode="yyyy\-mm\-dd\ hh:mm:ss"/></numFmts>)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="5">)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
    R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">)"
    R"(<alignment wrapText="1"/></xf>)"
    R"(</cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<dxfs count="0"/><tableStyles count="0"/>)"
    R"(</styleSheet>)";

// The header row stays in view while the rest scrolls.
constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0">)"
    R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
    R"(<selection pane="bottomLeft"/></sheetView></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/>)";

// Widths in characters of the default font's digits.
constexpr int kWidths[kColumnCount] = {14, 14, 19, 18, 8, 24, 18, 28, 12, 18, 40, 8};
constexpr int kOnAirWidth = 24;
constexpr int kReceptionsWidth = 40;

// A sheet holds 1 048 576 rows, one of them the header; a cell up to 32 767 characters.
constexpr qint64 kMaxRecords = 1048575;
constexpr size_t kMaxCellChars = 32767;

constexpr size_t kFlushAt = size_t(1) << 19;

// What a byte of a cell's text is, for the one pass over it (appendText).
constexpr uint8_t kStartsCharacter = 1, kEscaped = 2, kLineBreak = 4, kBlankInside = 8;
constexpr std::array<uint8_t, 256> kByteKinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = (c & 0xC0) != 0x80 ? kStartsCharacter : 0;
        // Control characters (line breaks and tabs are looked at again there), XML's own, and the
        // underscore that may start what reads as a spreadsheet's escape.
        if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '_')
            k |= kEscaped;
        if (c == '\n')
            k |= kLineBreak;
        if (c == '\t' || c == '\n' || c == '\r')
            k |= kBlankInside;
        kinds[size_t(c)] = k;
    }
    return kinds;
}();

// A spreadsheet of the log's columns: the frequencies as numbers, the date as a date (with the time of
// day where the log has one), the header row frozen, the columns wide enough to read. The sheet is made
// here, with numbers printed by std::to_chars (the same in every locale) and texts inline, and deflated
// by zlib's fastest level as the rows come, half a megabyte at a time: the general writer we had spent
// most of its time in per-cell formatting and in zlib's default level.
class XlsxWriter : public Writer {
public:
    explicit XlsxWriter(const QString& path)
    {
        errno = 0;
        m_zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
        if (!m_zip)
            throw WriteFailure(errno ? errno : EIO);
        writePart("[Content_Types].xml", kContentTypes);
        writePart("_rels/.rels", kRootRels);
        writePart("xl/workbook.xml", kWorkbook);
        writePart("xl/_rels/workbook.xml.rels", kWorkbookRels);
        writePart("xl/styles.xml", kStyles);
        openPart("xl/worksheets/sheet1.xml");
        m_buffer.reserve(kFlushAt + 4096);
        m_buffer.append(kSheetStart);
        m_buffer.append("<cols>");
        for (int c = 0; c < kColumnCount; ++c) {
            m_buffer.append(R"(<col min=")");
            appendInteger(c + 1);
            m_buffer.append(R"(" max=")");
            appendInteger(c + 1);
            // What a spreadsheet stores for a width of n digits: n plus the cell's padding (5 of the
            // digit's 7 pixels), in 256ths.
            m_buffer.append(R"(" width=")");
            appendNumber(m_buffer, double(int((kWidths[c] * 7 + 5) / 7.0 * 256)) / 256);
            m_buffer.append(R"(" customWidth="1"/>)");
        }
        // The times on air, as wide as a few slots, then the receptions.
        for (const auto& [column, width] :
             {std::pair{kColumnCount + 1, kOnAirWidth}, std::pair{kColumnCount + 2, kReceptionsWidth}}) {
            m_buffer.append(R"(<col min=")");
            appendInteger(column);
            m_buffer.append(R"(" max=")");
            appendInteger(column);
            m_buffer.append(R"(" width=")");
            appendNumber(m_buffer, double(int((width * 7 + 5) / 7.0 * 256)) / 256);
            m_buffer.append(R"(" customWidth="1"/>)");
        }
        m_buffer.append("</cols><sheetData>");
        startRow(1);
        for (int c = 0; c < kColumnCount; ++c)
            appendText(m_buffer, columnName(c), Bold);
        appendText(m_buffer, "on_air", Bold);
        appendText(m_buffer, "receptions", Bold);
        m_buffer.append("</row>");
    }

    ~XlsxWriter() override
    {
        if (m_zip)
            zipClose(m_zip, nullptr);
    }

    // A cell without a reference is the one after the cell before, so an empty cell before a filled one is
    // written as <c/>.
    void add(const Row& row) override
    {
        if (m_report.records >= kMaxRecords)
            throw ExchangeError(QStringLiteral(
                "В лист XLSX помещается не больше 1 048 575 записей; сузьте выборку фильтром."));
        startRow(m_report.records + 2);
        int empty = 0;
        bool notRadio = false;
        for (int c = 0; c < kColumnCount; ++c) {
            // A frequency no radio has is left out, so that the sheet stays one our add takes.
            if (c < 2 && !row.isNull(c) && !isRadioFrequency(row.number(c)))
                notRadio = true;
            if (row.isNull(c) || (c < 2 && !isRadioFrequency(row.number(c)))) {
                ++empty;
                continue;
            }
            for (; empty > 0; --empty)
                m_buffer.append("<c/>");
            if (c < 2) {
                m_buffer.append("<c><v>");
                appendNumber(m_buffer, row.number(c));
                m_buffer.append("</v></c>");
                continue;
            }
            const std::string_view value = row.utf8(c);
            if (c == 2 && appendDate(m_buffer, value))
                continue;
            if (!appendText(m_buffer, value, Plain))
                throw ExchangeError(
                    QStringLiteral("В ячейку XLSX помещается не больше 32 767 знаков, а в записи %1 "
                                   "текст длиннее; выгрузите такие записи в CSV.")
                        .arg(m_report.records + 1));
        }
        if (const std::string_view onAir = row.onAir(); !onAir.empty()) {
            for (; empty > 0; --empty)
                m_buffer.append("<c/>");
            appendText(m_buffer, onAir, Plain);
        } else {
            ++empty;
        }
        if (const std::string_view receptions = row.receptions(); !receptions.empty()) {
            for (; empty > 0; --empty)
                m_buffer.append("<c/>");
            if (!appendText(m_buffer, receptions, Plain))
                throw ExchangeError(
                    QStringLiteral("В ячейку XLSX помещается не больше 32 767 знаков, а приёмы записи %1 "
                                   "в JSON длиннее; выгрузите такие записи в CSV.")
                        .arg(m_report.records + 1));
        }
        m_buffer.append("</row>");
        ++m_report.records;
        m_report.notRadio += notRadio;
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    WriteReport finish() override
    {
        m_buffer.append("</sheetData></worksheet>");
        flush();
        closePart();
        zipFile zip = m_zip;
        m_zip = nullptr;
        errno = 0;
        if (zipClose(zip, nullptr) != ZIP_OK)
            throw WriteFailure(errno ? errno : EIO);
        return m_report;
    }

private:
    void openPart(const char* name)
    {
        zip_fileinfo info = {};
        info.tmz_date.tm_year = 1980; // the earliest a zip can hold, so no part dates the export
        info.tmz_date.tm_mday = 1;
        errno = 0;
        if (zipOpenNewFileInZip2_64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_SPEED, 0, 0) != ZIP_OK)
            throw WriteFailure(errno ? errno : EIO);
    }

    void closePart()
    {
        errno = 0;
        if (zipCloseFileInZip(m_zip) != ZIP_OK)
            throw WriteFailure(errno ? errno : EIO);
    }

    void writeBytes(std::string_view bytes)
    {
        errno = 0;
        if (zipWriteInFileInZip(m_zip, bytes.data(), unsigned(bytes.size())) != ZIP_OK)
            throw WriteFailure(errno ? errno : EIO);
    }

    void writePart(const char* name, std::string_view bytes)
    {
        openPart(name);
        writeBytes(bytes);
        closePart();
    }

    void flush()
    {
        writeBytes(m_buffer);
        m_buffer.clear();
    }

    void appendInteger(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_buffer.append(digits, size_t(end - digits));
    }

    // 16 significant digits, as spreadsheets keep them.
    static void appendNumber(std::string& text, double value)
    {
        char digits[64];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16).ptr;
        text.append(digits, size_t(end - digits));
    }

    void startRow(qint64 r)
    {
        m_buffer.append(R"(<row r=")");
        appendInteger(r);
        m_buffer.append(R"(">)");
    }

    static void appendStyle(std::string& text, Style style)
    {
        if (style == Plain)
            return;
        text.append(R"( s=")");
        text.push_back(char('0' + style));
        text.push_back('"');
    }

    // False, with nothing written, for a text longer than a cell holds. A text with a line break is
    // wrapped in its cell (`style` Plain becomes Wrap).
    static bool appendText(std::string& out, std::string_view text, Style style)
    {
        // One pass over the bytes, by a table: the characters, the line breaks, what XML must have
        // escaped.
        size_t characters = 0;
        unsigned seen = 0;
        for (const char ch : text) {
            const uint8_t k = kByteKinds[static_cast<unsigned char>(ch)];
            characters += k & kStartsCharacter;
            seen |= k;
        }
        const bool lineBreak = seen & kLineBreak, blankInside = seen & kBlankInside, escape = seen & kEscaped;
        if (characters > kMaxCellChars)
            return false;
        if (lineBreak && style == Plain)
            style = Wrap;
        out.append("<c");
        appendStyle(out, style);
        out.append(R"( t="inlineStr"><is><t)");
        // A spreadsheet drops a text's leading and trailing spaces and its line breaks unless told not to.
        const bool preserve = !text.empty() && (text.front() == ' ' || text.back() == ' ' || blankInside);
        if (preserve)
            out.append(R"( xml:space="preserve")");
        out.push_back('>');
        if (escape)
            appendEscaped(out, text);
        else
            out.append(text);
        out.append("</t></is></c>");
        return true;
    }

    // XML's own characters as entities; the characters XML cannot hold as the spreadsheet's _xHHHH_, and an
    // underscore that would read as such an escape as _x005F_.
    static void appendEscaped(std::string& out, std::string_view text)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        size_t from = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto ch = static_cast<unsigned char>(text[i]);
            std::string_view replacement;
            char escape[8];
            if (ch == '&')
                replacement = "&amp;";
            else if (ch == '<')
                replacement = "&lt;";
            else if (ch == '>')
                replacement = "&gt;";
            else if (ch < 0x20 && ch != '\t' && ch != '\n') {
                const char made[7] = {'_', 'x', '0', '0', kHex[ch >> 4], kHex[ch & 15], '_'};
                std::copy(made, made + 7, escape);
                replacement = std::string_view(escape, 7);
            } else if (ch == '_' && looksEscaped(text.substr(i)))
                replacement = "_x005F_";
            else
                continue;
            out.append(text.substr(from, i - from));
            out.append(replacement);
            from = i + 1;
        }
        out.append(text.substr(from));
    }

    static bool looksEscaped(std::string_view text)
    {
        if (text.size() < 7 || text[1] != 'x' || text[6] != '_')
            return false;
        for (size_t i = 2; i < 6; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    }

    // The log's yyyy-mm-dd or yyyy-mm-dd hh:mm:ss[.fff] as a day number in a date style; false for any
    // other text. Days before 1900-03-01 stay text: spreadsheets count those a day off.
    static bool appendDate(std::string& out, std::string_view text)
    {
        const auto digits = [&](size_t at, size_t count, int& value) {
            value = 0;
            for (size_t i = at; i < at + count; ++i) {
                if (i >= text.size() || text[i] < '0' || text[i] > '9')
                    return false;
                value = value * 10 + (text[i] - '0');
            }
            return true;
        };
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        if (text.size() < 10 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) ||
            text[7] != '-' || !digits(8, 2, day))
            return false;
        double seconds = 0;
        const bool withTime = text.size() > 10;
        if (withTime) {
            if (text.size() < 17 || text[10] != ' ' || !digits(11, 2, hour) || text[13] != ':' ||
                !digits(14, 2, minute) || text[16] != ':')
                return false;
            const auto [end, error] = std::from_chars(text.data() + 17, text.data() + text.size(), seconds);
            if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0))
                return false;
        }
        const QDate date(year, month, day);
        static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
        const qint64 days = date.isValid() ? date.toJulianDay() - epoch : 0;
        if (days < 61)
            return false;
        out.append("<c");
        appendStyle(out, withTime ? DateTime : Date);
        out.append("><v>");
        appendNumber(out, double(days) + (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0);
        out.append("</v></c>");
        return true;
    }

    zipFile m_zip = nullptr;
    std::string m_buffer; // the sheet's rows not yet deflated
    WriteReport m_report;
};

} // namespace

std::unique_ptr<Writer> makeXlsxWriter(const QString& path)
{
    return std::make_unique<XlsxWriter>(path);
}

} // namespace exchange
