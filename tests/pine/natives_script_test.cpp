// Built-ins called from scripts through the interpreter: the ta averages give
// the built-in studies' numbers bit for bit, call sites keep their own state,
// and failures stop the script with their texts.
#include <gtest/gtest.h>

#include <cmath>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

// Compiles under a fixed symbol. A failure is recorded with its text and gives null, which a
// caller has to check before it uses the script.
std::shared_ptr<const CompiledScript> compile_demo(const std::string& src) {
    CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    env.symbol.type = "crypto";
    auto r = compile_script(src, "t", env);
    // EXPECT is used because gtest's ASSERT macros return without a value and so can't stand in a
    // function that returns one. The error is read just when there is one.
    EXPECT_TRUE(r.has_value()) << (r ? "" : pine_error_fmt(r.error()));
    return r ? r->script : nullptr;
}

// Every plot's values over the bars.
std::vector<std::vector<double>> run(PineRuntime& rt, const std::vector<series::Bar>& bars) {
    // Feeds the bars in order to one runtime, whose state carries over from bar to bar. It doesn't
    // look at the runtime's error, so callers check that afterwards.
    std::vector<std::vector<double>> out(rt.program->plots.size());
    series::StepOutputs row;
    row.resize(rt.program->plots.size(), rt.program->fills.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // One row serves all bars, so it is reset before the step and its values are copied out
        // after it.
        row.reset();
        rt.step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Day, false, false, false}, row);
        for (std::size_t p = 0; p < out.size(); ++p) out[p].push_back(row.values[p]);
    }
    return out;
}

TEST(PineScripts, TaAveragesMatchTheBuiltInStudies) {
    const auto bars = orv::test::wandering_bars(250);
    // The plots stand in the same order as the studies table below, as k indexes both.
    auto p = compile_demo(
        "//@version=5\nindicator(\"x\")\nplot(ta.sma(close, 14))\nplot(ta.ema(close, 10))\nplot(ta.rsi(close, 14))\n"
        "plot(ta.atr(14))\nplot(ta.wma(close, 9))\n");
    auto rt = pine_runtime_new(p, {});
    const auto mine = run(*rt, bars);
    ASSERT_FALSE(rt->error);
    struct Study {
        const char* id;
        series::Inputs inputs;
    };
    const Study studies[] = {
        {"sma", orv::test::inputs({{"length", std::int64_t{14}}})},
        {"ema", orv::test::inputs({{"length", std::int64_t{10}}})},
        {"rsi", orv::test::inputs({{"length", std::int64_t{14}}})},
        {"atr", orv::test::inputs({{"length", std::int64_t{14}}, {"smoothing", std::string("RMA")}})},
        {"wma", orv::test::inputs({{"length", std::int64_t{9}}})},
    };
    for (std::size_t k = 0; k < std::size(studies); ++k) {
        const auto inst = orv::test::run_study(studies[k].id, studies[k].inputs, bars);
        // The comparison covers the bars before an average is ready too, and the first difference
        // ends the test, as later ones would mostly follow from it.
        for (std::size_t i = 0; i < bars.size(); ++i)
            ASSERT_TRUE(orv::test::same_value(inst.outputs.values[0][i], mine[k][i]))
                << studies[k].id << " bar " << i << ": " << inst.outputs.values[0][i] << " vs " << mine[k][i];
    }
}

// Two identical calls, a function called from two places, a call in a loop and a varying length
// share one script, so state leaking between them would show in the numbers.
TEST(PineScripts, CallSitesKeepTheirOwnState) {
    const auto bars = orv::test::close_bars({1, 2, 3, 4, 5, 6});
    auto p = compile_demo(
        "//@version=5\nindicator(\"x\")\n"
        "f(x) => ta.sma(x, 2)\n"
        "plot(ta.sma(close, 2))\n"
        "plot(ta.sma(close, 2))\n"
        "plot(f(close))\n"
        "plot(f(close * 10))\n"
        "s = 0.0\n"
        "for i = 0 to 1\n"
        "    s := ta.cum(1)\n"
        "plot(s)\n"
        "plot(ta.sma(close, bar_index % 2 + 1))\n");
    auto rt = pine_runtime_new(p, {});
    const auto v = run(*rt, bars);
    ASSERT_FALSE(rt->error);
    EXPECT_TRUE(std::isnan(v[0][0]));
    EXPECT_EQ(v[0][1], 1.5);
    EXPECT_EQ(v[1][5], 5.5);
    // The same ta.sma inside f runs once for each call of f. With a shared window the closes and
    // the closes times ten would mix; apart, bar 3 gives (3 + 4) / 2 = 3.5 and 35.
    EXPECT_EQ(v[2][3], 3.5);
    EXPECT_EQ(v[3][3], 35.0);
    // The call inside the loop advances twice per bar.
    EXPECT_EQ(v[4][0], 2.0);
    // Six bars with two passes each: the loop passes share one state, as they are the same call
    // site.
    EXPECT_EQ(v[4][5], 12.0);
    // A length that changes on every bar reads the last 1 or 2 closes.
    for (std::size_t i = 0; i < v[5].size(); ++i) EXPECT_EQ(v[5][i], i % 2 ? double(i) + 0.5 : double(i + 1)) << i;
}

TEST(PineScripts, FailuresStopTheScriptWithTheirTexts) {
    const auto bars = orv::test::close_bars({1, 2, 3});
    struct Case {
        const char* body;
        const char* error;
    };
    // The first length is -1 at bar 0, so the script fails on its first bar. The last string would
    // have 11 * 100000 = 1,100,000 characters, just over the limit.
    const Case cases[] = {
        {"plot(ta.sma(close, bar_index - 1))", "Line 3: The length must be greater than 0 (got -1)."},
        {"plot(ta.sma(close, na))", "Line 3: The length is na."},
        {"plot(ta.alma(close, 10000001, 0.85, 6))", "Line 3: ta.alma's length is too large (got 10000001)."},
        {"strategy.entry(\"L\", strategy.long)",
         "Line 3: strategy.* needs strategy(\u2026) instead of indicator(\u2026) at the top."},
        {"x = timeframe.in_seconds(\"7X\")", "Line 3: \"7X\" isn't a timeframe."},
        {"runtime.error(\"stop here\")", "Line 3: stop here"},
        {"x = str.repeat(\"abcdefghijk\", 100000)",
         "Line 3: str.repeat would make a string over a million characters."},
    };
    for (const auto& c : cases) {
        auto p = compile_demo(std::string("//@version=5\nindicator(\"x\")\n") + c.body + "\n");
        // Without a script there is no runtime to make, so this has to end the test.
        ASSERT_TRUE(p) << c.body;
        auto rt = pine_runtime_new(p, {});
        run(*rt, bars);
        ASSERT_TRUE(rt->error) << c.body;
        EXPECT_EQ(run_error_text(*rt->error), c.error);
    }
}

TEST(PineScripts, LogsAndAlerts) {
    const auto bars = orv::test::close_bars({1, 2, 3});
    auto p = compile_demo(
        "//@version=5\nindicator(\"x\")\n"
        "log.info(\"close {0}\", close)\n"
        "if barstate.islast\n"
        "    alert(\"last\", alert.freq_all)\n");
    auto rt = pine_runtime_new(p, {});
    run(*rt, bars);
    ASSERT_FALSE(rt->error);
    // The log call runs on each of the three bars, the alert on the last alone, hence bar index 2
    // below. The close is written as 1, without decimals.
    ASSERT_EQ(rt->ctx.logs.size(), 3u);
    EXPECT_EQ(rt->ctx.logs[0], "[2024-01-01 00:00] info: close 1");
    ASSERT_EQ(rt->ctx.alerts.size(), 1u);
    EXPECT_EQ(rt->ctx.alerts[0].message, "last");
    EXPECT_EQ(rt->ctx.alerts[0].frequency, "all");
    EXPECT_EQ(rt->ctx.alerts[0].bar_index, 2u);
}

}  // namespace
}  // namespace orv::pine
