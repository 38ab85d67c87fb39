#include "bookmarkwriter.h"
#include "csvfield.h"
#include "filesink.h"
#include "modes.h"
#include "names.h"

#include <charconv>
#include <cmath>

namespace exchange {

namespace {

const char* const kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

// Whole hertz in megahertz with six decimals, made from the digits: the same in every locale, and exact.
void writeMegahertz(FileSink& out, qint64 hertz)
{
    char buf[32];
    char* end = std::to_chars(buf, buf + 20, hertz / 1000000).ptr;
    *end++ = '.';
    qint64 rest = hertz % 1000000;
    for (int i = 5; i >= 0; --i, rest /= 10)
        end[i] = char('0' + rest % 10);
    out.write(std::string_view(buf, size_t(end + 6 - buf)));
}

void writeText(FileSink& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    writeCsvField(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

// CHIRP's generic CSV of radio memories: frequencies in megahertz, a transmit frequency as the shift
// from the receive one, the description (comment) as the memory's comment. Its reader since 2023 refuses
// a row without a power level, so every memory gets 50 W, one of the generic radio's own levels; names
// go in Latin letters, which radios show (see exportedName), and a record with nothing to name it by
// makes an unnamed memory. No tones are set. A record without a receive frequency (frequency 0 is an
// empty memory) or received outside the radio's range makes no memory and is counted.
class ChirpWriter : public BookmarkWriter {
public:
    explicit ChirpWriter(const QString& path) : BookmarkWriter(Format::Chirp), m_out(path)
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
    void write(const Record& r, bool& renamed) override
    {
        char number[24];
        const auto end = std::to_chars(number, number + sizeof number, m_report.records + 1).ptr;
        m_out.write(std::string_view(number, size_t(end - number)));
        const qint64 rx = std::llround(*r.freqRx);
        // Only a transmit frequency equal to the receive one is simplex: a record without one, or with one
        // the radio cannot reach, makes a memory that does not transmit.
        const char* duplex = "";
        qint64 offset = 0;
        if (!r.freqTx || !inFrequencyRange(Format::Chirp, *r.freqTx)) {
            duplex = "off";
        } else if (r.freqTx && std::llround(*r.freqTx) != rx) {
            const qint64 tx = std::llround(*r.freqTx);
            duplex = tx > rx ? "+" : "-";
            offset = tx > rx ? tx - rx : rx - tx;
        }
        m_out.write(',');
        writeText(m_out, exportedName(Format::Chirp, r, &renamed));
        m_out.write(',');
        writeMegahertz(m_out, rx);
        m_out.write(',');
        m_out.write(std::string_view(duplex));
        m_out.write(',');
        writeMegahertz(m_out, offset);
        m_out.write(std::string_view(",,88.5,88.5,023,NN,023,Tone->Tone,"));
        m_out.write(chirpMode(r.mode));
        m_out.write(std::string_view(",5.00,,50W,"));
        writeText(m_out, r.comment);
        m_out.write(std::string_view(",,,,\r\n"));
    }

    FileSink m_out;
};

} // namespace

std::unique_ptr<Writer> makeChirpWriter(const QString& path)
{
    return std::make_unique<ChirpWriter>(path);
}

} // namespace exchange
