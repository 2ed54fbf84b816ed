// Made-up minute bars for benchmarks: a deterministic random walk with wicks.
#pragma once

#include "series/bar.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::bench {

// Another `seed` (non-zero) gives another walk over the same times.
inline std::vector<series::Bar> random_walk(std::size_t n, std::uint64_t seed = 0x9E3779B97F4A7C15ull) {
    std::vector<series::Bar> bars;
    bars.reserve(n);
    std::uint64_t state = seed;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state % 2001) / 1000.0 - 1.0;  // -1 .. 1
    };
    double price = 100;
    for (std::size_t i = 0; i < n; ++i) {
        const double open = price;
        const double close = std::max(1.0, open + next());
        const double high = std::max(open, close) + (next() + 1) * 0.5;
        const double low = std::max(0.5, std::min(open, close) - (next() + 1) * 0.5);
        bars.push_back(series::Bar{std::int64_t(i) * 60'000, open, high, low, close, 1000});
        price = close;
    }
    return bars;
}

// The hourly bars the study catalogue is timed and checked over: a walk of
// small relative moves from 100, so every study sees realistic prices.
inline std::vector<series::Bar> hourly_walk(std::size_t n) {
    std::vector<series::Bar> out;
    out.reserve(n);
    std::uint64_t seed = 42;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return double((seed >> 11) & 0xFFFFF) / double(0xFFFFF);
    };
    double price = 100.0;
    const std::int64_t start = 1'600'000'000'000;
    for (std::size_t i = 0; i < n; ++i) {
        const double open = price;
        const double close = open * (1.0 + (next() - 0.5) * 0.01);
        const double high = std::max(open, close) * (1.0 + next() * 0.004);
        const double low = std::min(open, close) * (1.0 - next() * 0.004);
        out.push_back(series::Bar{start + std::int64_t(i) * 3'600'000, open, high, low, close, 100.0 + next() * 900.0});
        price = close;
    }
    return out;
}

}  // namespace orv::bench
