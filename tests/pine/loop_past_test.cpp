// A loop's reads of a variable's past values at a place the loop doesn't
// change plus its counter, past the 5,000 bars a computed offset keeps: once
// the variable's history is full its oldest values are written over, and the
// reads on either side of where that has got to give what the general walk
// gives, bar for bar and to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/pine/general_walk.hpp"
#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

series::StudyOutputs past_run(const std::string& src, const std::vector<series::Bar>& bars, bool general) {
    CompileEnv env;
    env.calls_in_place = general;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    env.symbol.timezone = "UTC";
    auto compiled = compile_script(src, "g", env);
    EXPECT_TRUE(compiled.has_value());
    if (!compiled) return {};
    if (general) detail::general_walk_only(const_cast<CompiledScript&>(*compiled->script));
    std::unique_ptr<PineRuntime> made = pine_runtime_new(compiled->script, {});
    if (general) detail::general_walk_only(*made);
    std::unique_ptr<series::Study> rt = std::move(made);
    const series::BarRun run{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false};
    series::StudyOutputs outputs;
    series::StepOutputs out;
    test_walk::ready_outputs(*compiled->script, bars.size(), outputs, out);
    std::size_t done = 0;
    rt->series::Study::step_run(run, done, bars.size(), out, outputs);
    EXPECT_FALSE(static_cast<const PineRuntime&>(*rt).error);
    return outputs;
}

TEST(PineLoopPast, PastValuesAtTheCounterAcrossTheOverwrittenPlace) {
    // A function's variable read from 0 to 10 back in an inner loop, at a
    // place its outer loop sets, added up.
    const std::string src =
        "//@version=5\nindicator(\"g\")\nf(src) =>\n    r = src - open\n    float s = 0.0\n    for i = 0 to 1\n"
        "        start = i * 3 + bar_index % 5\n        for j = 0 to 6\n            s += r[start + j]\n    s\n"
        "plot(f(close))\nplot(f(high))\n";
    const std::vector<series::Bar> bars = orv::test::wandering_bars(5'300);
    const series::StudyOutputs got = past_run(src, bars, false), want = past_run(src, bars, true);
    ASSERT_EQ(got.values.size(), 2u);
    ASSERT_EQ(want.values.size(), 2u);
    for (std::size_t k = 0; k < got.values.size(); ++k)
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double a = got.values[k][i], b = want.values[k][i];
            ASSERT_TRUE(std::isnan(a) ? std::isnan(b)
                                      : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b))
                << "plot " << k << " bar " << i << ": " << a << ", the general walk " << b;
        }
}

}  // namespace
}  // namespace orv::pine
