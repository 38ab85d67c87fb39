#pragma once

#include "names.h"
#include "utf8text.h"
#include "writers.h"

#include <optional>
#include <string_view>

namespace exchange {

// What a bookmark is made of: the record's fields as the engine gives them, well-formed UTF-8 (bytes that
// are not are read as Qt reads them, see utf8::sane), valid while the record is being made.
struct BookmarkSource {
    double freqRx = 0;
    std::optional<double> freqTx;
    std::string_view mode, qth, sl, pr, call, comment;
    NameSource name() const { return {freqRx, pr, call, qth}; }
};

// A writer of a receiver's bookmarks. Each record's text is made on its own (in any thread, see
// writeInListOrder), behind a mark: no bookmark (a record without a receive frequency, or one received
// outside the format's range, each counted instead), or a bookmark whose name or group had characters
// replaced, or one that had none; the pieces are then written in the list's order, where what depends on
// the records before (numbers, unique names, tags) is done.
class ListWriter : public PieceWriter {
public:
    explicit ListWriter(Format format) : m_format(format) {}

    void format(const Row& row, std::string& text) override
    {
        if (row.isNull(0)) {
            text.push_back(kNone);
            return;
        }
        if (!inFrequencyRange(m_format, row.number(0))) {
            text.push_back(kOutOfRange);
            return;
        }
        const size_t mark = text.size();
        text.push_back(kKept);
        bool renamed = false;
        BookmarkSource source;
        source.freqRx = row.number(0);
        if (!row.isNull(1))
            source.freqTx = row.number(1);
        // Only bytes that are not UTF-8 are copied, as Qt would read them.
        std::string storage[6];
        source.mode = utf8::sane(row.utf8(4), storage[0]);
        source.qth = utf8::sane(row.utf8(5), storage[1]);
        source.sl = utf8::sane(row.utf8(6), storage[2]);
        source.pr = utf8::sane(row.utf8(7), storage[3]);
        source.call = utf8::sane(row.utf8(9), storage[4]);
        source.comment = utf8::sane(row.utf8(10), storage[5]);
        formatRecord(source, renamed, text);
        if (renamed)
            text[mark] = kRenamed;
    }

    void addFormatted(std::string_view piece) override
    {
        if (piece.empty() || piece[0] == kNone) {
            ++m_report.withoutFrequency;
            return;
        }
        if (piece[0] == kOutOfRange) {
            ++m_report.outOfRange;
            return;
        }
        m_report.renamed += piece[0] == kRenamed;
        writePiece(piece.substr(1));
        ++m_report.records;
    }

protected:
    // Appends one bookmark's text; sets `renamed` when its name or group had characters replaced.
    virtual void formatRecord(const BookmarkSource& record, bool& renamed, std::string& text) = 0;
    // Writes the text formatRecord made, in the list's order.
    virtual void writePiece(std::string_view piece) = 0;
    WriteReport m_report;

private:
    static constexpr char kNone = 'n';
    static constexpr char kOutOfRange = 'o';
    static constexpr char kKept = '-';
    static constexpr char kRenamed = 'r';
    Format m_format;
};

} // namespace exchange
