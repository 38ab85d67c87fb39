#include "listspectrum.h"

#include "connection.h"
#include "query.h"

#include <cmath>
#include <limits>

namespace data {

namespace {

// Probes kept between pictures: the rows a pan or a zoom bisects again are mostly the same ones.
constexpr size_t kKeptProbes = 200000;

} // namespace

ListSpectrum::ListSpectrum(Query& list)
    : m_list(list), m_keyColumn(list.field(QStringLiteral("k")).index()),
      m_byKey(list.connection()->handle(), QStringLiteral("select freq_rx, sl from log where k = ?1"))
{
}

const ListSpectrum::Probe& ListSpectrum::probe(int row)
{
    if (const auto it = m_probes.find(row); it != m_probes.end())
        return it->second;
    if (m_probes.size() >= kKeptProbes)
        m_probes.clear();
    Probe p{std::numeric_limits<double>::quiet_NaN(), QString()};
    m_byKey.reset();
    m_byKey.bind(1, m_list.value(row, m_keyColumn).toLongLong());
    if (m_byKey.step()) {
        if (!m_byKey.isNull(0))
            p.frequency = m_byKey.columnDouble(0);
        p.service = m_byKey.columnText(1);
    }
    m_byKey.reset();
    return m_probes.emplace(row, std::move(p)).first->second;
}

double ListSpectrum::frequency(int row)
{
    return probe(row).frequency;
}

QString ListSpectrum::service(int row)
{
    return probe(row).service;
}

// The first row in [low, high) whose frequency is at or above hz (a record without one is below all).
int ListSpectrum::lowerBound(double hz, int low, int high)
{
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const double f = probe(middle).frequency;
        if (std::isnan(f) || f < hz)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::vector<ListSpectrum::Column> ListSpectrum::columns(const std::vector<double>& edges)
{
    std::vector<Column> out;
    if (edges.size() < 2)
        return out;
    out.reserve(edges.size() - 1);
    const int rows = m_list.rowsRead();
    // Each edge is found above the one before it, and below the place the last edge has.
    const int end = lowerBound(edges.back(), 0, rows);
    int previous = lowerBound(edges.front(), 0, end);
    for (size_t i = 1; i < edges.size(); ++i) {
        const int next = i + 1 == edges.size() ? end : lowerBound(edges[i], previous, end);
        out.push_back(Column{previous, next - previous});
        previous = next;
    }
    return out;
}

void ListSpectrum::forget()
{
    m_probes.clear();
}

} // namespace data
