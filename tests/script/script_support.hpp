// Bars and helpers shared by the script engine tests.
#pragma once

#include <cmath>
#include <vector>

#include "script/engine.hpp"
#include "series/bar.hpp"

namespace orv::script::test {

// A stock symbol with a cent tick, in UTC.
inline ScriptSymbol stock() { return {"X:ABC", "ABC", "abc", "USD", "stock", "UTC", 0.01, 0}; }

// A smooth, deterministic price path with some noise.
inline std::vector<series::Bar> make_bars(std::size_t n) {
    std::vector<series::Bar> bars(n);
    double price = 100;
    for (std::size_t i = 0; i < n; ++i) {
        double wave = std::sin(double(i) * 0.15) * 3 + std::cos(double(i) * 0.031) * 5;
        double o = price;
        double c = 100 + wave + double(i % 7) * 0.1;
        bars[i] = {std::int64_t(1'700'000'000'000LL + std::int64_t(i) * 60'000),
                   o,
                   std::max(o, c) + 0.5,
                   std::min(o, c) - 0.5,
                   c,
                   1000 + double(i % 13) * 10};
        price = c;
    }
    return bars;
}

// Short deadlines so the time-limit tests stay fast; restored afterwards.
// Budgets are the thread's own time, but only work meant to overrun runs
// under a short one: what the wall counts before the CPU clock is first
// noted counts in full.
struct ShortBudgets {
    EngineBudgets saved = engine_budgets();
    explicit ShortBudgets(std::uint64_t bar_ns = 100'000'000, std::uint64_t load_ns = 200'000'000,
                          std::size_t memory = kEngineMemoryLimit, std::uint64_t run_ns = kRunBudgetNs) {
        set_engine_budgets({bar_ns, load_ns, memory, run_ns});
    }
    ~ShortBudgets() { relax(); }
    // The usual budgets again, for the honest work after an overrun.
    void relax() { set_engine_budgets(saved); }
};

// A minute per bar, per load and for the whole calculation: for heavy honest
// work (walking a huge value) whose end a loaded machine or a sanitizer's
// build must not turn into a time-limit error, and for a test of the memory
// limit (`memory`, scaled down), which no time limit may end first.
struct MinuteBudgets : ShortBudgets {
    explicit MinuteBudgets(std::size_t memory = kEngineMemoryLimit)
        : ShortBudgets(60'000'000'000, 60'000'000'000, memory, 60'000'000'000) {}
};

}  // namespace orv::script::test
