#include "csvtable.h"
#include "exchangeerror.h"
#include "modes.h"
#include "readers.h"
#include "textinput.h"

#include <cmath>
#include <map>

namespace exchange {

namespace {

// CHIRP's own columns the log has no place for, kept with the record (Location is the memory's number,
// which the export gives anew in the list's order).
const char* const kKeptColumns[] = {"Tone",       "rToneFreq", "cToneFreq", "DtcsCode", "DtcsPolarity",
                                    "RxDtcsCode", "CrossMode", "TStep",     "Skip",     "Power",
                                    "URCALL",     "RPT1CALL",  "RPT2CALL",  "DVCODE"};

// The two tables CHIRP reads as CSV: its generic one, and RT Systems' (which it reads with a driver of its
// own), each with its columns found by name in the file's own header.
struct Layout {
    const char* frequency;
    const char* transmit; // nullptr: Duplex and Offset give it
    const char* mode;
    const char* name;
    const char* comment;
    bool chirp;
};

const Layout kChirp = {"Frequency", nullptr, "Mode", "Name", "Comment", true};
const Layout kRtSystems = {
    "Receive Frequency", "Transmit Frequency", "Operating Mode", "Name", "Comment", false};

} // namespace

// CHIRP's generic CSV: columns found by their header names, comment lines (#) read past, memories with
// frequency 0 (empty slots) dropped. Name goes to the owner (pr), Comment to the description; Duplex and
// Offset give the transmit frequency: none for `off` (receive only), the receive one for simplex. As
// CHIRP does, a row may have more fields than the header (the rest is read past) or fewer (the missing
// ones are empty), as spreadsheets save it. Tones, power, steps and the like are kept with the record.
void readChirp(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    std::map<std::string, size_t> columns;
    const Layout* layout = nullptr;
    readCsvTable(text, fileName, {',', true}, [&](const CsvRecord& row) {
        if (!layout) {
            for (size_t i = 0; i < row.fields.size(); ++i)
                columns.emplace(std::string(trimmed(row.fields[i])), i);
            layout = columns.count(kChirp.frequency)       ? &kChirp
                     : columns.count(kRtSystems.frequency) ? &kRtSystems
                                                           : nullptr;
            if (!layout)
                throw ExchangeError(
                    fileName, row.line,
                    QStringLiteral("в заголовке нет столбца Frequency: это не таблица памяти CHIRP."));
            return;
        }
        const auto field = [&](const char* name) -> std::string_view {
            const auto it = name ? columns.find(name) : columns.end();
            return it == columns.end() || it->second >= row.fields.size()
                       ? std::string_view()
                       : std::string_view(row.fields[it->second]);
        };
        const std::optional<double> hz =
            parseFrequency(field(layout->frequency), 1e6, fileName, row.line, "частота Frequency");
        if (!hz || *hz == 0)
            return;
        Record r;
        r.line = row.line;
        // CHIRP keeps whole hertz.
        r.freqRx = std::round(*hz);
        if (!layout->chirp) {
            // RT Systems writes the transmit frequency itself.
            const std::optional<double> transmit =
                parseFrequency(field(layout->transmit), 1e6, fileName, row.line, "частота передачи");
            r.freqTx = transmit && *transmit != 0 ? std::round(*transmit) : *r.freqRx;
        } else {
            const QString duplex = fromUtf8(trimmed(field("Duplex")));
            const std::optional<double> offset =
                parseFrequency(field("Offset"), 1e6, fileName, row.line, "сдвиг Offset");
            const double shift = offset ? std::round(*offset) : 0;
            if (duplex == QStringLiteral("off"))
                ; // receive only: no transmit frequency
            else if (duplex == QStringLiteral("+"))
                r.freqTx = frequencyInHertz(*r.freqRx + shift, 1, fileName, row.line, "частота передачи");
            else if (duplex == QStringLiteral("-"))
                r.freqTx = frequencyInHertz(*r.freqRx - shift, 1, fileName, row.line, "частота передачи");
            else if (duplex == QStringLiteral("split"))
                r.freqTx = shift != 0 ? std::optional<double>(shift) : std::nullopt;
            else
                r.freqTx = r.freqRx; // simplex
            // A shift the memory does not use, which CHIRP keeps.
            if ((duplex.isEmpty() || duplex == QStringLiteral("off")) && shift != 0)
                r.kept.emplace_back(QStringLiteral("Offset"), fromUtf8(trimmed(field("Offset"))));
        }
        r.pr = fromUtf8(trimmed(field(layout->name)));
        r.mode = modeFromChirp(fromUtf8(field(layout->mode)));
        r.comment = fromUtf8(field(layout->comment));
        if (layout->chirp) {
            if (const std::string_view mode = trimmed(field("Mode")); !mode.empty())
                r.kept.emplace_back(QStringLiteral("Mode"), fromUtf8(mode));
            for (const char* name : kKeptColumns) {
                const std::string_view value = field(name);
                if (!value.empty())
                    r.kept.emplace_back(QString::fromLatin1(name), fromUtf8(value));
            }
        }
        take(r);
    });
}

} // namespace exchange
