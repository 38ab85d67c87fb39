#include "csvtable.h"
#include "exchangeerror.h"
#include "modes.h"
#include "readers.h"
#include "textinput.h"

#include <cmath>
#include <map>

namespace exchange {

// CHIRP's generic CSV: columns found by their header names, comment lines (#) read past, memories with
// frequency 0 (empty slots) dropped. Name goes to the owner (pr), Comment to the description; Duplex and
// Offset give the transmit frequency. Tones, power and steps have no place in the log.
void readChirp(const QByteArray& bytes, const QString& fileName, const RecordSink& take)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    std::map<std::string, size_t> columns;
    size_t width = 0;
    readCsvTable(text, fileName, {',', true}, [&](const CsvRecord& row) {
        if (!width) {
            for (size_t i = 0; i < row.fields.size(); ++i)
                columns[std::string(trimmed(row.fields[i]))] = i;
            width = row.fields.size();
            if (!columns.count("Frequency"))
                throw ExchangeError(
                    fileName, row.line,
                    QStringLiteral("в заголовке нет столбца Frequency: это не таблица памяти CHIRP."));
            return;
        }
        if (row.fields.size() != width)
            throw ExchangeError(
                fileName, row.line,
                QStringLiteral("полей %1, а в заголовке столбцов %2.").arg(row.fields.size()).arg(width));
        const auto field = [&](const char* name) -> std::string_view {
            const auto it = columns.find(name);
            return it == columns.end() ? std::string_view() : std::string_view(row.fields[it->second]);
        };
        const std::optional<double> hz =
            parseFrequency(field("Frequency"), 1e6, fileName, row.line, "частота Frequency");
        if (!hz || *hz == 0)
            return;
        Record r;
        r.line = row.line;
        // CHIRP keeps whole hertz.
        r.freqRx = std::round(*hz);
        const std::optional<double> offset =
            parseFrequency(field("Offset"), 1e6, fileName, row.line, "сдвиг Offset");
        const std::string_view duplex = trimmed(field("Duplex"));
        if (offset && *offset != 0) {
            const double shift = std::round(*offset);
            if (duplex == "+")
                r.freqTx = frequencyInHertz(*r.freqRx + shift, 1, fileName, row.line, "частота передачи");
            else if (duplex == "-")
                r.freqTx = frequencyInHertz(*r.freqRx - shift, 1, fileName, row.line, "частота передачи");
            else if (duplex == "split")
                r.freqTx = shift;
        }
        r.pr = fromUtf8(trimmed(field("Name")));
        r.mode = modeFromChirp(fromUtf8(field("Mode")));
        r.comment = fromUtf8(field("Comment"));
        take(r);
    });
}

} // namespace exchange
