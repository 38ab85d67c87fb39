#pragma once

#include <QString>
#include <cstdint>

namespace exchange {

// A new log of `count` synthetic observations, the same file for the same seed: the load for
// benchmarks and for trying big logs.
inline constexpr uint64_t kDefaultSeed = 1;
inline constexpr qint64 kMaxGenerated = 100'000'000;
void generateLog(const QString& path, qint64 count, uint64_t seed = kDefaultSeed);

} // namespace exchange
