// The newest values of a series in one run, and the pivot test over such a
// run, shared by the pivot marks and the turning points of Zig Zag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "series/lanes.hpp"

namespace orv::series {

// The newest `span` values of a series, each kept twice over so that they
// read oldest first in one run, whatever the slot of the newest.
struct NewestRun {
    std::vector<double> slots;  // 2 * span
    std::size_t span = 1;
    std::size_t at = 0;  // the slot of the next value
    std::uint64_t pushes = 0;

    explicit NewestRun(std::size_t n = 1) : slots(2 * n, 0.0), span(n) {}
    void push(double v) {
        slots[at] = v;
        slots[at + span] = v;
        if (++at == span) at = 0;
        ++pushes;
    }
    // The newest span values, oldest first, once as many were pushed.
    const double* oldest_first() const { return slots.data() + at; }
};

namespace detail {

// Whether any of start[dir * k] for k from 1 to n is beyond c (`strict`:
// or level with it), a few at a time from start outward.
template <bool Highs>
inline bool any_beyond(const double* start, std::size_t n, std::ptrdiff_t dir, double c, bool strict) {
    for (std::size_t from = 1; from <= n; from += 4) {
        const std::size_t to = std::min(from + 4, n + 1);
        bool beyond = false;
        for (std::size_t k = from; k < to; ++k) {
            const double v = start[dir * std::ptrdiff_t(k)];
            beyond |= Highs ? (v > c) | (strict & (v == c)) : (v < c) | (strict & (v == c));
        }
        if (beyond) return true;
    }
    return false;
}

}  // namespace detail

// Whether the value at w[left] of a run of left + 1 + right values (oldest
// first) is a pivot: every value before it beyond it (below a high), none of
// those after it beyond it, NaN ones (never beyond) passed over. The sides
// are compared from the candidate outward, a few values at a time without a
// branch each: a candidate is nearly always beaten close to itself.
template <bool Highs>
bool tops_sides(const double* w, std::size_t left, std::size_t right) {
    const double* c = w + left;
    const std::size_t both = std::min(left, right);
    // Four on each side at a time, two to a register.
    const lanes::Pair cs = {*c, *c};
    std::size_t from = 1;
    for (; from + 3 <= both; from += 4) {
        lanes::Pair b0, b1, a0, a1;
        std::memcpy(&b0, c - from - 3, sizeof b0);
        std::memcpy(&b1, c - from - 1, sizeof b1);
        std::memcpy(&a0, c + from, sizeof a0);
        std::memcpy(&a1, c + from + 2, sizeof a1);
        const lanes::PairMask beaten =
            Highs ? (b0 >= cs) | (b1 >= cs) | (a0 > cs) | (a1 > cs) : (b0 <= cs) | (b1 <= cs) | (a0 < cs) | (a1 < cs);
        if ((beaten[0] | beaten[1]) != 0) return false;
    }
    bool beaten = false;
    for (std::size_t k = from; k <= both; ++k) {
        const double before = c[-std::ptrdiff_t(k)];
        const double after = c[k];
        beaten |= Highs ? (before >= *c) | (after > *c) : (before <= *c) | (after < *c);
    }
    if (beaten) return false;
    if (left > both && detail::any_beyond<Highs>(c - both, left - both, -1, *c, true)) return false;
    if (right > both && detail::any_beyond<Highs>(c + both, right - both, 1, *c, false)) return false;
    return true;
}

}  // namespace orv::series
