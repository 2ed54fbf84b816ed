// Small fixtures shared by the chart model tests.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/chart/mod/chart.hpp"
#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::app::test {

// 2024-03-04 20:00 UTC, the first bar of the hourly fixtures.
inline constexpr std::int64_t kT0 = 1'709'582'400'000;

inline core::Symbol symbol_of(std::string id, double tick = 0.01, std::string zone = "UTC") {
    core::Symbol s;
    s.id = std::move(id);
    s.tick_size = tick;
    s.timezone = std::move(zone);
    return s;
}

inline series::StudyInstance study_of(std::string_view id) {
    const series::BuiltinEntry* entry = series::find_builtin(id);
    EXPECT_NE(entry, nullptr) << id;
    return series::create_study(*entry, series::default_inputs(entry->inputs));
}

// Hourly bars from `start`, closes as given, open = previous close.
inline std::vector<series::Bar> hourly(std::int64_t start, std::vector<double> closes, double volume = 10) {
    std::vector<series::Bar> out;
    double prev = closes.empty() ? 0 : closes.front();
    for (std::size_t i = 0; i < closes.size(); ++i) {
        const double c = closes[i];
        out.push_back(series::Bar{start + std::int64_t(i) * 3'600'000, prev, std::max(prev, c) + 0.5,
                                  std::min(prev, c) - 0.5, c, volume});
        prev = c;
    }
    return out;
}

// Bars have no equality of their own; NaN fields never compare equal.
inline bool same_bars(const std::vector<series::Bar>& a, const std::vector<series::Bar>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].open != b[i].open || a[i].high != b[i].high || a[i].low != b[i].low ||
            a[i].close != b[i].close || a[i].volume != b[i].volume)
            return false;
    return true;
}

// The day flags of a whole series found afresh, to check the ones a chart keeps.
inline std::vector<std::uint8_t> chart_day_flags(std::span<const series::Bar> bars, core::TimeUnit unit,
                                                 const date::time_zone* zone) {
    std::vector<std::uint8_t> flags;
    series::refresh_day_flags(flags, bars, 0, unit, zone);
    return flags;
}

}  // namespace orv::app::test
