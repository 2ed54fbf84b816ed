// Each benchmark checks once, before timing, that its work really happens:
// a figure for work that never ran would only look fast.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace orv::bench {

// True when `happened`; otherwise the benchmark fails with `what` and runs no iteration.
inline bool work_happened(benchmark::State& state, bool happened, const std::string& what) {
    if (!happened) state.SkipWithError(("the measured work did not happen: " + what).c_str());
    return happened;
}

}  // namespace orv::bench
