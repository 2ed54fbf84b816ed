// Minute bars written to and read back from the bar cache in its tests.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "core/timeframe.hpp"
#include "data/cache_db.hpp"
#include "series/bar.hpp"

namespace orv::test {

inline constexpr core::Timeframe k1m{1, core::TimeUnit::Minute};

inline std::vector<series::Bar> minute_bars(int n, std::int64_t start, double base) {
    std::vector<series::Bar> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        double p = base + (i % 977) * 0.25;
        out.push_back(series::Bar{start + i * 60'000LL, p, p + 1, p - 1, p + 0.5, 10.0 + i});
    }
    return out;
}

inline std::vector<series::Bar> minute_bars(int n, double base = 100) {
    return minute_bars(n, 1'600'000'000'000, base);
}

// A read may fail or come back empty after damage, but every bar it does
// return must be one that was written, unchanged, in time order.
inline void expect_no_wrong_bars(const data::CacheResult<std::vector<series::Bar>>& got,
                                 const std::vector<series::Bar>& written) {
    if (!got) return;
    std::map<std::int64_t, const series::Bar*> by_time;
    for (const auto& b : written) by_time[b.time] = &b;
    std::int64_t last = INT64_MIN;
    for (const auto& b : *got) {
        ASSERT_GT(b.time, last);
        last = b.time;
        auto it = by_time.find(b.time);
        ASSERT_NE(it, by_time.end()) << "a bar that was never written: " << b.time;
        const series::Bar& w = *it->second;
        ASSERT_TRUE(b.open == w.open && b.high == w.high && b.low == w.low && b.close == w.close &&
                    b.volume == w.volume)
            << "changed bar at " << b.time;
    }
}

}  // namespace orv::test
