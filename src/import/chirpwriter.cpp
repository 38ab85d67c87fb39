#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
#include "modes.h"
#include "names.h"

#include <cmath>

namespace exchange {

namespace {

const char* const kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

std::string megahertz(double hertz)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", std::round(hertz) / 1e6);
    return buf;
}

// CHIRP's generic CSV of radio memories: frequencies in megahertz, a transmit frequency as the shift
// from the receive one, the description (comment) as the memory's comment. No tones are set.
class ChirpWriter : public Writer {
public:
    explicit ChirpWriter(const QString& path) : m_out(path)
    {
        m_out.write(std::string_view(kHeader));
        m_out.write(std::string_view("\r\n"));
    }

    void add(const Row& row) override
    {
        if (row.isNull(0)) { // a memory of frequency 0 is an empty one
            ++m_report.withoutFrequency;
            return;
        }
        const Record r = row.record();
        bool renamed = false;
        const QByteArray name = exportedName(Format::Chirp, r, &renamed).toUtf8();
        const double rx = r.freqRx.value_or(0);
        const char* duplex = "";
        double offset = 0;
        if (r.freqTx && std::llround(*r.freqTx) != std::llround(rx)) {
            duplex = *r.freqTx > rx ? "+" : "-";
            offset = std::fabs(*r.freqTx - rx);
        }
        m_out.write(std::to_string(++m_report.records));
        m_out.write(',');
        writeCsvField(m_out, std::string_view(name.constData(), size_t(name.size())));
        m_out.write(',');
        m_out.write(megahertz(rx));
        m_out.write(',');
        m_out.write(std::string_view(duplex));
        m_out.write(',');
        m_out.write(megahertz(offset));
        m_out.write(std::string_view(",,88.5,88.5,023,NN,023,Tone->Tone,"));
        m_out.write(chirpMode(r.mode));
        m_out.write(std::string_view(",5.00,,,"));
        const QByteArray comment = r.comment.toUtf8();
        writeCsvField(m_out, std::string_view(comment.constData(), size_t(comment.size())));
        m_out.write(std::string_view(",,,,\r\n"));
        m_report.renamed += renamed;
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

std::unique_ptr<Writer> makeChirpWriter(const QString& path)
{
    return std::make_unique<ChirpWriter>(path);
}

} // namespace exchange
