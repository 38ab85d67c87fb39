#include "csvfield.h"
#include "filesink.h"
#include "listwriter.h"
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
template <typename Out> void writeMegahertz(Out& out, qint64 hertz)
{
    char buf[32];
    char* end = std::to_chars(buf, buf + 20, hertz / 1000000).ptr;
    *end++ = '.';
    qint64 rest = hertz % 1000000;
    for (int i = 5; i >= 0; --i, rest /= 10)
        end[i] = char('0' + rest % 10);
    out.write(std::string_view(buf, size_t(end + 6 - buf)));
}

// CHIRP's generic CSV of radio memories: frequencies in megahertz, a transmit frequency as the shift
// from the receive one, the description (comment) as the memory's comment. Its reader since 2023 refuses
// a row without a power level, so every memory gets 50 W, one of the generic radio's own levels; names
// go in Latin letters, which radios show (see exportedName), and a record with nothing to name it by
// makes an unnamed memory. No tones are set. A record without a receive frequency (frequency 0 is an
// empty memory) or received outside the radio's range makes no memory and is counted.
class ChirpWriter : public ListWriter {
public:
    explicit ChirpWriter(const QString& path) : ListWriter(Format::Chirp), m_out(path)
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
    void formatRecord(const BookmarkSource& r, bool& renamed, std::string& text) override
    {
        thread_local std::string name;
        StringOut out{text};
        name.clear();
        appendExportedName(Format::Chirp, r.name(), &renamed, name);
        const qint64 rx = std::llround(r.freqRx);
        // A transmit frequency the radio cannot reach is no shift: the memory then does not transmit.
        const char* duplex = "";
        qint64 offset = 0;
        if (r.freqTx && !inFrequencyRange(Format::Chirp, *r.freqTx)) {
            duplex = "off";
        } else if (r.freqTx && std::llround(*r.freqTx) != rx) {
            const qint64 tx = std::llround(*r.freqTx);
            duplex = tx > rx ? "+" : "-";
            offset = tx > rx ? tx - rx : rx - tx;
        }
        out.write(',');
        writeCsvField(out, name);
        out.write(',');
        writeMegahertz(out, rx);
        out.write(',');
        out.write(std::string_view(duplex));
        out.write(',');
        writeMegahertz(out, offset);
        out.write(std::string_view(",,88.5,88.5,023,NN,023,Tone->Tone,"));
        out.write(chirpMode(r.mode));
        out.write(std::string_view(",5.00,,50W,"));
        writeCsvField(out, r.comment);
        out.write(std::string_view(",,,,\r\n"));
    }

    void writePiece(std::string_view piece) override
    {
        char number[24];
        const auto end = std::to_chars(number, number + sizeof number, m_report.records + 1).ptr;
        m_out.write(std::string_view(number, size_t(end - number)));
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
