#pragma once

#include "writers.h"

#include <vector>

namespace exchange {

// A writer whose format needs every record before it writes: they are kept until finish().
class ListWriter : public Writer {
public:
    void add(const Row& row) override { m_records.push_back(row.record()); }

protected:
    std::vector<Record> m_records;
};

} // namespace exchange
