#include "csvfield.h"
#include "filesink.h"
#include "latin.h"
#include "modes.h"
#include "names.h"
#include "writers.h"

#include <charconv>
#include <cmath>

namespace exchange {

namespace {

const char* const kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

// CHIRP's generic radio keeps names of up to this many characters.
constexpr qsizetype kLongestName = 999;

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

// CHIRP's generic CSV of radio memories: frequencies in megahertz, a transmit frequency as the shift
// from the receive one, the description (comment) as the memory's comment. Its reader since 2023 refuses
// a row without a power level, so every memory gets 50 W, one of the generic radio's own levels; names
// go in Latin letters, which radios show, and a record with nothing to name it by makes an unnamed memory. No
// tones are set. A record received outside the radio's range is left out and counted.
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
        if (!inFrequencyRange(Format::Chirp, *r.freqRx)) {
            ++m_report.outOfRange;
            return;
        }
        bool renamed = false;
        QString latin = asciiLatin(replaceForbidden(memoryName(r), {}, QLatin1Char(' '), &renamed), &renamed);
        if (latin.size() > kLongestName) {
            latin.truncate(kLongestName);
            renamed = true;
        }
        const QByteArray name = latin.toLatin1();
        const qint64 rx = std::llround(*r.freqRx);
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
        m_out.write(std::to_string(++m_report.records));
        m_out.write(',');
        writeCsvField(m_out, std::string_view(name.constData(), size_t(name.size())));
        m_out.write(',');
        writeMegahertz(m_out, rx);
        m_out.write(',');
        m_out.write(std::string_view(duplex));
        m_out.write(',');
        writeMegahertz(m_out, offset);
        m_out.write(std::string_view(",,88.5,88.5,023,NN,023,Tone->Tone,"));
        m_out.write(chirpMode(r.mode));
        m_out.write(std::string_view(",5.00,,50W,"));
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
