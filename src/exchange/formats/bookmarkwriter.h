#pragma once

#include "format.h"
#include "writers.h"

#include <array>

namespace exchange {

// A writer of a receiver's bookmarks. A record without a receive frequency, or one received outside the
// format's range, makes no bookmark and is counted; the others come to write() with the texts a bookmark
// is made of, in the list's order.
class BookmarkWriter : public Writer {
public:
    explicit BookmarkWriter(Format format) : m_format(format) {}

    void add(const Row& row) final
    {
        if (row.isNull(0)) {
            ++m_report.withoutFrequency;
            return;
        }
        if (!inFrequencyRange(m_format, row.number(0))) {
            ++m_report.outOfRange;
            return;
        }
        // mode, qth, sl, pr, call, comment
        static constexpr std::array<int, 6> kTexts = {4, 5, 6, 7, 9, 10};
        bool renamed = false;
        write(row.record(kTexts), renamed);
        m_report.renamed += renamed;
        ++m_report.records;
    }

protected:
    // Writes one bookmark; sets `renamed` when its name or group had characters replaced.
    virtual void write(const Record& record, bool& renamed) = 0;
    WriteReport m_report;

private:
    Format m_format;
};

} // namespace exchange
