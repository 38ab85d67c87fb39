#pragma once

// The Table of Frequency Allocations of ITU Region 1 that the program ships: which services the Radio
// Regulations give the band a frequency lies in, named in Russian, primary services in capitals as the
// Table prints them.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

namespace data {

struct Allocation {
    bool primary = false;
    QString service; // in Russian, the name in capitals when primary: «ЛЮБИТЕЛЬСКАЯ», «радиолокационная»
};

// One band of the Table: lowHz ≤ f < highHz, its services in the Table's order, primary first.
struct Band {
    double lowHz = 0;
    double highHz = 0;
    std::vector<Allocation> services;
    QString footnotes; // the Regulations' footnote numbers, «5.140, 5.141»
};

class BandPlan {
public:
    // The shipped table (read once, on first use).
    static const BandPlan& region1();

    // From the two tables' text: the allocations and the services' names (with a column `name-ru`).
    BandPlan(const QByteArray& allocations, const QByteArray& services);

    // The band that holds `hz`, or nullptr outside the Table (below 0 or from its top on).
    const Band* bandAt(double hz) const;
    // The bands in frequency order, touching one another.
    const std::vector<Band>& bands() const { return m_bands; }

private:
    std::vector<Band> m_bands;
};

// A service's Russian name for the Table's English one, qualifiers and all: "Fixed-Satellite
// (space-to-Earth)" → «фиксированная спутниковая (космос-Земля)», or for a primary service
// «ФИКСИРОВАННАЯ СПУТНИКОВАЯ (космос-Земля)», the name in capitals as the Table prints it.
// `names` maps the base names.
QString russianService(const QString& english, const QHash<QString, QString>& names, bool primary);

} // namespace data
