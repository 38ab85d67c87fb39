#include "cnumbers.h"
#include "exchangeerror.h"
#include "filesink.h"
#include "writers.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <xlsxwriter.h>

namespace exchange {

namespace {

// A spreadsheet of the log's columns: the frequencies as numbers, the date as a date (with the time of
// day where the log has one), the header row frozen, the columns wide enough to read. libxlsxwriter
// prints numbers (cells, widths) with the C library's printf, so every call into it runs with the "C"
// locale: under ru_RU a cell would hold 66666,67, which no spreadsheet reads as a number.
class XlsxWriter : public Writer {
public:
    explicit XlsxWriter(const QString& path) : m_path(path)
    {
        const CNumbers c;
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE; // rows go to disk as they come
        m_workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_workbook)
            throw WriteFailure(errno ? errno : EIO);
        m_sheet = workbook_add_worksheet(m_workbook, "Журнал");
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");
        m_dateTime = workbook_add_format(m_workbook);
        format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
        m_wrap = workbook_add_format(m_workbook);
        format_set_text_wrap(m_wrap);
        static const double kWidths[kColumnCount] = {14, 14, 19, 18, 8, 24, 18, 28, 12, 18, 40, 8};
        for (int c = 0; c < kColumnCount; ++c)
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), kWidths[c], nullptr));
        worksheet_freeze_panes(m_sheet, 1, 0);
        for (int c = 0; c < kColumnCount; ++c)
            check(worksheet_write_string(m_sheet, 0, lxw_col_t(c), columnName(c), m_bold));
    }

    ~XlsxWriter() override
    {
        const CNumbers c;
        if (m_workbook)
            workbook_close(m_workbook);
    }

    void add(const Row& row) override
    {
        const CNumbers c;
        const lxw_row_t r = lxw_row_t(++m_report.records);
        for (int c = 0; c < kColumnCount; ++c) {
            if (row.isNull(c))
                continue;
            if (c < 2) {
                check(worksheet_write_number(m_sheet, r, lxw_col_t(c), row.number(c), nullptr));
                continue;
            }
            const std::string text(row.utf8(c));
            lxw_datetime when = {};
            if (c == 2 && readDate(text, when)) {
                check(worksheet_write_datetime(m_sheet, r, lxw_col_t(c), &when,
                                               text.size() > 10 ? m_dateTime : m_date));
                continue;
            }
            check(worksheet_write_string(m_sheet, r, lxw_col_t(c), text.c_str(),
                                         text.find('\n') != std::string::npos ? m_wrap : nullptr));
        }
    }

    WriteReport finish() override
    {
        const CNumbers c;
        lxw_workbook* workbook = m_workbook;
        m_workbook = nullptr;
        // The library writes the rows to a temporary file of its own and never asks whether the writes
        // succeeded: on a full disk the sheet came out cut short, and the export reported success.
        errno = 0;
        if (m_sheet->file && (std::fflush(m_sheet->file) != 0 || std::ferror(m_sheet->file))) {
            const int error = errno ? errno : EIO;
            workbook_close(workbook);
            throw WriteFailure(error);
        }
        errno = 0;
        check(workbook_close(workbook));
        return m_report;
    }

private:
    static bool readDate(const std::string& text, lxw_datetime& when)
    {
        double seconds = 0;
        const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%lf", &when.year, &when.month, &when.day,
                                  &when.hour, &when.min, &seconds);
        when.sec = seconds;
        return n == 3 || n == 6;
    }

    void check(lxw_error error) const
    {
        if (error == LXW_NO_ERROR)
            return;
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
            throw ExchangeError(QStringLiteral(
                "В лист XLSX помещается не больше 1 048 575 записей; сузьте выборку фильтром."));
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw ExchangeError(
                QStringLiteral("В ячейку XLSX помещается не больше 32 767 знаков, а в записи %1 "
                               "текст длиннее; выгрузите такие записи в CSV.")
                    .arg(m_report.records));
        switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            // The library says in English what it was doing; what the user can act on is the system's
            // reason.
            throw WriteFailure(errno ? errno : EIO);
        default:
            throw ExchangeError(QStringLiteral("Файл XLSX не удалось составить (libxlsxwriter: %1).")
                                    .arg(QString::fromUtf8(lxw_strerror(error))));
        }
    }

    QString m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_wrap = nullptr;
    WriteReport m_report;
};

} // namespace

std::unique_ptr<Writer> makeXlsxWriter(const QString& path)
{
    return std::make_unique<XlsxWriter>(path);
}

} // namespace exchange
