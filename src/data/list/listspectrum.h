#pragma once

// How the records of a list spread over the spectrum, for a chart: for the edges of its columns, how
// many of the list's records fall in each. The list is in frequency order, so a column's records are
// the rows between two places found by bisecting the list; each probe reads one record's frequency by
// its key. A picture costs a few index lookups per column, whatever the size of the list.

#include "sqlite.h"

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace data {

class Query;

class ListSpectrum {
public:
    // Rows [first, first + count) of the list; `first` is where the column starts even when empty.
    struct Column {
        int first = 0;
        int count = 0;
    };

    // `list` is open, in the order of its statement (freq_rx, then k), with a column "k".
    explicit ListSpectrum(Query& list);

    // The columns [edges[i], edges[i + 1]) in hertz, for ascending edges. Rows still being read are
    // left out; records without a frequency stand before every column.
    std::vector<Column> columns(const std::vector<double>& edges);

    // A row's receive frequency in hertz (NaN for none) and service (sl).
    double frequency(int row);
    QString service(int row);

    // The list changed: what was read of its rows is forgotten.
    void forget();

private:
    struct Probe {
        double frequency;
        QString service;
    };
    const Probe& probe(int row);
    int lowerBound(double hz, int low, int high);

    Query& m_list;
    int m_keyColumn;
    Statement m_byKey;
    std::unordered_map<int, Probe> m_probes; // by row
};

} // namespace data
