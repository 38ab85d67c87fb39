#pragma once

#include "writers.h"

#include <vector>

namespace exchange {

// A writer of a receiver's bookmarks, whose format needs every record before it writes: they are kept
// until finish(). A record without a receive frequency, or received outside the format's range, makes no
// bookmark and is counted instead.
class ListWriter : public Writer {
public:
    explicit ListWriter(Format format) : m_format(format) {}

    void add(const Row& row) override
    {
        if (row.isNull(0))
            ++m_withoutFrequency;
        else if (!inFrequencyRange(m_format, row.number(0)))
            ++m_outOfRange;
        else
            m_records.push_back(row.record());
    }

protected:
    WriteReport startReport() const
    {
        WriteReport report;
        report.withoutFrequency = m_withoutFrequency;
        report.outOfRange = m_outOfRange;
        return report;
    }
    std::vector<Record> m_records;

private:
    Format m_format;
    qint64 m_withoutFrequency = 0;
    qint64 m_outOfRange = 0;
};

} // namespace exchange
