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
// from the receive one, the description (comment) as the memory's comment. No tones are set. A record
// without a receive frequency makes no memory (frequency 0 is an empty one) and is counted.
class ChirpWriter : public ListWriter {
public:
    explicit ChirpWriter(const QString& path) : m_out(path)
    {
        m_out.write(std::string_view(kHeader));
        m_out.write(std::string_view("\r\n"));
    }

    WriteReport finish() override
    {
        m_out.finish();
        return m_report;
    }

private:
    // The row after its memory number, which is given in the list's order.
    void formatRecord(const Record& r, bool& renamed, std::string& text) override
    {
        StringOut out{text};
        const QByteArray name = exportedName(Format::Chirp, r, &renamed).toUtf8();
        const double rx = *r.freqRx;
        const char* duplex = "";
        double offset = 0;
        if (r.freqTx && std::llround(*r.freqTx) != std::llround(rx)) {
            duplex = *r.freqTx > rx ? "+" : "-";
            offset = std::fabs(*r.freqTx - rx);
        }
        out.write(',');
        writeCsvField(out, std::string_view(name.constData(), size_t(name.size())));
        out.write(',');
        out.write(megahertz(rx));
        out.write(',');
        out.write(std::string_view(duplex));
        out.write(',');
        out.write(megahertz(offset));
        out.write(std::string_view(",,88.5,88.5,023,NN,023,Tone->Tone,"));
        const QByteArray mode = chirpMode(r.mode).toUtf8();
        out.write(std::string_view(mode.constData(), size_t(mode.size())));
        out.write(std::string_view(",5.00,,,"));
        const QByteArray comment = r.comment.toUtf8();
        writeCsvField(out, std::string_view(comment.constData(), size_t(comment.size())));
        out.write(std::string_view(",,,,\r\n"));
    }

    void writePiece(std::string_view piece) override
    {
        m_out.write(std::to_string(m_report.records + 1));
        m_out.write(piece);
    }

    FileSink m_out;
};

} // namespace

std::unique_ptr<Writer> makeChirpWriter(const QString& path)
{
    return std::make_unique<ChirpWriter>(path);
}

} // namespace exchange
