// Each benchmark checks once, before timing, that its work really happens and
// gives its answer: a figure for work that never ran, or that gave a wrong
// answer, would only look fast.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace orv::bench {

// True when `happened`; otherwise the benchmark fails with `what` and runs no iteration.
inline bool work_happened(benchmark::State& state, bool happened, const std::string& what) {
    if (!happened) state.SkipWithError(("the measured work did not happen: " + what).c_str());
    return happened;
}

// True when `got` is the reference `want` (recorded, or worked out another
// way) to within a few parts in 10^12 of its size; otherwise the benchmark
// fails naming both. NaN matches only NaN.
inline bool answer_is(benchmark::State& state, double got, double want, const std::string& what) {
    const bool same = (std::isnan(got) && std::isnan(want)) ||
                      std::abs(got - want) <= 1e-12 * std::max({1.0, std::abs(got), std::abs(want)});
    if (!same) state.SkipWithError(fmt::format("wrong answer: {} is {:.17g}, not {:.17g}", what, got, want).c_str());
    return same;
}

inline bool answer_is(benchmark::State& state, std::uint64_t got, std::uint64_t want, const std::string& what) {
    if (got != want) state.SkipWithError(fmt::format("wrong answer: {} is {}, not {}", what, got, want).c_str());
    return got == want;
}

// The same for a digest of the answer (written in hexadecimal).
inline bool digest_is(benchmark::State& state, std::uint64_t got, std::uint64_t want, const std::string& what) {
    if (got != want) state.SkipWithError(fmt::format("wrong answer: {} is {:#x}, not {:#x}", what, got, want).c_str());
    return got == want;
}

// The same values bit for bit, a missing value (NaN) where the other has one.
inline bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
    return true;
}

}  // namespace orv::bench
