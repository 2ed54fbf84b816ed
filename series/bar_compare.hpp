// Whether two bars, or two series of bars, hold the same values: what a feed
// that sends a bar again unchanged is told apart by.
#pragma once

#include "series/bar.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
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

}  // namespace orv::series
