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
// a row without a power level, so a memory gets 50 W, one of the generic radio's own levels, unless its
// file had its own; names go in Latin letters, which radios show (see exportedName), and a record with
// nothing to name it by makes an unnamed memory. Tones, steps, skip and the like are those the record
// kept from a CHIRP file, else none. A record without a receive frequency (frequency 0 is an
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
        // A shift the memory does not use, as the file had it.
        const QString unused = offset == 0 ? keptValue(r, QStringLiteral("Offset")) : QString();
        if (unused.isEmpty())
            writeMegahertz(m_out, offset);
        else
            writeText(m_out, unused);
        // The memory's own fields as its file had them, else those of a plain memory.
        const auto kept = [&](const char* name, const char* plain) {
            m_out.write(',');
            for (const auto& [field, value] : r.kept) {
                if (field == QLatin1String(name)) {
                    writeText(m_out, value);
                    return;
                }
            }
            m_out.write(std::string_view(plain)); // as CSV needs no quoting
        };
        kept("Tone", "");
        kept("rToneFreq", "88.5");
        kept("cToneFreq", "88.5");
        kept("DtcsCode", "023");
        kept("DtcsPolarity", "NN");
        kept("RxDtcsCode", "023");
        kept("CrossMode", "Tone->Tone");
        m_out.write(',');
        // The file's own name of the mode while the record's modulation is still the one it stands for.
        const QString mode = keptValue(r, QStringLiteral("Mode"));
        m_out.write(!mode.isEmpty() && modeFromChirp(mode).compare(r.mode, Qt::CaseInsensitive) == 0
                        ? mode
                        : chirpMode(r.mode));
        kept("TStep", "5.00");
        kept("Skip", "");
        kept("Power", "50W");
        m_out.write(',');
        writeText(m_out, r.comment);
        kept("URCALL", "");
        kept("RPT1CALL", "");
        kept("RPT2CALL", "");
        kept("DVCODE", "");
        m_out.write(std::string_view("\r\n"));
    }

    FileSink m_out;
};

} // namespace

std::unique_ptr<Writer> makeChirpWriter(const QString& path)
{
    return std::make_unique<ChirpWriter>(path);
}

} // namespace exchange
