// Whether two bars, or two series of bars, hold the same values: what a feed
// that sends a bar again unchanged is told apart by, and how much of a series
// that was built again is the one before.
#pragma once

#include "series/bar.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace orv::series {

// Same bits, or both NaN whatever their payloads: a NaN field sent again is
// not new, and a field turning into or out of NaN is a change. A -0 for a 0
// counts as a change too (a study may divide by it).
inline bool same_value(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every field of a bar, so a new field of `Bar` must be named here.
inline bool same_bar(const Bar& a, const Bar& b) {
    static_assert(sizeof(Bar) == sizeof(std::int64_t) + 5 * sizeof(double), "same_bar compares every field of Bar");
    return a.time == b.time && same_value(a.open, b.open) && same_value(a.high, b.high) && same_value(a.low, b.low) &&
           same_value(a.close, b.close) && same_value(a.volume, b.volume);
}

inline bool same_bars(std::span<const Bar> a, std::span<const Bar> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bar(a[i], b[i])) return false;
    return true;
}

// How many leading bars of `a` and `b` are the same bar. Equal bytes are the
// same bar, so long runs are passed over a block at a time; a block whose
// bytes differ is looked at bar by bar, since two NaNs may differ in bytes.
inline std::size_t same_bars_prefix(std::span<const Bar> a, std::span<const Bar> b) {
    static_assert(sizeof(Bar) == sizeof(std::int64_t) + 5 * sizeof(double), "a bar has no padding to compare");
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = std::min(n, i + kBlock);
        if (std::memcmp(&a[i], &b[i], (end - i) * sizeof(Bar)) != 0)
            for (std::size_t j = i; j < end; ++j)
                if (!same_bar(a[j], b[j])) return j;
        i = end;
    }
    return n;
}

}  // namespace orv::series
