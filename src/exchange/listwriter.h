#pragma once

#include "writers.h"

namespace exchange {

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
        // What a bookmark is made of: the name's parts, the modulation, the group and the comment.
        static const int kUsed[] = {4, 5, 6, 7, 9, 10}; // mode, qth, sl, pr, call, comment
        formatRecord(row.record(kUsed), renamed, text);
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
    virtual void formatRecord(const Record& record, bool& renamed, std::string& text) = 0;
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
