/*
 * Reads a radio's memory table row by row through a callback. The first row fixes the column
 * positions and the width, and each later row becomes at most one record, with megahertz turned
 * into whole hertz. A bad row throws, so no partial list is returned.
 */
#include "csvtable.h"
#include "modes.h"
#include "readers.h"
#include "textinput.h"
#include "toolerror.h"

#include <cmath>
#include <map>

namespace exchange {

using logtool::ToolError;

// CHIRP's generic CSV: columns found by their header names, comment lines (#) read past, memories with
// frequency 0 (empty slots) dropped. Name goes to the owner (pr), Comment to the description; Duplex and
// Offset give the transmit frequency. Tones, power and steps have no place in the log.
std::vector<Record> readChirp(const QByteArray& bytes, const QString& fileName)
{
    const std::string_view text = withoutBom(bytes);
    requireUtf8Text(text, fileName);
    std::map<std::string, size_t> columns;
    size_t width = 0;
    std::vector<Record> records;
    readCsvTable(text, fileName, {',', true}, [&](const CsvRecord& row) {
        // A zero width means the header has not been seen yet.
        if (!width) {
            // When a name occurs twice in the header, the later column wins.
            for (size_t i = 0; i < row.fields.size(); ++i)
                columns[std::string(trimmed(row.fields[i]))] = i;
            width = row.fields.size();
            if (!columns.count("Frequency"))
                throw ToolError(
                    fileName, row.line,
                    QStringLiteral("в заголовке нет столбца Frequency: это не таблица памяти CHIRP."));
            return;
        }
        if (row.fields.size() != width)
            throw ToolError(
                fileName, row.line,
                QStringLiteral("полей %1, а в заголовке столбцов %2.").arg(row.fields.size()).arg(width));
        // A column absent from the header reads as empty text, so Frequency is the only one
        // required.
        const auto field = [&](const char* name) -> std::string_view {
            const auto it = columns.find(name);
            return it == columns.end() ? std::string_view() : std::string_view(row.fields[it->second]);
        };
        const std::optional<double> mhz =
            parseNumber(field("Frequency"), fileName, row.line, "частота Frequency");
        if (!mhz || *mhz == 0)
            return;
        Record r;
        r.line = row.line;
        // Rounding removes the binary error of the product: 145.6 gives exactly 145600000.
        r.freqRx = double(std::llround(*mhz * 1e6));
        const std::optional<double> offset = parseNumber(field("Offset"), fileName, row.line, "сдвиг Offset");
        const std::string_view duplex = trimmed(field("Duplex"));
        // Without a nonzero offset the transmit frequency stays empty, whatever Duplex says; so it
        // does for a Duplex value other than the three below.
        if (offset && *offset != 0) {
            const double shift = double(std::llround(*offset * 1e6));
            // With 145.6 and an offset of 0.6, "-" gives 145000000. For "split" the offset is the
            // transmit frequency itself: 438.5 gives 438500000.
            if (duplex == "+")
                r.freqTx = *r.freqRx + shift;
            else if (duplex == "-")
                r.freqTx = *r.freqRx - shift;
            else if (duplex == "split")
                r.freqTx = shift;
        }
        r.pr = fromUtf8(trimmed(field("Name")));
        r.mode = modeFromChirp(fromUtf8(field("Mode")));
        r.comment = fromUtf8(field("Comment"));
        records.push_back(std::move(r));
    });
    return records;
}

} // namespace exchange
