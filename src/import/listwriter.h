#pragma once

#include "writers.h"

#include <vector>

namespace exchange {

// A writer of a receiver's bookmarks, whose format needs every record before it writes: they are kept
// until finish(). A record without a receive frequency makes no bookmark and is counted instead.
class ListWriter : public Writer {
public:
    void add(const Row& row) override
    {
        if (row.isNull(0))
            ++m_withoutFrequency;
        else
            m_records.push_back(row.record());
    }

protected:
    WriteReport startReport() const
    {
        WriteReport report;
        report.withoutFrequency = m_withoutFrequency;
        return report;
    }
    std::vector<Record> m_records;

private:
    qint64 m_withoutFrequency = 0;
};

} // namespace exchange
