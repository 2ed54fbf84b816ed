// A script that only plots trees of the bar's kept fields and numbers has
// its plots made by their programs over the bars themselves in a run of
// bars: generated trees of every field, operator and kind of number plot,
// bar for bar and to the bit, what the general walk plots, over bars with
// no prices, NaN, infinite and zero prices, and runs long enough to fill
// and part-fill the programs' columns.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/pine/forms_check.hpp"
#include "tests/pine/general_walk.hpp"

namespace orv::pine {
namespace {

// 300 bars: prices that wander, a bar with no prices (time 0, NaN prices)
// now and then, a NaN close, an infinite high, zero prices, a negative
// volume; enough bars for several timed periods and for columns full and
// part full.
const std::vector<series::Bar>& field_bars() {
    static const std::vector<series::Bar> bars = [] {
        std::vector<series::Bar> b;
        std::uint64_t seed = 77;
        double price = 50.0;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::int64_t i = 0; i < 300; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = double((seed >> 11) & 0xFFFFF) / double(0xFFFFF);
            const double open = price, close = open * (1.0 + (u - 0.5) * 0.05);
            b.push_back(series::Bar{1704067200000 + i * 3'600'000, open, std::max(open, close) * 1.003,
                                    std::min(open, close) * 0.997, close, std::floor(u * 5000.0)});
            price = close;
        }
        for (std::size_t k : {7u, 70u, 71u, 200u}) b[k] = series::Bar{0, nan, nan, nan, nan, nan};
        b[20].close = nan;
        b[33].high = std::numeric_limits<double>::infinity();
        b[90] = series::Bar{b[90].time, 0.0, 0.0, 0.0, 0.0, 0.0};
        b[130].volume = -3.0;
        return b;
    }();
    return bars;
}

struct FieldRun {
    std::vector<std::vector<double>> plots;
    std::optional<RunError> error;
    // Every plot the runtime took as a tree of fields and numbers has its program.
    bool programs = true;
    std::size_t trees = 0;
    // The plotted choices on a variable worked out as they are handed over.
    std::size_t choices = 0;
};

// The script over field_bars(): through the general walk a bar at a time,
// else as it runs, in runs of `run_bars`.
FieldRun run_fields(const std::string& src, bool general, std::size_t run_bars) {
    FieldRun r;
    std::string error;
    const auto p = test_gen::forms_compile(src, &error, general);
    if (!p) {
        r.error = RunError{error, 0};
        return r;
    }
    if (general) detail::general_walk_only(const_cast<CompiledScript&>(*p));
    const std::vector<series::Bar>& bars = field_bars();
    const series::BarRun run{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Hour, false};
    std::unique_ptr<PineRuntime> rt = pine_runtime_new(p, {});
    rt->time_limit_ms = std::numeric_limits<std::int32_t>::max();
    if (general) detail::general_walk_only(*rt);
    series::StudyOutputs outputs;
    series::StepOutputs out;
    test_walk::ready_outputs(*p, bars.size(), outputs, out);
    const std::size_t step = general ? 1 : run_bars;
    for (std::size_t i = 0; i < bars.size() && !rt->error;)
        rt->step_run(run, i, std::min(bars.size(), i + step), out, outputs);
    r.plots = outputs.values;
    r.error = rt->error;
    for (const DirectPlot& d : rt->steady_plots)
        if (d.chooser) {
            ++r.choices;
        } else if (d.tree) {
            ++r.trees;
            r.programs = r.programs && d.flat != nullptr;
        }
    return r;
}

// Where the script as it runs parts from the general walk; none when they agree.
std::optional<std::string> fields_differ(const std::string& src, std::size_t run_bars, std::size_t* trees = nullptr,
                                         std::size_t* choices = nullptr) {
    const FieldRun want = run_fields(src, true, 1);
    const FieldRun got = run_fields(src, false, run_bars);
    if (trees) *trees = got.trees;
    if (choices) *choices = got.choices;
    if (want.error || got.error)
        return "errors: " + test_gen::forms_error_text(got.error) + ", the general walk " +
               test_gen::forms_error_text(want.error);
    if (!got.programs) return std::string("a tree plotted without its program");
    for (std::size_t k = 0; k < want.plots.size(); ++k)
        for (std::size_t i = 0; i < want.plots[k].size(); ++i) {
            const double a = got.plots[k][i], b = want.plots[k][i];
            if (std::isnan(a) ? !std::isnan(b) : std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b))
                return "plot " + std::to_string(k) + " bar " + std::to_string(i) + ": " + std::to_string(a) +
                       ", the general walk " + std::to_string(b);
        }
    return std::nullopt;
}

// A tree of fields, numbers, negations and the five operators, from bytes
// (a 0 the simplest: the close), at most three deep.
std::string field_tree(const std::vector<std::uint8_t>& bytes, std::size_t& at, int depth) {
    const auto next = [&] { return at < bytes.size() ? bytes[at++] : std::uint8_t(0); };
    const std::uint8_t k = next();
    if (depth < 3 && k % 8 >= 5) {
        static const char* const ops[] = {" + ", " - ", " * ", " / ", " % "};
        const char* op = ops[next() % 5];
        std::string l = field_tree(bytes, at, depth + 1);
        return "(" + l + op + field_tree(bytes, at, depth + 1) + ")";
    }
    if (depth < 3 && k % 8 == 4) return "(-" + field_tree(bytes, at, depth + 1) + ")";
    // An int that is 0 on one bar, for the int % and / of a zero.
    static const char* const leaves[] = {"close", "open", "high", "low", "volume", "time", "bar_index",       "0",
                                         "2",     "1",    "7",    "0.5", "0.0",    "3.25", "(bar_index - 99)"};
    return leaves[next() % std::size(leaves)];
}

RC_GTEST_PROP(FieldPlots, TreesOfFieldsAndNumbersPlotAsTheGeneralWalk, ()) {
    const auto plots = *rc::gen::inRange(1, 4);
    const auto version = *rc::gen::element(5, 6);
    const auto run_bars = *rc::gen::element<std::size_t>(300, 64, 7);
    std::string src = "//@version=" + std::to_string(version) + "\nindicator(\"f\")\n";
    for (int k = 0; k < plots; ++k) {
        const auto bytes = *rc::gen::container<std::vector<std::uint8_t>>(
            rc::gen::map(rc::gen::inRange(0, 256), [](int x) { return std::uint8_t(x); }));
        std::size_t at = 0;
        src += "plot(" + field_tree(bytes, at, 0) + ")\n";
    }
    const auto differ = fields_differ(src, run_bars);
    if (differ) RC_FAIL(*differ + "\n" + src);
}

// Shapes each operator's rule shows on: an int % or / by a zero, ints that
// wrap, a number left of the tree, a float beside ints, a negation of the
// smallest int.
TEST(FieldPlots, EveryRuleOfTheOperatorsHolds) {
    const char* const trees[] = {
        "close * 2",
        "2 - close",
        "(high - low) / volume",
        "bar_index % (bar_index - 20)",
        "bar_index / (bar_index - 20)",
        "time * time * time",
        "-time",
        "7 % bar_index",
        "volume % 0.0",
        "close / 0",
        "time / 3 + 0.5",
        "-(bar_index * 3) % 4",
        "open",
        "bar_index",
        "2.5",
    };
    for (const char* tree : trees) {
        const std::string src =
            std::string("//@version=5\nindicator(\"f\")\nplot(") + tree + ")\nplot(close - (" + tree + "))\n";
        for (std::size_t run_bars : {std::size_t(300), std::size_t(64), std::size_t(5)}) {
            std::size_t taken = 0;
            const auto differ = fields_differ(src, run_bars, &taken);
            EXPECT_FALSE(differ) << *differ << "\n" << src << "runs of " << run_bars;
            // Both plots are trees but a lone field or number.
            EXPECT_GE(taken, 1u) << src;
        }
    }
}

// A choice between numbers on a variable's truth, plotted: its float form
// plots what the general walk does for a variable of every kind (a bool, an
// int, a float that may be NaN, na) and branches of ints, floats and na, and
// the crossing written inside the plot takes it.
TEST(FieldPlots, PlottedChoicesOfNumbersPlotAsTheGeneralWalk) {
    const char* const scripts[] = {
        "c = close > open\nplot(c ? 1 : 0)\n",
        "c = bar_index % 3\nplot(c ? -1 : 7)\n",
        "c = close - open\nplot(c ? 2.5 : 1)\n",
        "c = close - open\nplot(c ? na : 1)\nplot(close)\n",
        "c = close - open\nplot(c ? 2 : na)\n",
        "c = bar_index % 4 == 0 ? na : close\nplot(c ? 1 : 0)\n",
        "fast = ta.sma(close, 3)\nslow = ta.sma(close, 7)\nplot(ta.crossover(fast, slow) ? 1 : 0)\n",
        // The variable changes after the first plot, which then keeps its step.
        "c = close > open\nplot(c ? 1 : 0)\nc := ta.sma(close, 5) > close\nplot(c ? 2 : 3)\n",
        "var c = true\nplot(c ? 1 : 0)\n",
    };
    for (const char* body : scripts) {
        // A call of a built-in makes the body steady, where the plots are handed over.
        const std::string src = std::string("//@version=5\nindicator(\"f\")\nk = ta.sma(close, 2)\n") + body;
        for (std::size_t run_bars : {std::size_t(300), std::size_t(5)}) {
            std::size_t choices = 0;
            const auto differ = fields_differ(src, run_bars, nullptr, &choices);
            EXPECT_FALSE(differ) << *differ << "\n" << src << "runs of " << run_bars;
            EXPECT_GE(choices, 1u) << "no choice worked out as it is handed over\n" << src;
        }
        const auto p = test_gen::forms_compile(src, nullptr);
        ASSERT_TRUE(p) << src;
        const Stmt* plot = nullptr;
        for (const StmtEntry& entry : p->body)
            if (entry.stmt.kind == StmtKind::Plot && !plot) plot = &entry.stmt;
        ASSERT_TRUE(plot && plot->value) << src;
        EXPECT_TRUE(plot->value->num && (plot->form & kStmtNum)) << "no float form for the plotted choice\n" << src;
    }
}

}  // namespace
}  // namespace orv::pine
