#pragma once

// What the benchmarks share: a stopwatch, the median of repeated runs, and the engine's floor for a
// list statement.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline double milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline volatile int64_t g_sink;

// The resident set's high-water mark (VmHWM) starts again from the resident set now: a log made by this
// run must not count in the figures after it.
inline void resetHighWater()
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        const bool done = std::fputs("5", clear) >= 0;
        if (std::fclose(clear) == 0 && done)
            return;
    }
    std::printf("cannot reset the high-water mark: the memory figures below count the log's making\n");
}

// What the engine cannot go below for a list of k, fr, qth, pr: prepare, step through every row and read
// each column once, storing nothing. Milliseconds; `rows` gets the number of rows read.
inline double floorMilliseconds(sqlite3* db, const char* sql, int64_t* rows = nullptr)
{
    return milliseconds([&] {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
        int64_t acc = 0;
        int64_t n = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            acc += sqlite3_column_int64(stmt, 0);
            acc += int64_t(sqlite3_column_double(stmt, 1));
            const unsigned char* qth = sqlite3_column_text(stmt, 2);
            acc += qth ? qth[0] + sqlite3_column_bytes(stmt, 2) : 0;
            const unsigned char* pr = sqlite3_column_text(stmt, 3);
            acc += pr ? pr[0] + sqlite3_column_bytes(stmt, 3) : 0;
            ++n;
        }
        sqlite3_finalize(stmt);
        g_sink = acc; // the reads above must not be optimised away
        if (rows)
            *rows = n;
    });
}

} // namespace bench
