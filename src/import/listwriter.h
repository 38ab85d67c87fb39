#pragma once

#include "writers.h"

namespace exchange {

// A writer of a receiver's bookmarks, written as the records come. A record without a receive frequency
// makes no bookmark and is counted instead.
class ListWriter : public Writer {
public:
    void add(const Row& row) override
    {
        if (row.isNull(0)) {
            ++m_report.withoutFrequency;
            return;
        }
        bool renamed = false;
        write(row.record(), renamed);
        m_report.renamed += renamed;
        ++m_report.records;
    }

protected:
    // Writes one bookmark; `renamed` is set when its name or group had characters replaced.
    virtual void write(const Record& record, bool& renamed) = 0;
    WriteReport m_report;
};

} // namespace exchange
