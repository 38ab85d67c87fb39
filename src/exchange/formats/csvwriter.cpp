#include "csvfield.h"
#include "filesink.h"
#include "writers.h"

#include <charconv>

namespace exchange {

namespace {

// Our own table: a header of the log's column names, frequencies in hertz, dates as the log keeps them
// (ISO), then the times on air (on_air, as the editor's line shows them) and the receptions (receptions, a
// JSON array), UTF-8 without a byte order mark, CRLF line ends. Values go from the engine to the file as
// bytes.
class CsvWriter : public Writer {
public:
    explicit CsvWriter(const QString& path) : m_out(path)
    {
        for (int c = 0; c < kColumnCount; ++c) {
            if (c)
                m_out.write(',');
            m_out.write(std::string_view(columnName(c)));
        }
        m_out.write(std::string_view(",on_air,receptions\r\n"));
    }

    void add(const Row& row) override
    {
        bool notRadio = false;
        for (int c = 0; c < kColumnCount; ++c) {
            if (c)
                m_out.write(',');
            if (row.isNull(c))
                continue;
            if (c >= 2)
                writeCsvField(m_out, row.utf8(c));
            else if (isRadioFrequency(row.number(c)))
                writeCsvNumber(m_out, row.number(c));
            else
                notRadio = true; // the rest of the record goes, and the file stays one our add takes
        }
        m_out.write(',');
        if (const std::string_view onAir = row.onAir(); !onAir.empty())
            writeCsvField(m_out, onAir);
        m_out.write(',');
        if (const std::string_view receptions = row.receptions(); !receptions.empty())
            writeCsvField(m_out, receptions);
        m_out.write(std::string_view("\r\n"));
        ++m_report.records;
        m_report.notRadio += notRadio;
    }

    WriteReport finish() override
    {
        m_out.finish();
        return m_report;
    }

private:
    FileSink m_out;
    WriteReport m_report;
};

} // namespace

std::unique_ptr<Writer> makeCsvWriter(const QString& path)
{
    return std::make_unique<CsvWriter>(path);
}

} // namespace exchange
