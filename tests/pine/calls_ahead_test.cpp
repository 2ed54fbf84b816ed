// The built-ins of numbers that the interpreter makes itself, those that
// work out a run's next bars at once among them, give bar for bar and to
// the bit what their handlers give through the general walk: one bar at a
// time and in runs of several sizes, over bars with no prices and a close
// that is NaN, with a length that changes, and as a copy of the runtime
// taken between runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/pine/general_walk.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

std::shared_ptr<const CompiledScript> ahead_script(const std::string& body) {
    return test_script::compiled("//@version=5\nindicator(\"x\")\n" + body);
}

struct AheadRan {
    series::StudyOutputs outputs;
    std::size_t done = 0;
    std::optional<RunError> error;
};

// One bar at a time (run_bars 0), or in runs of run_bars; from bar
// `copy_at` on (where it is below the run's end) as a copy of the runtime
// taken there. `whole` steps every bar through the whole body.
AheadRan step_ahead_case(const std::shared_ptr<const CompiledScript>& p, const series::BarRun& run,
                         std::size_t run_bars, std::size_t copy_at, bool whole = false) {
    const std::size_t n = run.count;
    std::unique_ptr<PineRuntime> made = pine_runtime_new(p, {});
    if (whole) made->steady = PineRuntime::Steady::Unused;
    std::unique_ptr<series::Study> rt = std::move(made);
    AheadRan s;
    series::StepOutputs out;
    test_walk::ready_outputs(*p, n, s.outputs, out);
    if (run_bars == 0) {
        rt->series::Study::step_run(run, s.done, n, out, s.outputs);
    } else {
        while (s.done < n) {
            if (s.done == copy_at) rt = rt->clone_box();
            const std::size_t end = std::min(n, s.done + run_bars);
            rt->step_run(run, s.done, copy_at > s.done ? std::min(end, copy_at) : end, out, s.outputs);
        }
    }
    s.error = static_cast<const PineRuntime&>(*rt).error;
    return s;
}

TEST(PineCallsAhead, NumericCallsAgreeWithTheGeneralWalk) {
    const char* const bodies[] = {
        // The SMA cross as scripts write it.
        "f = ta.sma(close, 16)\ns = ta.sma(close, 30)\nc = ta.crossover(f, s)\n"
        "plot(f)\nplot(s)\nplot(c ? 1 : 0)\n",
        // Every price of the bar; lengths that pay to work out ahead or not.
        "a = ta.sma(open, 20)\nb = ta.sma(high, 17)\nc = ta.sma(low, 64)\nd = ta.sma(volume, 9)\n"
        "e = ta.sma(close, 8)\ng = ta.sma(close, 1)\nplot(a)\nplot(b)\nplot(c)\nplot(d)\nplot(e)\nplot(g)\n",
        // A length from an input, and one that changes on bar 300 (a float
        // one in a body whose runs are steady, and one too short to pay).
        "len = input.int(25)\nx = ta.sma(close, len)\nplot(x)\n",
        "len = bar_index < 300 ? 16 : 24\nx = ta.sma(close, len)\nplot(x)\n",
        "len = bar_index >= 300 ? 24.0 : 16.0\nx = ta.sma(close, len)\nplot(x)\n",
        "len = bar_index >= 300 ? 3.0 : 2.0\nx = ta.sma(close, len)\ny = ta.ema(open, len)\nplot(x)\nplot(y)\n",
        // Given by := to a variable that keeps its value.
        "var float x = na\nx := ta.sma(high, 18)\nplot(x)\n",
        // The others read where they lie: one series, none, two, and one
        // whose na and NaN go to its handler.
        "e = ta.ema(close, 10)\nr = ta.rsi(close, 14)\nh = ta.highest(high, 5)\na = ta.atr(14)\n"
        "d = ta.stdev(close, 20)\nu = ta.crossunder(e, h)\nch = ta.change(close)\nw = ta.wma(low, 9)\n"
        "plot(e)\nplot(r)\nplot(h)\nplot(a)\nplot(d)\nplot(u ? 1 : 0)\nplot(ch)\nplot(w)\n",
    };
    std::vector<series::Bar> bars = orv::test::wandering_bars(700);
    const double nan = std::nan("");
    // Bars with no prices, and a close (then a volume) that is NaN on a bar that has a time.
    for (std::size_t gap : {100, 101, 350}) bars[gap] = series::Bar{0, nan, nan, nan, nan, nan};
    bars[500].close = nan;
    bars[520].volume = nan;
    // Infinities, which a window's sum made afresh forgets once they leave it.
    bars[600].close = std::numeric_limits<double>::infinity();
    bars[610].high = -std::numeric_limits<double>::infinity();
    const series::BarRun run{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        auto p = ahead_script(body);
        auto general = ahead_script(body);
        ASSERT_TRUE(p && general);
        test_walk::drop_own_forms(const_cast<CompiledScript&>(*general).body, {.numeric_handlers = true});
        const AheadRan each = step_ahead_case(general, run, 0, SIZE_MAX, true);
        ASSERT_FALSE(each.error);
        struct Runs {
            std::size_t bars, copy_at;
        } runs[] = {{0, SIZE_MAX},   {bars.size(), SIZE_MAX}, {7, SIZE_MAX}, {20, SIZE_MAX},
                    {300, SIZE_MAX}, {bars.size(), 400},      {64, 448}};
        for (const Runs& r : runs) {
            SCOPED_TRACE("runs of " + std::to_string(r.bars) + ", a copy from bar " + std::to_string(r.copy_at));
            const AheadRan got = step_ahead_case(p, run, r.bars, r.copy_at);
            ASSERT_FALSE(got.error);
            EXPECT_EQ(got.done, each.done);
            ASSERT_EQ(got.outputs.values.size(), each.outputs.values.size());
            // A gap is a gap whichever NaN stands for it; a number is the same to the bit.
            for (std::size_t k = 0; k < got.outputs.values.size(); ++k)
                for (std::size_t i = 0; i < bars.size(); ++i) {
                    const double a = got.outputs.values[k][i], b = each.outputs.values[k][i];
                    ASSERT_TRUE(std::isnan(a) ? std::isnan(b)
                                              : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b))
                        << "plot " << k << " bar " << i << ": " << a << ", the general walk " << b;
                }
        }
    }
}

}  // namespace
}  // namespace orv::pine
