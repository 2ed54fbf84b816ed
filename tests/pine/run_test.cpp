#include <gtest/gtest.h>
#include <fmt/format.h>
#include "series/display_text.hpp"

#include <bit>
#include <limits>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

#include "base/json_value.hpp"
#include "pine/strategy_broker.hpp"

#include "pine/compile.hpp"
#include "pine/natives/math.hpp"
#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "pine/symbol_context.hpp"
#include "series/bar_fields.hpp"
#include "tests/pine/general_walk.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/support/hang.hpp"

namespace orv::pine {
namespace {

std::shared_ptr<const CompiledScript> script_of(const std::string& src, std::string ticker = "NASDAQ:AAPL") {
    return test_script::compiled(src, std::move(ticker));
}

// Every plot's value on every bar of a run, and the run's error.
struct BarsRan {
    std::vector<std::vector<double>> values;
    std::optional<RunError> error;
};

// Steps `p` over `bars` one bar at a time as a chart steps a script, the last
// bar forming and those `replayed` names replayed: `setup` readies the new
// runtime, `after` sees it after each bar.
BarsRan step_each_bar(const std::shared_ptr<const CompiledScript>& p, const std::vector<series::Bar>& bars,
                      const std::function<bool(std::size_t)>& replayed, const std::function<void(PineRuntime&)>& setup,
                      const std::function<void(const PineRuntime&)>& after) {
    auto rt = pine_runtime_new(p, {});
    // Only the script's own bounds stop it, never the clock: a loaded machine
    // must not turn a comparison into a time-out (a test of the limit sets it).
    rt->time_limit_ms = std::numeric_limits<std::int32_t>::max();
    setup(*rt);
    series::StepOutputs row;
    row.resize(p->plots.size(), p->fills.size());
    BarsRan r;
    r.values.assign(p->plots.size(), {});
    for (std::size_t i = 0; i < bars.size(); ++i) {
        row.reset();
        const bool forming = i + 1 == bars.size();
        rt->step(series::BarCtx{i, bars.size(), bars[i], 1, core::TimeUnit::Day, false, forming, replayed(i)}, row);
        for (std::size_t k = 0; k < r.values.size(); ++k) r.values[k].push_back(row.values[k]);
        after(*rt);
    }
    r.error = rt->error;
    return r;
}

series::Bar bar(std::int64_t day, double close) {
    return series::Bar{1704067200000 + day * 86400000, close - 1, close + 1, close - 2, close, 100};
}

// Steps bars with closes 1, 2, 3, ... and returns the first plot's values.
std::vector<double> run_plot(PineRuntime& rt, int bars, std::size_t plot = 0) {
    std::vector<double> out;
    series::StepOutputs row;
    row.resize(rt.program->plots.size(), rt.program->fills.size());
    for (int i = 0; i < bars; ++i) {
        row.reset();
        const series::Bar b = bar(i, i + 1);
        rt.step(series::BarCtx{std::uint64_t(i), std::uint64_t(bars), b, 1, core::TimeUnit::Day, false, false, false},
                row);
        out.push_back(plot < row.values.size() ? row.values[plot] : std::nan(""));
    }
    return out;
}

TEST(PineRun, FailedBarStopsEveryLaterBar) {
    auto p = script_of("//@version=5\nindicator(\"x\")\nplot(close)\nn = bar_index == 2 ? -1 : 0\nplot(close[n])\n");
    auto rt = pine_runtime_new(p, {});
    auto v = run_plot(*rt, 5);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_TRUE(std::isnan(v[2]) && std::isnan(v[3]) && std::isnan(v[4]));
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(run_error_text(*rt->error), "Line 5: History offsets can't be negative.");
    auto clone = rt->clone_box();
    EXPECT_TRUE(static_cast<PineRuntime&>(*clone).error);
}

TEST(PineRun, BreakOutsideALoopFailsTheBar) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\nf() =>\n    break\n    1\nplot(f())\nif bar_index == 1\n    break\n");
    auto rt = pine_runtime_new(p, {});
    auto v = run_plot(*rt, 3);
    EXPECT_TRUE(std::isnan(v[0]));  // a function's stray break gives na
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "break/continue outside a loop.");
    EXPECT_EQ(rt->error->line, 7u);  // a break takes the line of the statement around it
}

TEST(PineRun, CloneStepsWithoutTouchingTheSource) {
    auto p = script_of("//@version=5\nindicator(\"x\")\nvar s = 0.0\ns += close\nplot(s)\nplot(s[1])\n");
    auto rt = pine_runtime_new(p, {});
    run_plot(*rt, 3);  // s = 6
    auto clone = rt->clone_box();
    series::StepOutputs row;
    row.resize(2, 0);
    row.reset();
    const series::Bar b = bar(3, 10);
    clone->step(series::BarCtx{3, 4, b, 1, core::TimeUnit::Day, false, true, false}, row);
    EXPECT_EQ(row.values[0], 16);
    EXPECT_EQ(row.values[1], 6);
    row.reset();
    rt->step(series::BarCtx{3, 4, b, 1, core::TimeUnit::Day, false, false, false}, row);
    EXPECT_EQ(row.values[0], 16);
    EXPECT_EQ(row.values[1], 6);
}

TEST(PineRun, InputValuesResolveByKind) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\na = input.int(5, \"A\")\nb = input.float(1.5, \"B\")\n"
        "c = input.bool(true, \"C\")\nd = input.color(color.red, \"D\")\ne = input.int(5, \"E\", options = [1, 5, "
        "10])\n"
        "f = input.source(close, \"F\")\ng = input.string(\"x\", \"G\")\n"
        "plot(a)\nplot(b)\nplot(c ? 1 : 0)\nplot(e)\nplot(f)\n");
    series::Inputs in;
    in.values["a"] = 2.9;
    in.values["b"] = std::int64_t(3);
    in.values["c"] = std::string("true");
    in.values["d"] = std::string("#FF000080");
    in.values["e"] = std::string("12.7");
    in.values["f"] = std::string("hlc3");
    in.values["g"] = std::int64_t(5);
    in.values["unknown"] = true;
    auto rt = pine_runtime_new(p, in);
    const auto& v = *rt->input_values;
    EXPECT_EQ(v[0].i, 2);
    EXPECT_EQ(v[1].f, 3.0);
    EXPECT_FALSE(v[2].flag);
    EXPECT_EQ(v[3].small, 0xFF000080u);
    EXPECT_EQ(v[4].i, 12);
    EXPECT_EQ(v[5].text(), "hlc3");
    EXPECT_EQ((*rt->input_sources)[5], 6);
    EXPECT_EQ(v[6].text(), "5");
    in.values["a"] = 1e300;
    in.values["d"] = std::string("red");
    auto rt2 = pine_runtime_new(p, in);
    EXPECT_EQ((*rt2->input_values)[0].i, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ((*rt2->input_values)[3].small, 0u);
    EXPECT_EQ(run_plot(*rt2, 1, 4)[0], (2.0 + (1 - 2) + 1) / 3.0);  // hlc3 of the first bar
}

TEST(PineRun, UnreachableObjectsAreCollectedAfterTheBar) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\ntype T\n    int v\nfor i = 1 to 4097\n    T.new(i)\n"
        "var keep = T.new(1)\nplot(keep.v)\n");
    auto rt = pine_runtime_new(p, {});
    run_plot(*rt, 1);
    EXPECT_EQ(rt->ctx.heap.allocations, 0u);
    EXPECT_EQ(rt->ctx.heap.survivors, 1u);
    EXPECT_EQ(rt->ctx.heap.free_ids.size(), 4097u);
    EXPECT_EQ(run_plot(*rt, 1)[0], 1);
}

TEST(PineRun, AlertConditionRendersItsMessage) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\nalertcondition(close > 2, \"Up\", \"Price {{close}} on {{ticker}} "
        "{{exchange}} {{interval}} {{time}} {{CLOSE}}\")\n");
    auto rt = pine_runtime_new(p, {});
    run_plot(*rt, 3);
    ASSERT_EQ(rt->ctx.alerts.size(), 1u);
    EXPECT_EQ(rt->ctx.alerts[0].message, "Price 3.00 on AAPL NASDAQ D 2024-01-03T00:00:00Z {{CLOSE}}");
    EXPECT_EQ(rt->ctx.alerts[0].title, "Up");
    EXPECT_EQ(rt->ctx.alerts[0].frequency, "once_per_bar");
    EXPECT_EQ(rt->ctx.alerts[0].bar_index, 2u);
}

// An alertcondition's message is filled in whatever the script queues after
// it on the same bar: the fault this guards left it empty whenever an alert()
// call came later, since only the newest firing was looked at.
TEST(PineRun, AnAlertConditionIsRenderedWhateverComesAfterIt) {
    const struct {
        const char* what;
        const char* body;
        std::vector<std::string> messages;  // of the last bar's firings, in order
    } cases[] = {
        {"an alert() call after it",
         "alertcondition(c, \"T\", \"cond {{close}}\")\nif c\n    alert(\"call\")\n",
         {"cond 3.00", "call"}},
        {"an alert() call before it",
         "if c\n    alert(\"call\")\nalertcondition(c, \"T\", \"cond {{close}}\")\n",
         {"call", "cond 3.00"}},
        {"two conditions around a call",
         "alertcondition(c, \"A\", \"a {{close}}\")\nif c\n    alert(\"call\")\nalertcondition(c, \"B\", \"b\")\n",
         {"a 3.00", "call", "b"}},
        {"a condition alone", "alertcondition(c, \"T\", \"cond {{close}}\")\n", {"cond 3.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = script_of(std::string("//@version=6\nindicator(\"x\")\nc = close > 2\n") + c.body);
        auto rt = pine_runtime_new(p, {});
        run_plot(*rt, 3);
        ASSERT_FALSE(rt->error);
        std::vector<std::string> got;
        for (const ScriptAlertEvent& e : rt->ctx.alerts) {
            EXPECT_FALSE(e.pending) << e.title;
            got.push_back(e.message);
        }
        EXPECT_EQ(got, c.messages);
    }
}

// The fault this guards: a long alertcondition message was rendered on every
// bar whose condition held and cut afterwards, so a four-line script with a
// 500 KB message ran out of its calculation time. The message is cut where it
// enters and each firing kept is rendered with its own bar's values.
TEST(PineRun, ALongAlertConditionMessageIsCutWhereItEntersAndRenderedForItsOwnBar) {
    const std::string filler(500'000, 'm');
    const struct {
        const char* what;
        std::string message;
        std::string starts;  // what each kept message starts with, {} for its bar's close
    } cases[] = {
        {"placeholders first", "{{close}} " + filler, {}},
        {"placeholders past the cut", filler + " {{close}}", "mmmm"},
        {"a short message", "{{close}}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = script_of("//@version=5\nindicator(\"x\")\nalertcondition(close > 0, \"Up\", \"" + c.message +
                           "\")\nplot(close)\n");
        // Cut where it enters: the program holds no more of it than an alert shows.
        ASSERT_EQ(p->alerts.size(), 1u);
        EXPECT_EQ(series::display_text(p->alerts[0].message), p->alerts[0].message);
        EXPECT_LT(p->alerts[0].message.size(), 20'000u);
        auto rt = pine_runtime_new(p, {});
        const int bars = 5000;
        {
            // Before the calculation reached the last bars no firing is rendered:
            // most of them are pushed out by later ones.
            auto early = pine_runtime_new(p, {});
            series::StepOutputs row;
            row.resize(early->program->plots.size(), early->program->fills.size());
            for (int i = 0; i < 600; ++i) {
                row.reset();
                early->step(series::BarCtx{std::uint64_t(i), std::uint64_t(bars), bar(i, i + 1), 1, core::TimeUnit::Day,
                                           false, false, false},
                            row);
            }
            ASSERT_EQ(early->ctx.alerts.size(), kMaxAlertCalls);
            for (const ScriptAlertEvent& e : early->ctx.alerts) EXPECT_TRUE(e.pending && e.message.empty());
        }
        run_plot(*rt, bars);
        ASSERT_FALSE(rt->error) << run_error_text(*rt->error);
        ASSERT_EQ(rt->ctx.alerts.size(), kMaxAlertCalls);
        for (const ScriptAlertEvent& e : rt->ctx.alerts) {
            EXPECT_FALSE(e.pending);
            EXPECT_LE(series::display_text_length(e.message), e.message.size());
            EXPECT_EQ(series::display_text(e.message), e.message) << "kept longer than an alert shows";
            // run_plot's bar i closes at i + 1.
            const std::string close = fmt::format("{}.00", e.bar_index + 1);
            EXPECT_TRUE(e.message.starts_with(c.starts.empty() ? close : c.starts)) << e.message.substr(0, 40);
        }
        EXPECT_EQ(rt->ctx.alerts.back().bar_index, std::uint64_t(bars - 1));
    }
}

TEST(PineRun, IntervalPlaceholderWritesTheChartTimeframe) {
    // The placeholder keeps the short forms whatever the script's own version.
    auto p = script_of("//@version=6\nindicator(\"x\")\nalertcondition(true, \"A\", \"{{interval}}\")\n");
    struct Case {
        std::uint32_t count;
        core::TimeUnit unit;
        const char* text;
    } cases[] = {
        {1, core::TimeUnit::Day, "D"},    {2, core::TimeUnit::Day, "2D"},      {1, core::TimeUnit::Hour, "60"},
        {4, core::TimeUnit::Hour, "240"}, {30, core::TimeUnit::Second, "30S"}, {1, core::TimeUnit::Month, "M"},
    };
    for (const auto& c : cases) {
        auto rt = pine_runtime_new(p, {});
        series::StepOutputs row;
        row.resize(0, 0);
        rt->step(series::BarCtx{0, 1, bar(0, 1), c.count, c.unit, false, false, false}, row);
        ASSERT_EQ(rt->ctx.alerts.size(), 1u) << c.text;
        EXPECT_EQ(rt->ctx.alerts[0].message, c.text);
    }
}

TEST(PineRun, MethodCallErrors) {
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"x = close\ny = x.foo()\n", "No method called foo() for math values."},
        {"b = true\ny = b.foo()\n", "No method called foo() for this value."},
        {"float n = na\ny = n.foo()\n", "Can't call foo() on a value that is na."},
        {"x = close\ny = x.sum(10)\n", "No method called sum() for math values."},
    };
    for (const auto& c : cases) {
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\n") + c.body);
        if (!p) continue;
        auto rt = pine_runtime_new(p, {});
        run_plot(*rt, 1, 0);
        ASSERT_TRUE(rt->error) << c.body;
        EXPECT_EQ(rt->error->message, c.error) << c.body;
    }
}

// Array reads and writes, na tests, divisions, history reads (alone and as
// operands), conditions and variables given one literal have
// evaluators of their own for the
// common forms; the other forms and every failure must come out as the
// general call gives them.
TEST(PineRun, FastFormsAgreeWithTheGeneralCall) {
    struct Case {
        const char* body;
        double want;        // the last bar's plot when there is no error
        const char* error;  // or the error that stops the script
    } cases[] = {
        {"i = 2\nplot(a.get(i - 1))\n", 20, nullptr},
        {"i = 1\nplot(a.get(i + 1))\n", 30, nullptr},
        {"plot(array.get(a, 2))\n", 30, nullptr},
        {"plot(a.get(-1))\n", 30, nullptr},
        {"plot(a.get(1.7))\n", 20, nullptr},
        // Float indexes and offsets in variables: whole ones read in place,
        // one with a fraction truncated after the sum, as the general call does.
        {"h = bar_index - 2.5\nplot(a.get(h + 1))\n", 10, nullptr},
        {"h = bar_index - 1.0\nplot(a.get(h + 1))\n", 30, nullptr},
        {"h = bar_index + 0.0\nplot(a.get(h - 3))\n", 30, nullptr},
        {"h = bar_index - 1.0\nx = close * 2\nplot(x[h + 1])\n", 2, nullptr},
        {"h = bar_index * 0.5 - 0.5\nplot(close[h + 0.5])\n", 2, nullptr},
        {"h = 0.5 - bar_index * 0.5\nplot(close[h])\n", 3, nullptr},
        {"i = 0\nplot(a.get(i - 1))\n", 30, nullptr},
        {"i = 0\nplot(a.get(i - 4))\n", 0, "Index -4 is out of bounds. The array has 3 items."},
        {"i = 3\nplot(array.get(a, i))\n", 0, "Index 3 is out of bounds. The array has 3 items."},
        {"array<float> b = na\nplot(b.get(0))\n", 0, "Can't call get() on a value that is na."},
        {"array<float> b = na\nplot(array.get(b, 0))\n", 0, "The array is na (create it with array.new first)."},
        {"m = map.new<int, float>()\nm.put(1, 5.0)\nplot(m.get(1))\n", 5, nullptr},
        {"plot(na(close[5]) ? 1 : 0)\n", 1, nullptr},
        {"plot(na(a) ? 1 : 0)\n", 0, nullptr},
        {"n = bar_index + 5\nplot(n / 2)\n", 3.5, nullptr},
        {"n = bar_index + 5\nplot(na(n / 0) ? 1 : 0)\n", 1, nullptr},
        {"plot(close / 0)\n", NAN, nullptr},
        {"x = close\nx /= 4\nplot(x)\n", 0.75, nullptr},
        // History offsets: literal, a variable given one literal, a variable, a negative variable.
        {"plot(close[1])\n", 2, nullptr},
        {"n = 1\nplot(close[n])\n", 2, nullptr},
        {"var n = 0\nn := 1\nplot(close[n])\n", 2, nullptr},
        {"n = bar_index - 5\nplot(close[n])\n", 0, "History offsets can't be negative."},
        {"x = close * 2\nplot(x[2])\n", 2, nullptr},
        {"var k = 0\nk := 1\nx = close * 2\nplot(x[k])\n", 4, nullptr},
        {"k = bar_index - 5\nx = close * 2\nplot(x[k])\n", 0, "History offsets can't be negative."},
        // A variable given a literal and changed later is read from its slot.
        {"n = 10\nn := n + 1\nplot(n)\n", 11, nullptr},
        {"len = 4\nplot(len - 1.5)\n", 2.5, nullptr},
        {"len = 3\nplot(len / 2)\n", 1.5, nullptr},
        // Conditions that compare, with na and with the bar's fields.
        {"x = bar_index > 1 ? na : 1.0\nplot(x > 0 ? 1 : 0)\n", 0, nullptr},
        {"plot(bar_index >= 2 ? high - low : -1)\n", 3, nullptr},
        {"plot(close > open ? hl2 : ohlc4)\n", 2.5, nullptr},
        // Conditions made to a flag: and, or, not and comparisons, with na among them.
        {"x = close > 2 and close[1] > 1\nplot(x ? 1 : 0)\n", 1, nullptr},
        {"float n = na\nplot(n > 1 or close > 2 ? 1 : 0)\n", 1, nullptr},
        {"float n = na\nplot(n > 1 or n <= 1 ? 1 : 0)\n", 0, nullptr},
        {"float n = na\nb = n > 1\nplot(na(b) ? 1 : 0)\n", 1, nullptr},
        {"plot(not (close > 5) ? 1 : 0)\n", 1, nullptr},
        {"i = 0\nwhile i < 5 and close > 0\n    i += 1\nplot(i)\n", 5, nullptr},
        {"y = 0\nif close[1] >= 2 and not na(close[2])\n    y := 7\nplot(y)\n", 7, nullptr},
        {"k = bar_index - 5\nif close > 0 and close[k] > 0\n    y = 1\nplot(0)\n", 0,
         "History offsets can't be negative."},
        // A left variable read in place beside a right side that only computes.
        {"n = close\nm = bar_index\nplot(n - m * n)\n", -3, nullptr},
        {"n = close\nplot(n > -n * 2 ? 1 : 0)\n", 1, nullptr},
        // Past values as operands of operators and comparisons.
        {"plot(close[1] > close[2] ? 1 : 0)\n", 1, nullptr},
        {"x = close * 2\nplot(x[1] + close[2])\n", 5, nullptr},
        {"k = 1\nm = bar_index\nplot(close[m] - close[k])\n", -1, nullptr},
        {"plot(close[10] > 0 ? 1 : 0)\n", 0, nullptr},
        {"plot(na(close[10] + 1) ? 1 : 0)\n", 1, nullptr},
        {"k = bar_index - 5\nplot(close[k] > 0 ? 1 : 0)\n", 0, "History offsets can't be negative."},
        {"k = bar_index - 5\nx = close * 2\nplot(1 + x[k])\n", 0, "History offsets can't be negative."},
        // Array writes: in place inside the array, through the general call otherwise, the value made once.
        {"a.set(1, 5.0)\nplot(a.get(1))\n", 5, nullptr},
        {"array.set(a, 2, 7.0)\nplot(array.get(a, 2))\n", 7, nullptr},
        {"a.set(-1, 9.0)\nplot(a.get(2))\n", 9, nullptr},
        {"a.set(1.7, 4.0)\nplot(a.get(1))\n", 4, nullptr},
        {"c = array.new_float()\nf() =>\n    c.push(1.0)\n    2.0\na.set(-1, f())\nplot(c.size() * 10 + a.get(2))\n",
         12, nullptr},
        {"a.set(3, 1.0)\nplot(0)\n", 0, "Index 3 is out of bounds. The array has 3 items."},
        {"array.set(a, -4, 1.0)\nplot(0)\n", 0, "Index -4 is out of bounds. The array has 3 items."},
        {"array<float> b = na\nb.set(0, 1.0)\nplot(0)\n", 0, "Can't call set() on a value that is na."},
        {"array<float> b = na\narray.set(b, 0, 1.0)\nplot(0)\n", 0,
         "The array is na (create it with array.new first)."},
        {"i = 1.0\nplot(a.get(i))\n", 20, nullptr},
        // Array items as right operands, read where they lie; any other case through the call.
        {"i = bar_index - 1\nx = close * 5\nplot(x < a.get(i) ? 1 : 0)\n", 1, nullptr},
        {"i = bar_index - 1\nplot(25 > a.get(i + 1) ? 1 : 0)\n", 0, nullptr},
        {"i = bar_index\nplot(5 + a.get(i - 2))\n", 15, nullptr},
        {"i = bar_index\nplot(29 < array.get(a, i) ? 1 : 0)\n", 1, nullptr},
        {"i = bar_index - 2\nplot(a.get(i) < a.get(i + 1) ? 1 : 0)\n", 1, nullptr},
        {"i = bar_index - 1.0\nplot(19 < a.get(i) ? 1 : 0)\n", 1, nullptr},
        {"m = map.new<int, float>()\nm.put(1, 5.0)\nk = bar_index - 1\nplot(4 < m.get(k) ? 1 : 0)\n", 1, nullptr},
        {"i = bar_index + 1\nplot(1 < a.get(i) ? 1 : 0)\n", 0, "Index 3 is out of bounds. The array has 3 items."},
        {"array<float> b = na\ni = bar_index\nplot(1 < b.get(i) ? 1 : 0)\n", 0,
         "Can't call get() on a value that is na."},
        {"i = bar_index\nplot(a.get(i) - close)\n", 27, nullptr},
        {"i = bar_index - 1\nplot(a.get(i) > 15 ? 1 : 0)\n", 1, nullptr},
        {"i = bar_index\nplot(a.get(i) + close[1])\n", 32, nullptr},
        {"i = bar_index\nf() =>\n    a.push(1.0)\n    5.0\nplot(a.get(i) + f() + a.size())\n", 39, nullptr},
        {"i = bar_index + 1\nplot(a.get(i) > 1 ? 1 : 0)\n", 0, "Index 3 is out of bounds. The array has 3 items."},
        // Matrix cells: in place inside the matrix, through the general call otherwise.
        {"m = matrix.new<float>(2, 3, 0.0)\nm.set(1, 2, 5.0)\nmatrix.set(m, 0, 1, 2.0)\n"
         "plot(m.get(1, 2) * 10 + matrix.get(m, 0, 1))\n",
         52, nullptr},
        {"m = matrix.new<float>(2, 3, 1.0)\nm.set(-1, -1, 7.0)\nplot(m.get(1, 2) + m.get(-2, 0))\n", 8, nullptr},
        {"m = matrix.new<float>(2, 3, 1.0)\nm.set(1.9, 0, 4.0)\nplot(m.get(1, 0.2))\n", 4, nullptr},
        {"m = matrix.new<float>(2, 3, 1.0)\nplot(m.get(2, 0))\n", 0,
         "Index 2 is out of bounds. The array has 2 items."},
        {"m = matrix.new<float>(2, 3, 1.0)\nmatrix.set(m, 0, 3, 1.0)\nplot(0)\n", 0,
         "Index 3 is out of bounds. The array has 3 items."},
        {"matrix<float> m = na\nplot(m.get(0, 0))\n", 0, "Can't call get() on a value that is na."},
        {"matrix<float> m = na\nmatrix.set(m, 0, 0, 1.0)\nplot(0)\n", 0, "The matrix is na."},
        // Loops: for-in over each kind of collection, on items taken when the loop starts, and the loop's value.
        {"t = 0.0\nfor [i, x] in a\n    t += i * x\nplot(t)\n", 80, nullptr},
        {"t = 0.0\nfor x in a\n    if x == 20\n        continue\n    t += x\nplot(t)\n", 40, nullptr},
        {"t = 0.0\nfor x in a\n    a.push(1.0)\n    t += x\nplot(t + a.size())\n", 66, nullptr},
        {"m = map.new<int, float>()\nm.put(3, 1.5)\nm.put(5, 2.0)\nt = 0.0\nfor [k, v] in m\n    t += k * v\nplot(t)\n",
         14.5, nullptr},
        {"mx = matrix.new<float>(2, 3, 1.0)\nmx.set(1, 2, 5.0)\nt = 0.0\nfor [i, row] in mx\n    t += (i + 1) * "
         "row.sum()\n"
         "plot(t)\n",
         17, nullptr},
        {"f() =>\n    for i = 1 to 5\n        if i == 3\n            break\n        i * 2\nplot(f())\n", 4, nullptr},
        {"f() =>\n    for x in a\n        if x == 30\n            continue\n        x + 1\nplot(f())\n", 21, nullptr},
        {"t = 0\nfor i = 10 to 0 by 3\n    t += i\nplot(t)\n", 22, nullptr},
        {"t = 0\nn = bar_index\nfor i = n to -n\n    t := t * 10 + i + 3\nplot(t)\n", 54321, nullptr},
        // The pass limit holds for int loops, and counts nested loops' passes together.
        {"t = 0\nfor i = 0 to 100000000\n    t += 1\nplot(t)\n", 0,
         "A loop ran more than 5000000 times on one bar. Is it endless?"},
        {"t = 0\nfor i = 0 to 3000\n    for j = 0 to 3000\n        t += 1\nplot(t)\n", 0,
         "A loop ran more than 5000000 times on one bar. Is it endless?"},
        // % of ints (negative, by -1, by 0) and of floats.
        {"t = 0\nfor i = 0 to 9\n    if i % 3 == 0\n        continue\n    t += i\nplot(t)\n", 27, nullptr},
        {"n = bar_index - 9\nplot(n % 4)\n", -3, nullptr},
        {"n = bar_index - 3\nplot(bar_index % n)\n", 0, nullptr},
        {"n = bar_index - 2\nplot(na(bar_index % n) ? 1 : 0)\n", 1, nullptr},
        {"plot(close % 2)\n", 1, nullptr},
        {"x = close * 0\nplot(na(close % x) ? 1 : 0)\n", 1, nullptr},
        // A bar's past price against a value in place, with na on either side.
        {"x = close - 0.5\nplot(close[1] >= x ? 1 : 0)\n", 0, nullptr},
        {"x = close\nplot(x <= close[1] + 1 ? 1 : 0)\n", 1, nullptr},
        {"x = close\nplot(x > high[1] ? 1 : 0)\n", 0, nullptr},
        {"float x = na\nplot(low[1] < x or x < low[1] ? 1 : 0)\n", 0, nullptr},
        {"x = 100\nplot(close[5] < x ? 1 : 0)\n", 0, nullptr},
        // A request lends the runtime its own bars while it runs and gives them back.
        {"w = nz(request.security(syminfo.tickerid, \"W\", close))\nplot(w * 0 + close + bar_index)\n", 5, nullptr},
        {"plot(close + nz(request.security(syminfo.tickerid, \"W\", close * 0)))\n", 3, nullptr},
        // nz: a replacement left out gives zero; one given, na too, is what replaces.
        {"plot(nz(close[5]))\n", 0, nullptr},
        {"plot(na(nz(close[5], na)) ? 1 : 0)\n", 1, nullptr},
        {"plot(na(nz(close[5], replacement = na)) ? 1 : 0)\n", 1, nullptr},
        {"float r = na\nplot(na(nz(close[5], r)) ? 1 : 0)\n", 1, nullptr},
        {"x = nz(na, na)\nplot(na(x) ? 1 : 0)\n", 1, nullptr},
        {"plot(nz(close[5], 7))\n", 7, nullptr},
        {"plot(nz(close, na))\n", 3, nullptr},
        // Ints wrap: the lowest int is its own negation, and an index or
        // offset of a variable minus the lowest int wraps round to 1.
        {"m = -9223372036854775807 - 1 + bar_index - 2\nplot(-m == m ? 1 : 0)\n", 1, nullptr},
        {"i = -9223372036854775807 + bar_index % 2\nplot(a.get(i - (-9223372036854775807 - 1)))\n", 20, nullptr},
        {"i = -9223372036854775807 + bar_index % 2\nplot(close[i - (-9223372036854775807 - 1)])\n", 2, nullptr},
        {"i = 9223372036854775807 - bar_index % 2\nplot(a.get(i + (-9223372036854775807 - 1) + 2))\n", 20, nullptr},
    };
    for (const auto& c : cases) {
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\na = array.from(10.0, 20.0, 30.0)\n") + c.body);
        ASSERT_TRUE(p) << c.body;
        auto rt = pine_runtime_new(p, {});
        const auto v = run_plot(*rt, 3, 0);
        if (c.error) {
            ASSERT_TRUE(rt->error) << c.body;
            EXPECT_EQ(rt->error->message, c.error) << c.body;
            continue;
        }
        ASSERT_FALSE(rt->error) << c.body << run_error_text(*rt->error);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(v.back())) << c.body;
        else EXPECT_EQ(v.back(), c.want) << c.body;
    }
}

// Every bar field read every way a script reads one (alone, as an operand,
// as a past value, as a source input) gives the number of the one field
// list, on a bar where each derived price differs.
TEST(PineRun, BarFieldsReadTheSameEveryWay) {
    const series::Bar b{1704067200000, 1.0, 8.0, 2.0, 4.0, 7.0};
    struct Case {
        const char* name;
        double want;
    };
    const Case cases[] = {
        {"open", 1.0},
        {"high", 8.0},
        {"low", 2.0},
        {"close", 4.0},
        {"volume", 7.0},
        {"hl2", series::hl2_of(8.0, 2.0)},
        {"hlc3", series::hlc3_of(8.0, 2.0, 4.0)},
        {"ohlc4", series::ohlc4_of(1.0, 8.0, 2.0, 4.0)},
        {"hlcc4", series::hlcc4_of(8.0, 2.0, 4.0)},
        {"time", double(b.time)},
        {"time_close", double(b.time + 86400000)},
        {"bar_index", 0.0},
    };
    ASSERT_EQ(std::size(cases), std::size(series::kBarFields));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = c.name;
        auto p = script_of("//@version=5\nindicator(\"x\")\ns = input.source(" + f + ", \"S\")\nplot(" + f +
                           ")\nplot(" + f + " + 0)\nplot(" + f + "[0])\nplot(s)\nplot(s[0])\n");
        ASSERT_TRUE(p);
        auto rt = pine_runtime_new(p, {});
        series::StepOutputs row;
        row.resize(rt->program->plots.size(), rt->program->fills.size());
        rt->step(series::BarCtx{0, 1, b, 1, core::TimeUnit::Day, false, false, false}, row);
        ASSERT_FALSE(rt->error) << run_error_text(*rt->error);
        ASSERT_EQ(row.values.size(), 5u);
        for (std::size_t k = 0; k < row.values.size(); ++k) EXPECT_EQ(row.values[k], c.want) << "plot " << k;
    }
}

// The nodes lowering made running sums of, whole.
int count_running_sums(const Expr& e);
int count_running_sums(const Block& b) {
    int n = 0;
    for (const StmtEntry& entry : b)
        for_each_part(
            entry.stmt, [&](const Expr& x) { n += count_running_sums(x); },
            [&](const Block& x) { n += count_running_sums(x); });
    return n;
}
int count_running_sums(const Expr& e) {
    int n = detail::running_sum_node(e) ? 1 : 0;
    for_each_part(
        e, [&](const Expr& x) { n += count_running_sums(x); }, [&](const Block& x) { n += count_running_sums(x); });
    return n;
}

// The array.set nodes lowering gave the form that makes an item's operator.
int count_item_operator_sets(const Expr& e);
int count_item_operator_sets(const Block& b) {
    int n = 0;
    for (const StmtEntry& entry : b)
        for_each_part(
            entry.stmt, [&](const Expr& x) { n += count_item_operator_sets(x); },
            [&](const Block& x) { n += count_item_operator_sets(x); });
    return n;
}
int count_item_operator_sets(const Expr& e) {
    int n = detail::item_operator_set_node(e) ? 1 : 0;
    for_each_part(
        e, [&](const Expr& x) { n += count_item_operator_sets(x); },
        [&](const Block& x) { n += count_item_operator_sets(x); });
    return n;
}

// The nodes (`node`) and statements (`stmt`) of a block, and of the blocks
// in them, that hold.
int count_where(const Block& b, bool (*node)(const Expr&), bool (*stmt)(const Stmt&));
int count_where(const Expr& e, bool (*node)(const Expr&), bool (*stmt)(const Stmt&)) {
    int n = node && node(e) ? 1 : 0;
    for_each_part(
        e, [&](const Expr& x) { n += count_where(x, node, stmt); },
        [&](const Block& x) { n += count_where(x, node, stmt); });
    return n;
}
int count_where(const Block& b, bool (*node)(const Expr&), bool (*stmt)(const Stmt&)) {
    int n = 0;
    for (const StmtEntry& entry : b) {
        n += stmt && stmt(entry.stmt) ? 1 : 0;
        for_each_part(
            entry.stmt, [&](const Expr& x) { n += count_where(x, node, stmt); },
            [&](const Block& x) { n += count_where(x, node, stmt); });
    }
    return n;
}

// The and and or nodes of a block that stop at a left side that decides.
int count_lazy(const Expr& e);
int count_lazy(const Block& b) {
    int n = 0;
    for (const StmtEntry& entry : b)
        for_each_part(
            entry.stmt, [&](const Expr& x) { n += count_lazy(x); }, [&](const Block& x) { n += count_lazy(x); });
    return n;
}
int count_lazy(const Expr& e) {
    int n = (e.kind == ExprKind::And || e.kind == ExprKind::Or) && e.lazy ? 1 : 0;
    for_each_part(
        e, [&](const Expr& x) { n += count_lazy(x); }, [&](const Block& x) { n += count_lazy(x); });
    return n;
}

// Every variable of a frame and of its call sites' frames, bit for bit.
void expect_same_frames(const PineFrame& a, const PineFrame& b, const std::string& what) {
    // A text as held: its holders counted too, so that a copy that skips
    // its count (or takes one twice) shows where both forms hold the same.
    const auto same = [&](const Value& x, const Value& y, const std::string& where) {
        EXPECT_EQ(int(x.tag), int(y.tag)) << what << where;
        EXPECT_EQ(x.flag, y.flag) << what << where;
        EXPECT_EQ(x.small, y.small) << what << where;
        if (x.tag == ValueTag::String) {
            EXPECT_EQ(x.text(), y.text()) << what << where;
            EXPECT_EQ(x.share_count(), y.share_count()) << what << where;
        } else if (x.tag != ValueTag::Na) {
            EXPECT_EQ(x.i, y.i) << what << where;
        }
    };
    ASSERT_EQ(a.slots.size(), b.slots.size()) << what;
    for (std::size_t k = 0; k < a.slots.size(); ++k) same(a.slots[k], b.slots[k], " slot " + std::to_string(k));
    ASSERT_EQ(a.rings.size(), b.rings.size()) << what;
    for (std::size_t k = 0; k < a.rings.size(); ++k) {
        ASSERT_EQ(a.rings[k].len, b.rings[k].len) << what << " ring " << k;
        for (std::size_t n = 1; n <= a.rings[k].len; ++n)
            same(*a.rings[k].find_back(n), *b.rings[k].find_back(n),
                 " ring " + std::to_string(k) + " back " + std::to_string(n));
    }
    ASSERT_EQ(a.children.size(), b.children.size()) << what;
    for (std::size_t k = 0; k < a.children.size(); ++k) {
        ASSERT_EQ(bool(a.children[k]), bool(b.children[k])) << what;
        if (a.children[k]) expect_same_frames(*a.children[k], *b.children[k], what);
    }
}

// Steps two runtimes of one script's two forms over `bars` daily bars side
// by side: after each bar both have failed, with the same text, or neither,
// their frames and plotted values agree to the bit, and `also` checks what
// else must agree (given the bar's name for its messages).
void step_side_by_side(PineRuntime& a, PineRuntime& g, const CompiledScript& script, int bars, const std::string& body,
                       const std::function<void(const std::string&)>& also = {}) {
    // Only the script's own bounds may stop it: on a slow or loaded machine
    // (or under the sanitizers) the clock would stop the slower form first.
    a.time_limit_ms = orv::test::kHangDeadline.count();
    g.time_limit_ms = orv::test::kHangDeadline.count();
    series::StepOutputs ra, rg;
    ra.resize(script.plots.size(), script.fills.size());
    rg.resize(script.plots.size(), script.fills.size());
    for (int k = 0; k < bars; ++k) {
        ra.reset();
        rg.reset();
        const series::BarCtx ctx{
            std::uint64_t(k), std::uint64_t(bars), bar(k, k + 1), 1, core::TimeUnit::Day, false, false, false};
        a.step(ctx, ra);
        g.step(ctx, rg);
        const std::string what = body + " bar " + std::to_string(k);
        ASSERT_EQ(bool(a.error), bool(g.error)) << what;
        if (a.error) {
            EXPECT_EQ(run_error_text(*a.error), run_error_text(*g.error)) << what;
            return;
        }
        expect_same_frames(a.main, g.main, what);
        if (also) also(what);
        ASSERT_EQ(ra.values.size(), rg.values.size()) << what;
        for (std::size_t p = 0; p < ra.values.size(); ++p)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ra.values[p]), std::bit_cast<std::uint64_t>(rg.values[p])) << what;
    }
}

// A steady body's variables of one bar's history, a text, a number and a
// bool given a value on every bar: after a bar each ring holds what its
// variable holds, a text by the same block with each holder counted, and the
// next bar reads it back as the last bar's.
TEST(PineRun, LastBarsValueIsHeldByTheVariableAndItsRing) {
    auto p = script_of(
        "//@version=5\nindicator(\"t\")\nu = str.tostring(bar_index * 10)\nt = u\nf = close * 2\nb = close % 2 == 0\n"
        "plot(str.length(t[1]) + f[1] + (b[1] ? 100 : 0))\n");
    ASSERT_TRUE(p);
    auto rt = pine_runtime_new(p, {});
    const std::vector<double> plotted = run_plot(*rt, 12);
    ASSERT_FALSE(rt->error);
    EXPECT_EQ(rt->steady, PineRuntime::Steady::InUse);
    EXPECT_EQ(rt->steady_copies.size(), 3u);
    int held = 0;
    for (std::uint16_t slot : rt->main.history_slots) {
        const Value& now = rt->main.slots[slot];
        const Value* last = rt->main.rings[slot].find_back(1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(int(last->tag), int(now.tag));
        if (now.tag == ValueTag::String) {
            EXPECT_TRUE(now.same_block(*last));
            EXPECT_EQ(now.share_count(), 3u);  // u, t and t's ring
            EXPECT_EQ(now.text(), "110");
        } else {
            EXPECT_EQ(last->i, now.i);
        }
        ++held;
    }
    EXPECT_EQ(held, 3);
    // Bar k (close k + 1) reads bar k - 1's: its index's text, twice its close, and whether that was even.
    for (int k = 1; k < 12; ++k) {
        const double want = double(std::to_string((k - 1) * 10).size()) + 2.0 * k + (k % 2 == 0 ? 100 : 0);
        EXPECT_EQ(plotted[std::size_t(k)], want) << "bar " << k;
    }
}

// Declarations, assignments and plots of trees that only read hand their
// values back in registers: na, bools, ints and floats (NaN among them),
// colours and texts, every variable as the general walk leaves it, bar by
// bar, and the same error when a read fails.
TEST(PineRun, RegisterFormsAgreeWithTheGeneralWalk) {
    const char* const prelude =
        "//@version=5\nindicator(\"x\")\n"
        "f = bar_index % 3 == 0 ? na : close\n"
        "i = bar_index % 4 == 1 ? na : bar_index\n"
        "z = bar_index % 2 == 0 ? 0.0 : close - 2\n"
        "b = bar_index % 3 == 1\n"
        "s = bar_index % 2 == 0 ? \"a\" : \"b\"\n";
    const char* const bodies[] = {
        "r = f + i\n",
        "r = f - close[1]\n",
        "r = i * 2 - 1\n",
        "r = i / 0\n",
        "r = f / z\n",
        "r = i / i\n",
        "r = f % 2\n",
        "r = -f\n",
        "r = -i\n",
        "r = -b\n",
        "r = f > i\n",
        "r = i >= 2\n",
        "r = f == f[1]\n",
        "r = f != i\n",
        "r = not b\n",
        "r = b and f > 1\n",
        "r = i < 3 or f > 2\n",
        "r = b ? f : i\n",
        "r = f > 2 ? i : na\n",
        "r = (z / z) + 1\n",
        "r = z / z\n",
        "r = 1e308 * 10 - 1e308 * 10\n",
        "r = i * 9223372036854775807\n",
        "r = b + 1\n",
        "r = b ? color.red : color.blue\n",
        "r = i == f\n",
        "r = f[1] + f[2]\n",
        "r = i[1] * close[2]\n",
        "r = high - low / z\n",
        "r = b ? s : s[1]\n",
        "r = s\n",
        "k = bar_index % 2\nr = close[k] + f[k]\n",
        "k = 1 - bar_index\nr = close[k]\n",
        "y = f * 2\nr = y[1]\n",
        "var v = 1.0\nv := v * 2 + z\n",
        "var v = 0\nv += i\n",
        "var v = 1.0\nv /= z\n",
        "var v = 5.0\nv -= f\nv *= 2\n",
        "var t = \"x\"\nt := b ? t : s\n",
        "r = s\nr := b ? s : s[1]\n",
        "r = if b\n    t = f * 2\nelse\n    u = i + 1\n",
        "g(v) =>\n    a = v * 2\n    w = a + 1\nr = g(f) + g(i)\n",
        "r = f\nr := r[1] * 2\nplot(r * 2)\nplot(b ? f : -f)\n",
        "k = 3\nr = k[1] * close + k\n",
        "t = \"ab\"\nr = b ? t : s\n",
        // Trees that run on floats first: ints beside floats, a division of
        // ints, choices between a float and an int or na, infinities, and
        // conditions of numbers (na among them) stored as bools.
        "r = close + i\n",
        "r = i + 0.5\n",
        "r = bar_index * 1.5 - i\n",
        "r = i / 2\n",
        "r = b ? close : i\n",
        "r = i > 2 ? close * 2 : z\n",
        "r = (f + close) - (i >= 2 ? close[2] : 0.0)\n",
        "r = -(close * 2)\n",
        "r = -(f - z)\n",
        "r = close * 1e308 * 10\n",
        "r = close * 1e308 * 10 - close * 1e308 * 10\n",
        "r = f > 1 and i < 3\n",
        "r = f > 1 or close[1] > 2\n",
        "r = not (f > close[1])\n",
        "r = close > 1 and close[1] > close and not (high < low)\n",
        "r = bar_index >= 2 ? close[2] : na\n",
        "r = close[9] * 2.0\n",
        "y = close * 2 + f\nr = y[1] + y\n",
        "k = bar_index % 3\nr = close[k] * 2.0 - f[k]\n",
        "var v = 0.0\nv := v + close - (bar_index >= 3 ? close[3] : 0.0)\nr = bar_index >= 2 ? v / 3 : na\n",
        "r = b ? close : na\nplot(r * 2 + close)\n",
        "r = close / z\n",
        "r = i / z\n",
        // Running sums, means and crossings made whole: na in the variable,
        // a price or value past the bars held, each operator and test, a
        // literal on either side, a division by zero, an offset in a variable.
        "r = f + close - (bar_index >= 2 ? close[2] : 0.0)\n",
        "var v = 1.0\nv := v - high + (bar_index > 5 ? 1.5 : low[9])\n",
        "var v = 0.0\nv := v + open + (bar_index >= 1 ? open[1] : -0.5)\nr = v[1]\n",
        "r = f - volume - (bar_index > 2 ? 0.25 : close[1])\n",
        "r = bar_index >= 2 ? f / 3 : na\n",
        "r = bar_index > 4 ? z / 0.0 : 1.5\n",
        "var v = 0.0\nv := v + close\nr = bar_index >= 1 ? v / 2 : na\nq = r[1]\n",
        "r = f > z and f[1] <= z[1]\n",
        "r = i < f and i[1] >= f[2]\n",
        "k = bar_index % 2\nr = z > i and z[1] <= i[k]\n",
        "r = f < z and f[9] >= z[1]\n",
        // Past values read in place by those trees: other bar fields than
        // prices, texts, and offsets held in variables (a negative one fails).
        "r = time[1] < time ? close : open\n",
        "r = bar_index[1] + 0.5\n",
        "r = hl2[1] > close ? 1.0 : 2.0\n",
        "r = s == \"a\" ? close : open\n",
        "r = s[1] == s ? close * 2 : f\n",
        "k = bar_index % 2\nr = f[k] > close[k] ? close : z\n",
        "k = 1 - bar_index\nr = f[k] > 0 ? close : open\n",
        // Once the first bar has set the declarations, later bars leave out
        // those with nothing more to do; one whose history is read stays.
        "var v = close\nr = v[3] + v\nvar w = 2.0\nw := w + v\n",
        // Their history then commits with no stamp for a variable the top
        // level gives a value on every bar, and by its stamp for one given
        // a value on some bars only.
        "y = close * 2\nif b\n    y := f\nr = y[1] + y[2]\n",
        "r = 0.0\nif b\n    w = close * 2\n    r := w[1]\nq = r[1]\n",
        // Loop bodies run their statements in the same forms: numbers and
        // conditions stored, assignments, a text that bails, a variable
        // whose history is read, nested loops, break and continue.
        "r = 0.0\nfor k = 0 to 3\n    t = f * k\n    u = t + i\n    r := r + u\n",
        "r = 0.0\nfor k = 0 to 3\n    c = close > k\n    d = f / (k - 1)\n    r := c ? r + d : r\n",
        "var a = array.from(1.0, 2.0, 3.0)\nr = 0.0\nfor x in a\n    w = x * f\n    r += w\n",
        "r = 0\nk = 0\nwhile k < 3\n    k += 1\n    j = k * i\n    r := r + j\n",
        "var acc = 0.0\nfor k = 0 to 1\n    m = close * k\n    acc := acc + m\nr = acc[1]\n",
        "r = 0.0\nfor k = 0 to 2\n    p = k * close\n    for j = 0 to 1\n        q = p + j\n        r := r + q\n",
        "t2 = \"\"\nfor k = 0 to 4\n    h = k * 2\n    if h > 6\n        break\n    if h == 2\n        continue\n    "
        "t2 := t2 + \"x\"\n",
        "r = \"\"\nfor k = 0 to 2\n    t = k % 2 == 0 ? s : \"c\"\n    r := t + \"x\"\n",
        // Operators of variables neither of which is known to be a float:
        // ints, floats and na on either side, in and out of loops.
        "k = bar_index % 2 == 0 ? 1.5 : i\nr = k * i - f\n",
        "k = f\nj = i\nr = k + j\nq = j * j\n",
        "k = i[1]\nr = k - i\n",
        // A text's last bar's value, held by the ring and the variable both.
        "t = s + str.tostring(i)\nr = str.length(t[1]) + f\n",
        "var v = 0.5\nv := v * i + f\n",
        "k = b ? f : i\nr = k * k[1]\n",
        "r = 0.0\nfor k = 0 to 3\n    w = z\n    t = w * k\n    u = k * k\n    r := r + t + u\n",
        // and, or of comparisons made where their operands lie: past prices
        // and values at literal and variable offsets (past the bars held, and
        // a negative one that fails), na, ints beside floats, texts.
        "r = high[1] >= f and low <= close[2]\n",
        "r = f > i or i[1] < 2\n",
        "r = i >= 2 and i <= 5.5\n",
        "k = bar_index % 3\nr = high[k] >= z and low[k] <= f[k]\n",
        "k = 2 - bar_index\nr = close[k] > 1 and b\n",
        "k = 2 - bar_index\nr = close > 1 and close[k] > 1\n",
        "r = f[9] > 1 or close > f\n",
        "r = s == \"a\" and close > 1\n",
        "r = 9223372036854775807 > i and i != 9223372036854775806\n",
        "r = 0\nfor k = 0 to 3\n    if high[k] >= f and low[k] <= close\n        r += 1\n",
        // and, or whose right side can neither fail nor change anything stop
        // at a left side that decides; one whose right side can fail (an
        // offset in a variable) still reads it.
        "r = f > i and f[1] <= close[2]\n",
        "r = i > 2 or not (close[1] > f)\n",
        "r = b and (f == 1 or i[3] < 2)\n",
        "k = 1 - bar_index\nr = close < 0 and close[k] > 1\n",
        "k = 2 - bar_index\nr = close > 0 or f[k] > 1\n",
        // array.get read in place in trees that only read, and array.set of
        // such a tree: indexes inside and outside, na items, texts.
        "var a = array.from(1.0, na, 3.0)\nr = a.get(bar_index % 3) * 2\n",
        "var a = array.from(1, 2, 3)\nr = a.get(bar_index % 4) + close\n",
        "var a = array.from(\"x\", \"y\")\nr = a.get(bar_index % 2)\n",
        "var a = array.new_float(3, 0.0)\nfor k = 0 to 2\n    a.set(k, a.get(k) + f * k)\nr = a.get(2)\n",
        "var a = array.new_float(3, 0.0)\nfor k = 0 to 3\n    array.set(a, k, array.get(a, k - 1) + close)\n",
        "var a = array.new_int(3, 1)\nfor k = 0 to 2\n    a.set(k, a.get(k) * 2 + i)\nr = a.get(1)\n",
        "var a = array.new_string(2, \"x\")\na.set(bar_index % 2, s)\nr = a.get(0)\n",
        // array.set of an operator on an array item and another operand, made
        // in one evaluator: each operator, the operand a literal, variable,
        // bar field, past value or tree, na and int items, ints divided, an
        // item of another array, a text item, an index outside and a
        // negative one that fail.
        "var a = array.from(1.0, na, 3.0)\nfor k = 0 to 2\n    a.set(k, a.get(k) - close[k])\nr = a.get(1)\n",
        "var a = array.new_int(2, 7)\nfor k = 0 to 1\n    array.set(a, k, array.get(a, k) / 2)\nr = a.get(0)\n",
        "var a = array.new_int(2, 3)\nk = bar_index % 2\na.set(k, a.get(k) * i)\nr = a.get(k)\n",
        "var a = array.new_float(2, 1.0)\nk = bar_index % 2\na.set(k, a.get(k) + high)\nr = a.get(k)\n",
        "var a = array.new_float(2, 1.0)\nk = bar_index % 2\na.set(k, a.get(k) / f)\nr = a.get(k)\n",
        "var a = array.new_float(2, 1.0)\nk = bar_index % 2\na.set(k, a.get(k) + (close - f) * 2)\nr = a.get(0)\n",
        "var a = array.new_float(3, 0.0)\nvar c = array.from(1, 2, 3)\nfor k = 0 to 2\n    a.set(k, c.get(k) - z)\n",
        "var a = array.new_float(2, 0.5)\na.set(1, a.get(1) * 2.5)\nr = a.get(1)\n",
        "var t = array.new_string(2, \"x\")\nk = bar_index % 2\nt.set(k, t.get(k) + \"y\")\nr = t.get(k)\n",
        "var a = array.new_float(2, 0.0)\nk = bar_index\na.set(k, a.get(k) + 1.0)\n",
        "var a = array.new_float(2, 0.0)\nk = 1 - bar_index\na.set(k, a.get(k) + close)\n",
        // math.max and math.min of two numbers made in their own evaluator:
        // ints, floats, na, ints beside floats, the int extremes, signed
        // zeros, an infinity, in and out of loops.
        "r = math.max(f, i)\nq = math.min(f, i)\n",
        "r = math.min(i, 2)\nq = math.max(i, bar_index)\n",
        "r = math.max(z, close)\nq = math.min(f, z)\n",
        "r = math.min(9223372036854775807, i)\nq = math.max(-9223372036854775807, bar_index - 4)\n",
        "r = math.max(-0.0, 0.0)\nq = math.min(0.0, -0.0)\nw = math.max(z * 0.0, -0.0)\n",
        "r = math.max(close * 1e308 * 10, i)\nq = math.min(b ? 1 : 2, 1.5)\n",
        "r = 0.0\nfor k = 0 to 3\n    r := math.max(r, f - k)\n    q = math.min(r, k)\n",
        // x op= v of floats, ints and na, in and out of a loop.
        "r = 0.0\nc = 0\nfor k = 0 to 3\n    r += f * k\n    r /= z\n    c += 1\n    c *= i\n    q = 0.5\n"
        "    q -= close[k]\n    q *= 2\n",
        "r = close\nr -= f\nr *= i\nc = bar_index\nc += 2\nc -= i\nc /= 2\n",
        // x op= v of two variables neither known to be a float (floats, ints,
        // na, an int beside a float), in and out of a loop, v stored just
        // before in the loop.
        "r = f\nr += i\nc = i\nc += bar_index\nw = z\nw -= f\nw *= r\nn = 2\nn *= c\n",
        "r = 0.0\nc = 0\nd = f\nfor k = 0 to 3\n    t = f * k\n    r += t\n    c += i\n    d -= c\n    u = z - k\n"
        "    d += u\n    q = i\n    q *= c\n",
        // A call of numbers whose argument has no float form, inside a float tree.
        "r = 2.0 * math.sqrt(math.max(f - z, 0.0))\nq = close * math.abs(math.max(i - f, 1.0))\n",
        // Loop bodies run as straight programs: each operator on variables,
        // bar fields, literals and trees, operands neither of which is known
        // to be a float (two ints, na, an int beside a float), a variable
        // holding an int, a division by zero, infinities, signed zeros, the
        // int extremes, a variable whose history is read, ifs, break and
        // continue, nested loops, a function's frame, arrays read and set at
        // indexes inside and outside.
        "r = 0.0\nfor k = 0 to 3\n    t = f * k + close\n    u = t / (k - 1) - high\n    w = k * i - z\n"
        "    r := r + u + w\n",
        "var v = 1\nfor k = 0 to 3\n    v := v * k + i\nr = v[1]\n",
        "var v = 0.5\nfor k = 1 to 3\n    v := v * k + i\n    q = v / k\nr = v[1]\n",
        "r = 0.0\nfor k = 0 to 2\n    y = close * k - f\n    r := y[1] + y\n",
        "r = 0.0\nfor k = 0 to 3\n    t = z / (k - 2)\n    u = t * 1e308 * 10 - close\n    w = (z - z) * -1.0 + 0.0 * "
        "k\n"
        "    x = w * -1.0\n    r := r + (t > 0 ? 1.0 : 0.0)\n",
        "r = 0.0\nfor k = 0 to 5\n    t = close * k\n    if t > close * 3\n        break\n    u = t - f\n    if k == "
        "1\n"
        "        continue\n    r := r + u\n",
        "r = 0\nfor k = 0 to 3\n    lo = low + k * 0.5\n    hi = lo + 1.0\n    if high[k] >= lo and low[k] <= hi\n"
        "        r += 1\n",
        "var a = array.new_float(4, 0.0)\nfor k = 0 to 4\n    lo = close - k * 0.25\n    a.set(k, a.get(k) + lo)\n"
        "r = a.get(3)\n",
        "var a = array.new_float(3, 1.0)\nfor k = -1 to 1\n    lo = f / 2 + k\n    a.set(k, a.get(k) * lo)\n",
        "r = 0.0\nfor k = 0 to 2\n    p = k * close\n    for j = 0 to 1\n        q = p + j * f\n        r := r + q\n",
        "var a = array.new_float(3, 0.0)\nfor j = 0 to 3\n    for k = 0 to 2\n        lo = f + i * k\n        hi = lo "
        "+ z\n"
        "        if high[j] >= lo and low[j] <= hi\n            a.set(k, a.get(k) + volume[j])\nr = a.get(1)\n",
        "g(v) =>\n    s2 = 0.0\n    for k = 0 to 2\n        w = v * k + close\n        s2 := s2 + w\n    s2\nr = g(f) "
        "+ g(i)\n",
        "r = 0\nfor k = 0 to 2\n    t = k * 9223372036854775807\n    u = t * 0.5 + k\n    w = -9223372036854775807 - "
        "k\n",
        "r = 0.0\nfor k = 0 to 2\n    t = 1.5 - k\n    u = k - 0.5\n    w = high / low - t / u * open\n    r := r + "
        "w\n",
        // Built-ins called with their handler reached straight: one to four
        // arguments, state cells, texts and tuples as arguments and values
        // (their holders counted), errors of the handler, calls nested in
        // arguments and in loops, a user function's value as an argument.
        "a = array.new_float(3, f)\nr = array.max(a) + array.min(a)\nq = array.sum(a) + array.size(a)\n",
        "a = array.new_float(bar_index - 2, z)\nr = array.size(a)\n",
        "a = array.from(1.5, 2.5)\nr = array.get(a, array.size(a) + bar_index - 4)\n",
        "t = s + \"x\"\nn = str.length(t)\nu = str.replace_all(t, \"a\", \"bc\")\n"
        "w = str.format(\"{0}-{1}-{2}\", u, i, f)\n",
        "a = array.new_string(2, s)\narray.push(a, s + \"y\")\nr = array.join(a, \",\")\nq = str.length(r)\n",
        "var a = array.new_float()\narray.push(a, f)\nif array.size(a) > 3\n    array.shift(a)\nr = array.avg(a)\n",
        "r = ta.valuewhen(b, f, 1)\nq = ta.barssince(b)\nw = ta.cum(i)\n",
        "r = 0.0\nfor k = 0 to 3\n    a = array.new_float(k + 1, f)\n    array.push(a, z)\n"
        "    r += array.max(a) - array.min(a) + array.size(a)\n",
        "g(v) =>\n    array.new_float(2, v)\nr = array.sum(g(f)) + array.sum(g(i))\n",
        "a = array.new_float(size = 2, initial_value = f)\nr = array.min(array.concat(a, array.from(i, z)))\n",
        // Pure built-ins of numbers given as arguments of other calls: na,
        // NaN, ints, a negative offset that fails in an argument.
        "a = array.new_float()\narray.push(a, math.log(f))\narray.push(a, math.sqrt(z - 1))\n"
        "array.push(a, math.pow(i, 2))\narray.push(a, math.log(s == \"a\" ? 0.0 : -1.0))\nr = array.sum(a)\n"
        "q = array.get(a, 2)\n",
        "j = 2 - bar_index\na = array.new_float()\narray.push(a, math.log(close[j]))\nr = a.size()\n",
        // Method calls of built-ins: parameters past the values given (na,
        // whatever the list held before), texts, numbers' namespace and a
        // built-in of any number of values, a receiver na, nested in loops.
        "var a = array.new_float()\na.push(f)\nif a.size() > 3\n    a.shift()\nr = a.avg() + a.max()\n",
        "a = array.from(1, 5, 3)\nn = a.indexof(3)\nr = a.max()\nq = a.join(s)\nw = a.join()\n",
        "t = s + \"x\"\nn = t.length()\nu = t.replace_all(\"a\", \"bc\")\nr = z.abs() + i.max(2, f)\n",
        "a = array.new_float(0)\nc = bar_index % 2 == 0 ? a : na\nr = c.size()\n",
        "r = 0.0\nfor k = 0 to 3\n    a = array.new_float(k + 1, f)\n    a.push(z)\n"
        "    r += a.max() - a.min() + a.size()\n",
        // Loops whose bounds are read in registers: ints in variables and
        // trees, na, floats, going down, counters past 2^52 and beyond -2^52,
        // bounds that fail (a negative offset) at the start and at the end,
        // a loop giving its value, break; in version 6 an end read again on
        // every pass.
        "r = 0.0\nn = bar_index % 4\nfor k = 0 to n - 1\n    r += k * f\n",
        "r = 0.0\nn = bar_index % 3\nfor k = 0 to n + 1\n    r += k * f\nq = 0\nfor k = 0 to z - 1\n    q += 1\n",
        "r = 0\nfor k = i to 3\n    r += k\n",
        "r = 0.0\nfor k = 1 to f\n    r += k\nq = 0.0\nfor k = z to 3\n    q += k\n",
        "n = bar_index + 4503599627370494\nr = 0.0\nfor k = n to n + 1\n    r += k\n",
        "n = -4503599627370494 - bar_index\nr = 0\nfor k = n to n - 1\n    r += 1\n",
        "j = 1 - bar_index\nr = 0\nfor k = 0 to close[j]\n    r += 1\n",
        "j = 2 - bar_index\nr = 0\nfor k = close[j] to 200\n    r += 1\n",
        "g(n) =>\n    for k = 0 to n - 1\n        k * 2\nr = g(i)\nq = g(bar_index)\n",
        "r = 0\nn = i\nfor k = 0 to n\n    if k == 2\n        break\n    r += k\n",
        "//@version=6\nindicator(\"x\")\nr = 0\nn = bar_index % 3 + 2\nfor k = 0 to n\n    n -= 1\n    r += 1\n",
        // Loops whose counter takes whole values with an end of a float
        // (their counter a float): straight bodies, ends with a fraction,
        // going down, a start of -0.0, an end na, steps of a float; arrays
        // read and set and past values read at float indexes and offsets
        // (whole, with a fraction, negative); in version 6 an end the body
        // can't change read once, and one it changes read again.
        "r = 0.0\nn = bar_index % 4 + 0.5\nfor k = 0 to n\n    t = k * f\n    r := r + t\n",
        "r = 0.0\nfor k = 3 to z\n    t = k * close\n    r := r + t / 2\n",
        "r = 0.0\nm = bar_index % 2 + 0.5\nfor k = 3 to m\n    t = k * close\n    r := r + t\nfor k = 1 to -m\n"
        "    t = k * close\n    r := r + t\n",
        "r = 0.0\nfor k = -0.0 to 2.5\n    t = 1 / (k - 0.0)\n    r := r + t\n",
        "r = 0.0\nfor k = 0 to f by 1.0\n    t = k * 2.0\n    r := r + t\n",
        "var a = array.new_float(4, 1.0)\nm = bar_index % 3 + 0.0\nfor k = 0 to m\n    a.set(k, a.get(k) + close)\n"
        "    u = a.get(k + 1) * 2\n    w = a.get(k - 1.5 + 0.5)\nr = a.get(m) + a.get(-m)\n",
        "var a = array.from(1.0, 2.0, 3.0)\nh = bar_index % 2 == 0 ? -0.5 : 0.5\nr = a.get(h + 1) + a.get(h - 1 + 2)\n"
        "for k = 0 to 1\n    a.set(h + k, close)\n",
        "r = 0.0\nn = bar_index % 5 + 0.0\nfor k = 0 to n\n    t = close[k] + f[k + 1]\n    r := r + t\n"
        "q = close[n] + close[n / 4] + f[0.5 - n]\n",
        "//@version=6\nindicator(\"x\")\nr = 0.0\nn = bar_index % 4 + 2\nm = n / 2\nfor k = 0 to m - 1\n    t = k * "
        "close\n"
        "    r := r + t\nfor k = 0 to n\n    t = k * close\n    r := r + t\n",
        "//@version=6\nindicator(\"x\")\nr = 0.0\nn = bar_index % 4 + 2.0\nfor k = 0 to n\n    n -= 0.5\n    t = k * "
        "close\n"
        "    r := r + t\n",
        "g(src, len) =>\n    s2 = 0.0\n    for k = 0 to len / 2 - 1\n        w = src[k] * k\n        s2 := s2 + w\n    "
        "s2\n"
        "r = g(close, 6) + g(f, bar_index % 5)\n",
        // Plots of trees of bar fields and numbers alone, handed over
        // straight: each operator, ints, na fields, a division by zero.
        "//@version=5\nindicator(\"x\")\nplot(close * 2)\nplot(high - low / 2 + volume % 3)\nplot(-bar_index / 0)\n"
        "plot(time * 2 - open)\n",
    };
    // Each body as the script's end and followed by a statement: the last
    // statement of a block gives its value, the others run in its loop.
    std::vector<std::string> scripts;
    std::uint16_t forms = 0;                                  // the statement forms the table reached
    std::uint16_t loop_forms = 0;                             // and those of loop bodies
    bool committed = false, copied = false, stamped = false;  // the steady body's three history commits
    int lazy = 0;          // the and and or nodes lowering made stop at their left side
    int running_sums = 0;  // and the running sums it made whole
    int item_sets = 0;     // the array.set nodes that make an item's operator
    int straight = 0;      // the loops whose bodies run as straight programs
    int native_calls = 0;  // the calls whose handler is reached straight
    int read_bounds = 0;   // and the loops whose bounds are read in registers
    for (const char* b : bodies) scripts.insert(scripts.end(), {b, std::string(b) + "plot(close)\n"});
    for (const std::string& body : scripts) {
        // A body of its own version stands without the prelude.
        const std::string src = body.starts_with("//@version") ? body : prelude + body;
        auto shaped = script_of(src);
        auto general = script_of(src);
        ASSERT_TRUE(shaped && general) << body;
        test_walk::drop_own_forms(const_cast<CompiledScript&>(*general).body, {});
        for (UserFunction& fn : const_cast<CompiledScript&>(*general).functions) test_walk::drop_own_forms(fn.body, {});
        lazy += count_lazy(shaped->body);
        running_sums += count_running_sums(shaped->body);
        item_sets += count_item_operator_sets(shaped->body);
        for (const UserFunction& fn : shaped->functions) {
            native_calls += count_where(fn.body, detail::native_call_node, nullptr);
            read_bounds += count_where(fn.body, nullptr, detail::loop_bounds_in_registers);
        }
        native_calls += count_where(shaped->body, detail::native_call_node, nullptr);
        read_bounds += count_where(shaped->body, nullptr, detail::loop_bounds_in_registers);
        for (const StmtEntry& entry : shaped->body) {
            forms |= entry.stmt.form;
            straight += entry.stmt.straight.empty() ? 0 : 1;
            for (const StmtEntry& inner : entry.stmt.body) loop_forms |= inner.stmt.form;
        }
        auto a = pine_runtime_new(shaped, {});
        auto g = pine_runtime_new(general, {});
        step_side_by_side(*a, *g, *shaped, 8, body, [&](const std::string&) {
            if (a->steady == PineRuntime::Steady::InUse) {
                committed = committed || !a->steady_commits.empty();
                copied = copied || !a->steady_copies.empty();
                stamped = stamped || !a->steady_stamped.empty();
            }
        });
    }
    // The float forms, numbers and conditions, stored and plotted, were all tried.
    EXPECT_EQ(forms & (kStmtNum | kStmtFlag | kStmtStore | kStmtPlotReg),
              kStmtNum | kStmtFlag | kStmtStore | kStmtPlotReg);
    constexpr std::uint16_t kLoopForms = kStmtNum | kStmtNumChecked | kStmtFlag | kStmtStore | kStmtIf;
    EXPECT_EQ(loop_forms & kLoopForms, kLoopForms);
    EXPECT_TRUE(committed && copied && stamped);
    EXPECT_GT(lazy, 0);
    // Each script with a running sum, mean or crossing (one of the and rows
    // above among them), as the end and followed by a plot.
    EXPECT_EQ(running_sums, 2 * 14);
    // Each script whose array.set stores an operator on a number item (six
    // rows above among them, one at a float index; a text's + is left to the
    // general call), as the end and followed by a plot.
    EXPECT_EQ(item_sets, 2 * 16);
    EXPECT_GT(straight, 0);
    EXPECT_GT(native_calls, 0);
    EXPECT_GT(read_bounds, 0);
}

// Drops the straight programs of a block's loops, which then run their
// bodies through the block's loop.
void drop_straight(Block& b) {
    for (StmtEntry& entry : b) {
        entry.stmt.straight.clear();
        drop_straight(entry.stmt.body);
        if (entry.stmt.value)
            for (Branch& br : entry.stmt.value->branches) drop_straight(br.body);
    }
}

// Loop bodies run as straight programs leave every variable, plot and error
// as the block's loop leaves them, down to the line an error names: the pass
// limit reached after float statements (which name no line of their own),
// after an if, after an array.set, in nested loops; an error in the body;
// a text growing in a loop beside float statements.
TEST(PineRun, StraightLoopBodiesAgreeWithTheBlockLoop) {
    const char* const prelude =
        "//@version=5\nindicator(\"x\")\n"
        "f = bar_index % 3 == 0 ? na : close\n"
        "i = bar_index % 4 == 1 ? na : bar_index\n"
        "z = bar_index % 2 == 0 ? 0.0 : close - 2\n";
    const char* const bodies[] = {
        "r = 0.0\nfor k = 0 to 5000000\n    t = close * k\n    r := r + t\n",
        "r = 0\nfor k = 0 to 5000000\n    lo = low + k * 0.5\n    if high >= lo and low <= lo\n        r += 1\n",
        "var a = array.new_float(2, 0.0)\nfor k = 0 to 5000000\n    lo = close - k\n    hi = lo * 2\n"
        "    a.set(k % 2, a.get(k % 2) + hi)\n",
        "r = 0.0\nfor k = 0 to 3000\n    t = close * k\n    w = t - 1.5\n    for j = 0 to 3000\n        u = w + j\n"
        "        r := r + u\n",
        "var a = array.new_float(3, 0.0)\nfor k = 0 to 5\n    lo = close - k * 0.25\n    a.set(k, a.get(k) + lo)\n",
        "var a = array.new_float(3, 1.0)\nfor k = 0 to 2\n    lo = f / 2 + k\n    a.set(k - bar_index, a.get(k) * "
        "lo)\n",
        // Ifs of two comparisons of a bar's past prices with variables just
        // stored: each operator, the price on either side, and, or, offsets
        // in a variable (past the bars held, negative) and literal ones,
        // variables na on some bars, a condition stored, a variable whose
        // history is read.
        "r = 0\nfor k = 0 to 6\n    lo = f - k * 0.5\n    hi = lo + 1.0\n    if high[k] >= lo and low[k] <= hi\n"
        "        r += 1\n",
        "r = 0\nfor k = -1 to 2\n    lo = close - k\n    hi = lo * 2\n    if lo < high[k] or hi > low[k]\n        r += "
        "k\n",
        "r = 0\nfor k = 0 to 3\n    lo = z + k\n    hi = lo - 0.5\n    if high[1] == lo or low[1] != hi\n        r += "
        "1\n",
        "r = 0\nfor k = 0 to 3\n    lo = close + k\n    hi = lo / 2\n    if open[2] > lo and close[2] < hi\n        r "
        "+= 1\n",
        "r = 0\nfor k = 0 to 3\n    lo = i * 1.5 + k\n    c = lo > close\n    hi = lo + 1\n    if high[k] <= hi and "
        "low[k] >= lo\n"
        "        r += 1\n",
        "r = 0.0\nfor k = 0 to 3\n    lo = close - k\n    hi = lo + 2.0\n    if high[k] > lo and low[k] < hi\n        "
        "r := r + "
        "lo[1]\n",
        // Counters that go down and by steps, a body whose first statement
        // is a tree of a call, and a division of a variable just stored.
        "r = 0.0\nfor k = 3 to -2\n    lo = close * k\n    hi = lo - f\n    if high[k + 2] > lo and low[1] < hi\n"
        "        r := r + hi / lo\n",
        "r = 0.0\nfor k = 0 to 9 by 3\n    lo = math.max(close, k) * 2\n    hi = lo / k\n    w = hi * lo - r\n"
        "    r := w\n",
        "t = \"\"\nfor k = 0 to 4\n    h = k * 2.5 + f\n    t := t + \"x\"\n    w = h - z\n",
        "r = 0.0\nfor k = 0 to 9\n    t = z / (k - 3) + i\n    if t > 2 and t < 100\n        continue\n    r := r + t "
        "* k\n"
        "    if r > 50 or r < -50\n        break\n",
        // array.set of an operator on an item: each operator, the item of
        // another array, indexes literal, in a variable and one off it
        // (inside, outside, negative, na), items na, ints and texts, the
        // other operand a variable (an int, na, a float), a literal, a bar
        // field, a bar's past price (there and not) and a tree, a division
        // by zero, the item set outside its array, the clock's count of
        // items coming due in the loop.
        "var a = array.new_float(4, 1.5)\nvar b = array.new_float(3, 2.0)\nfor k = 0 to 4\n    lo = close - k\n"
        "    a.set(k, b.get(k) + lo)\n    b.set(2, a.get(k - 1) * high[k])\n    if low[k] < lo and high[k] > lo\n"
        "        a.set(0, a.get(0) - volume[k])\nr = a.get(0) + a.get(1) * 3 + a.get(2) * 7 + b.get(2)\n",
        "var a = array.new_float(3)\nfor k = 0 to 2\n    lo = close * k\n    a.set(k, a.get(k) + lo)\n"
        "    array.set(a, k, array.get(a, k) / z)\nr = a.get(0) + a.get(2)\n",
        "var a = array.new_float(3, 0.0)\nvar n = array.new_int(3, 1)\nfor k = 0 to 2\n    lo = close / (k + 1)\n"
        "    a.set(k, a.get(k + 1) + i)\n    n.set(k, n.get(k) * 2)\n    a.set(2 - k, a.get(2 - k) * f)\n"
        "    a.set(1, a.get(k) / 0)\nr = a.get(0) + a.get(1) + a.get(2) + n.get(1)\n",
        "var a = array.new_float(4, 0.25)\nfor k = -1 to 3\n    lo = close + k\n    a.set(k, a.get(k) + 2)\n"
        "r = a.get(0)\n",
        "var a = array.new_float(4, 0.25)\nfor k = 0 to 4\n    lo = close + k\n    a.set(k, a.get(1) - close)\n"
        "r = a.get(3)\n",
        "var a = array.new_float(4, 0.25)\nj = bar_index % 2 == 0 ? na : 1\nfor k = 0 to 3\n    lo = close + k\n"
        "    a.set(j, a.get(k) + lo * high[1])\n    a.set(k, a.get(j) + 1.5)\nr = a.get(1) + a.get(2)\n",
        "var s = array.new_string(2, \"x\")\nvar a = array.new_float(2, 1.0)\nfor k = 0 to 1\n    lo = close + k\n"
        "    a.set(k, a.get(k) + lo)\n    s.set(k, s.get(k) + \"y\")\nr = s.get(1)\n",
        "var a = array.new_float(200000, 0.5)\nr = 0.0\nfor k = 0 to 30\n    lo = close + k\n"
        "    a.set(k, a.get(k) + lo)\n    r := r + a.get(k)\n",
        "var a = array.new_float(2, 0.5)\nfor k = 0 to 5000000\n    lo = close + k\n    a.set(1, a.get(0) + lo)\n",
        // An item set the general walk makes (0 / 0, na on some bars) between
        // the item steps of a pass of a loop that counted its items as it
        // started: the rest of that pass counts its own.
        "var a = array.new_float(6, 1.0)\nfor k = 0 to 5\n    w = a.get(k) * 0.5\n    a.set(k, z / (k - 2))\n"
        "    u = a.get(k) + w\n    a.set(k, u * 0.25)\nr = a.get(1) + a.get(5)\n",
        // array.set of a float tree: indexes in a variable (negative, na) and
        // literal, the value na or NaN, an int array given an int variable
        // or an int tree; items and past values at an offset tree in float
        // trees, an int item among them.
        "var a = array.new_float(3, 0.5)\nj = bar_index % 2 == 0 ? na : 1\nfor k = -1 to 2\n    lo = f * k\n"
        "    a.set(k, lo - close)\n    a.set(j, z * 2)\n    array.set(a, 0, lo / z)\nr = a.get(0) + a.get(1) + "
        "a.get(2)\n",
        "var n = array.new_int(3, 1)\nfor k = 0 to 2\n    lo = close * k\n    n.set(k, k)\n    n.set(0, i * 2)\n"
        "r = n.get(1)\nq = n.get(0)\n",
        "y = close * 2\nvar a = array.new_float(3, 1.0)\nvar m = array.new_int(3, 2)\nr = 0.0\nfor k = 0 to 2\n"
        "    t = y[k + 1] - a.get(k)\n    u = m.get(k) * close + m.get(k) + f[k + 1]\n    w = m.get(k) + m.get(k)\n"
        "    r += t + u + w\n    a.set(k, y[k + 1] * 0.5)\n",
        // Variables the passes read but never set, held in registers where
        // they are floats that aren't NaN as the loop starts (na on some
        // bars, an int, set in a branch, compared with a past price).
        "w = close * 2\nfor k = 0 to 3\n    t = w * k + f\n    if t > 5 and t < 1000\n        w := w + 1\n"
        "    u = t - w\nr = w\n",
        "r = 0.0\nfor k = 0 to 3\n    t = f * k + z\n    u = t * f - i\n    r := r + u\n",
        "w = close * 2\nr = 0.0\nfor k = 0 to 3\n    t = w * k + f\n    r := r + t\n    w := t * 0.5\n",
        "w = close * 2\nr = 0.0\nfor k = 0 to 3\n    t = w * k + close / (k * 1.0 - 1)\n    r := r + t\n    w := t * "
        "0.5\n",
        "r = 0.0\nfor k = 0 to 6\n    t = k * f + z\n    k := k + 1.5 * z\n    u = k * f\n    r := r + t + u\n",
        // Variables na on some bars and float NaN (0 / 0) on others, pinned
        // and stored: a tree with a leaf na gives na, and the ifs compare
        // na as false, != among them, the price on either side; a NaN made
        // with no leaf NaN (inf - inf, 0 * inf, an int division by zero)
        // and infinities.
        "var a = array.new_float(4, 0.0)\nq = z / z\nfor k = 0 to 3\n    lo = f + q * k\n    hi = lo + q\n"
        "    if high[k] >= lo and low[k] <= hi\n        a.set(k, a.get(k) + volume[k])\n",
        "var a = array.new_float(4, 0.0)\nfor k = 0 to 3\n    lo = f - k\n    hi = lo * 2\n"
        "    if high[1] != lo and low[1] != hi\n        a.set(k, a.get(k) + 1)\n",
        "var a = array.new_float(4, 0.0)\nq = z / z\nfor k = 0 to 3\n    lo = q - k\n    hi = f / lo\n"
        "    if lo != high[k] or hi == low[k]\n        a.set(k, a.get(k) + lo)\n",
        "var a = array.new_float(4, 0.0)\nw = close * 1e308 * 10\nfor k = 0 to 3\n    lo = w * k - w\n    hi = lo + f\n"
        "    if high[k] < lo or low[k] > hi\n        a.set(k, a.get(k) + hi)\n",
        "var a = array.new_float(4, 0.0)\nfor k = 0 to 3\n    lo = f * 0 + k / (k - 1)\n    hi = lo - i\n"
        "    if high[k] > lo and low[k] < hi\n        a.set(k, a.get(k) - lo)\n",
        "var a = array.new_float(4, 0.0)\nw = -close * 1e308 * 10\nfor k = 0 to 3\n    lo = w + k * 0.0\n    hi = lo * "
        "-0.0\n"
        "    if high[k] >= lo and low[k] <= hi\n        a.set(k, a.get(k) + hi)\n",
        // Past prices read at a variable no pass sets, its bar found as the
        // loop starts: an outer loop's counter, offsets past the bars held,
        // na and negative.
        "var a = array.new_float(3, 0.0)\nfor j = 0 to 4\n    for k = 0 to 2\n        lo = f + z * k\n        hi = lo "
        "+ z\n"
        "        if high[j] >= lo and low[j] <= hi\n            a.set(k, a.get(k) + volume[j])\n",
        "var a = array.new_float(3, 0.0)\nn = bar_index % 4 + 1\nfor k = 0 to 2\n    lo = close - k\n    hi = lo + f\n"
        "    w = high[n] - lo\n    if high[n] >= lo and low[n] <= hi\n        a.set(k, a.get(k) + volume[n] + w)\n",
        "var a = array.new_float(3, 0.0)\nn = 2 - bar_index\nfor k = 0 to 2\n    lo = close - k\n    hi = lo + f\n"
        "    if high[n] >= lo and low[n] <= hi\n        a.set(k, a.get(k) + 1)\n",
        "var a = array.new_float(3, 0.0)\nn = bar_index == 3 ? na : 1\nfor k = 0 to 2\n    lo = close - k\n"
        "    hi = lo + f\n    if high[n] >= lo or low[n] <= hi\n        a.set(k, a.get(k) + 1)\n",
        "var a = array.new_float(3, 0.0)\nfor j = 0 to 5\n    if j == 3\n        continue\n    for k = 0 to 2\n"
        "        lo = f + z * k\n        hi = lo + z\n        if high[j] >= lo and low[j] <= hi\n"
        "            a.set(k, a.get(k) + volume[j])\n        if k > j\n            break\n",
        "var a = array.new_float(3, 0.0)\nfor j = 0 to 3000\n    for k = 0 to 3000\n        lo = f + z * k\n"
        "        hi = lo + z\n        if high[j] >= lo and low[j] <= hi\n            a.set(k % 3, a.get(k % 3) + 1)\n",
        // Items and past values at indexes and offsets no pass sets, read
        // once as the loop starts: two of them in one body, a whole float,
        // an na and a negative one, beside the counter.
        "var a = array.new_float(4, 1.0)\nn = bar_index % 3\nm = bar_index % 2 == 0 ? 2.0 : 3.0\n"
        "p = bar_index % 5 == 0 ? na : bar_index % 5 - 2\nh = close * 2\nr = 0.0\nfor k = 0 to 3\n"
        "    t = a.get(n) + a.get(m) - h[n] + h[m + 1] + a.get(k)\n    u = a.get(p) + h[p] + h[k + n]\n"
        "    r := r + t * k + u\n    a.set(n, r * 0.5)\n    a.set(m, t)\n",
        "var a = array.new_float(4, 1.0)\nn = bar_index % 2 * 1.0\nm = n + 2\nfor k = 0 to 3\n    t = a.get(n) + k\n"
        "    a.set(m, t)\n    u = a.get(m) * 0.5\n    a.set(n, u)\nr = a.get(0) + a.get(1) * 3 + a.get(2) * 5 + "
        "a.get(3) * 7\n",
        // The same at the counter, a float where the loop's end is one.
        "a = array.new_float(5, 1.0)\ny = close * 2\nm = bar_index % 3 + 0.5\ns = 0.0\nfor k = 0 to m\n"
        "    s += a.get(k) * 0.5 + a.get(k + 1)\n    a.set(k, s)\n    s += y[k] * 0.25\nr = s\n",
        // Stores made with their tree's top operator in one step: each
        // operator, a literal on either side, a variable holding an int
        // given a tree that tests kinds.
        "var a = array.new_float(4, 0.0)\nq = 1\nfor k = 0 to 3\n    lo = f - k\n    hi = 1.5 / lo\n    m = 2 - hi\n"
        "    q := i * k + m\n    if high[k] > lo and low[k] < m\n        a.set(k, a.get(k) + q * 1.0)\n",
        // The counter set by a store and read after an if has let its home go.
        "var a = array.new_float(1, 0.0)\nr = 0.0\nfor k = 0 to 6\n    k := k + 1.5 * z\n    if high > low and low > "
        "0\n"
        "        a.set(0, a.get(0) + f)\n    u = k * f\n    r := r + u\n",
        "r = 0\nfor k = 0 to 3\n    lo = close - k * f\n    hi = lo + z\n    if high[k] >= lo and low[k] <= z\n"
        "        r += 1\n",
        // Past prices read as steps: in trees, beside ints and na, at
        // offsets past the bars held and negative ones.
        "r = 0.0\nfor k = 0 to 8\n    t = high[k] * 2 - low[1]\n    u = k * low[k] + i * close[2]\n"
        "    w = volume[k] / open[k] - t\n    r := r + w + u\n",
        "r = 0.0\nfor k = 0 to 3\n    j = k - 1\n    t = high[j] + close\n    r := r + t\n",
        "r = 0\nfor k = 0 to 4\n    lo = close - k\n    hi = lo + 1\n    if lo <= high[k] and hi >= low[k]\n"
        "        r += 1\n    if lo == high[k] or hi != low[k]\n        r += 2\n",
        // Items, past values at an offset tree and pure built-ins of numbers
        // read by steps of their own: indexes in a variable, one off it and
        // literal, inside and outside, na; float, int and na items; offsets of
        // two variables added and taken away, one plus a literal, past the
        // values held, negative, na; a variable holding ints; the clock's
        // count of items coming due; math.pow of a variable with a home, of one
        // without, of an int and of the counter, with an int and a float
        // literal; math.sqrt and math.log of trees that give NaN and -inf.
        "y = close * 2\nm = bar_index\ns = bar_index % 3\nvar a = array.new_float(8, 1.5)\nvar n = array.new_int(8, "
        "2)\n"
        "r = 0.0\nfor k = 0 to 6\n    t = y[s + k] - a.get(k + 1)\n    w = y[k - s] + a.get(2) + f[s + k]\n"
        "    q = y[k] * 0.5 + w\n    a.set(k, t * 0.5)\n    u = m[s + k] + n.get(k) * 1.5\n    r += t + u + q\n",
        "y = close * 2\nr = 0.0\nfor k = 0 to 3\n    t = y[k - 2] * 2\n    r := r + t\n",
        "y = close * 2\ns = bar_index % 3\nr = 0.0\nfor k = 0 to 2\n    w = y[k - s] * 2\n    r += w\n",
        "y = close * 2\nj = bar_index % 2 == 0 ? na : 1\nr = 0.0\nfor k = 0 to 3\n    t = y[j + k] * 2 + y[bar_index + "
        "k]\n"
        "    r := r + t\n",
        "var a = array.new_float(4, 0.25)\nvar n = array.new_int(4, 3)\nj = bar_index % 2 == 0 ? na : 1\nr = 0.0\n"
        "for k = 0 to 3\n    t = a.get(k) + a.get(k + 1) - a.get(3 - k) + a.get(2) + a.get(j)\n"
        "    u = n.get(k) * 1.5 + t\n    a.set(k, t * 0.5)\n    r := r + u\n",
        "var a = array.new_float(200000, 0.5)\nr = 0.0\nfor k = 0 to 40\n    t = a.get(k) * 2\n    r := r + t\n",
        // Two arrays read and set in turn; array.set of a variable with a
        // home, na on some bars; arrays made in the body while items are read
        // and set beside them.
        "var a = array.new_float(4, 1.5)\nvar b = array.new_float(4, 2.0)\nr = 0.0\nfor k = 0 to 3\n"
        "    t = b.get(k) * 3 + z\n    w = a.get(k) + t\n    a.set(k, w)\n    b.set(k, t - 1)\n    r += w\n",
        "var a = array.new_float(5, 0.0)\nr = 0.0\nfor k = 0 to 4\n    t = f * k\n    r += t\n    a.set(k, r)\n"
        "    a.set(k - 1, t)\n    b = array.new_float(2, t)\n    w = b.get(1) + a.get(k)\n    r := r + w\n",
        // An array grown in the body (its items moved) between the steps that
        // set and read its items.
        "a = array.new_float(1, 0.0)\nr = 0.0\nfor k = 0 to 40\n    t = close + k\n    a.set(0, t)\n    a.push(k)\n"
        "    w = a.get(0) + a.get(k)\n    r += w\nr := r + a.get(0) + a.size()\n",
        "r = 0.0\nq = 0.0\nfor k = 0 to 4\n    d = f - k * 0.5\n    e = math.sqrt(d) + math.log(d * z) + math.pow(d, "
        "0.5)\n"
        "    r += math.pow(d, 2)\n    q += math.abs(d - 1)\n    q += math.pow(f, 2) + math.pow(i, 2) + math.pow(k, "
        "2)\n",
        // x op= v of two variables, v stored just before: floats, ints and na.
        "r = 0.0\nc = 0\nd = f\nfor k = 0 to 3\n    t = f * k\n    r += t\n    u = i + k\n    c += u\n    w = z - c\n"
        "    d += w\n",
        // Arrays read and set at the counter, found as the loop starts: five
        // of them in one body, na items, an index past the end, a float
        // counter, one too large to be whole, a variable holding no array.
        "var a = array.new_float(4, 1.0)\nvar b = array.new_float(5)\nvar c = array.new_float(3, 2.0)\n"
        "var d = array.new_float(4, 0.5)\nvar e = array.new_float(4, 3.0)\nr = 0.0\nfor k = 0 to 4\n"
        "    t = a.get(k) + b.get(k + 1) * 2 - c.get(k) + d.get(k - 1) + e.get(k) * 0.25\n    a.set(k, t * 0.5)\n"
        "    e.set(k, t)\n    c.set(k, e.get(k) + 1)\n    r += t\nr := r + a.get(0) + c.get(1) + e.get(2)\n",
        "m = bar_index % 4 * 1.0\na = array.new_float(3, 1.0)\nr = 0.0\n"
        "for k = 0 to m\n    t = a.get(k) * 2 + close\n    r += a.get(k + 1)\n    a.set(k, t)\nr := r + a.get(1)\n",
        "var a = array.new_float(3, 1.0)\nn = bar_index % 2 == 0 ? 1125899906842624.0 : 0.0\nr = 0.0\n"
        "for k = n to n + 2\n    t = a.get(k) * 2\n    a.set(k, t)\n    r += t\n",
        // Items at the counter in sums: x += item, item - v, v - item one
        // past the counter (past the end on some bars), item * item; and
        // the pass limit reached in a loop of such sums over an array long
        // enough that the clock's count of items comes due every few
        // passes. (An item that is na hands its statement over, which reads
        // it again: counted twice, as the general read of any step that
        // hands over is.)
        "var a = array.new_float(5, 1.5)\na.set(1, close)\nm = z * 0.5\nr = 0.0\nd = 0.0\nt = 0.0\n"
        "n = bar_index % 3 + 2\nfor k = 0 to n\n    r += a.get(k)\n"
        "    d += (a.get(k) - m) * 2.0 + (m - a.get(k + 1)) / 4.0\n    t += a.get(k) * a.get(k + 1) - m / a.get(k)\n",
        "var a = array.new_float(100000, 0.5)\nr = 0.0\nfor j = 0 to 60\n    for k = 0 to 99999\n"
        "        r += a.get(k)\n",
        // x op= v whose tree tests kinds, v not stored in the body, as its
        // last statement: it names its line, as the block's loop runs it;
        // the same with every home taken.
        "n = bar_index % 4\na = array.new_float(3, 1.0)\nr = 0.0\nfor k = 0 to n\n    t = a.get(k) * 2 + close\n"
        "    a.set(k, t)\n    r += a.get(k + 1)\nr := r + a.get(1)\n",
        "n = bar_index % 4\na = array.new_float(3, 1.0)\nr = 0.0\nfor k = 0 to n\n    t = a.get(k) * 2 + close\n"
        "    a.set(k, t)\n    t1 = t * 2\n    t2 = t1 + 1\n    t3 = t2 + 1\n    t4 = t3 + 1\n    t5 = t4 + 1\n"
        "    t6 = t5 + 1\n    t7 = t6 + 1\n    t8 = t7 + 1\n    r += a.get(k + 1)\nr := r + a.get(1)\n",
        "var a = array.new_float(3, 1.0)\nb = bar_index % 2 == 0 ? a : na\nr = 0.0\nfor k = 0 to 2\n"
        "    t = b.get(k) * 2 + close\n    b.set(k, t)\n    r += t\n",
        // Past values at offsets of a float with a fraction beside the
        // counter, which the steps leave to the general read (it truncates
        // the sum), added and taken away.
        "y = close * 2\nh = bar_index % 2 == 0 ? 0.5 : 1.0\nr = 0.0\nfor k = 0 to 3\n    t = y[h + k] * 2\n"
        "    u = y[k + h] + y[k - h]\n    r := r + t + u\n",
        // And at a variable no pass sets minus the counter, an int and a
        // whole float, beside the same plus it.
        "y = close * 2\ns = bar_index % 2 + 1\nh = s * 1.0\nr = 0.0\nfor k = 0 to 1\n"
        "    t = y[s - k] * 2 + y[s + k]\n    u = y[h - k] - y[h + k]\n    r := r + t + u\n",
        // The counter read through a call's evaluator (a choice) in a body
        // whose steps read it only from the loop, and a float counter
        // compared in an if.
        "var a = array.new_float(3, 1.0)\nr = 0.0\nfor k = 0 to 2\n    t = close * (k > 1 ? 2.0 : 0.5)\n"
        "    r := r + t\n    a.set(k, t)\n",
        "var a = array.new_float(4, 1.0)\nm = bar_index % 4 * 1.0\nr = 0.0\nfor k = 0 to m\n"
        "    t = a.get(k) + close\n    if k > 1.5 and t > 0\n        r := r + t\n    a.set(k, t)\n",
        // The counter read in its slot by a square and a pure call only.
        "m = bar_index % 4 + 1.0\nr = 0.0\nfor k = 0 to m\n    t = math.pow(k, 2) + math.sqrt(k)\n    r := r + t\n",
        // Sums of x op= v of items at the counter (in a choice, and after the
        // item's set) made na by an item that is na: the block's loop makes
        // the na again through the general statement, which reads the items
        // again (the clock's count) and names its line.
        "y = close[2]\nn = bar_index % 3 + 2\nb = array.new_float(n)\nfor k = 0 to n - 1\n    b.set(k, y[k])\nr = 0.0\n"
        "for k = 0 to n\n    r += (k < n ? b.get(k) : 0.5) * 2.0\nfor k = 0 to n - 1\n    b.set(k, r)\n    r += "
        "b.get(k)\n",
        // Items read and set at the counter, a loop's last set naming its
        // line only where it fails or brings the clock due: the clock due
        // inside the long loop and between the short ones (the count and the
        // line after each bar); then an item read past the end and one set
        // past it, on one bar.
        "var a = array.new_float(3000, 1.5)\nvar b = array.new_float(3000, 0.0)\nr = 0.0\nfor n = 0 to 40\n"
        "    for j = 0 to 99\n        r += a.get(j) * 0.5\n        b.set(j, r)\n    for j = 0 to 2999\n"
        "        b.set(j, a.get(j) * 0.5 - r)\n",
        "a = array.new_float(4, 1.5)\nn = bar_index == 3 ? 4 : 3\nr = 0.0\nfor k = 0 to 2\n    for j = 0 to n\n"
        "        r += a.get(j) * 0.5\n        u = r * 2.0\n",
        "a = array.new_float(4, 1.5)\nn = bar_index == 4 ? 4 : 3\nr = 0.0\nfor k = 0 to 2\n    for j = 0 to n\n"
        "        r += close * 0.5\n        a.set(j, r)\n",
        // A sum the passes keep in a register: made NaN (0 / 0) on a pass,
        // its statement made the general way from then on; na as the loop
        // starts on some bars; beside a second sum kept in its slot; made
        // NaN by its own value (inf - inf), where the value the loop started
        // with would make a number; read from its slot by the rest of a pass
        // the block's loop runs, after a store that fails (0 / 0 on even
        // bars); and set by the loop over an inner loop's sums.
        "a = array.from(1.5, 2.0, 1.0, 2.5, 1.0, 3.0)\nb = array.new_float(6)\nr = z\nfor k = 0 to 5\n"
        "    r += (a.get(k) - 1.0) / (a.get(k) - 1.0) * a.get(k)\n    b.set(k, r)\n",
        "a = array.from(1.5, 2.0, 1.0, 2.5)\nr = f\nq = 0.5\nfor k = 0 to 3\n    r += a.get(k) * 2.0\n"
        "    q -= a.get(k)\n",
        "a = array.from(1e308, 1.0, -1e308, 2.0)\nr = z\nfor k = 0 to 3\n    r += a.get(k) * 4.0\n",
        "a = array.from(1.5, 2.0, 1.0, 2.5, 0.5)\nb = array.new_float(5)\nr = 0.25\nfor k = 0 to 4\n"
        "    r += a.get(k)\n    u = z / (k - 2)\n    b.set(k, r + 1.0)\n",
        "a = array.from(1.5, 2.0, 1.0)\nr = 0.0\nfor n = 0 to 3\n    s = 0.0\n    for k = 0 to 2\n"
        "        s += a.get(k) * n\n    r += s\n",
        // An item read and the step after it as one: each operator but %
        // (left to its statement) on a variable held in a register (0 on
        // some bars) and on a literal, the items na, -0 and floats; sums of
        // items by +=, -=, *= and /=, made inf and then NaN (inf - inf, na,
        // a division by 0); squares summed, one made inf and the sum then
        // NaN (inf - inf), one of na.
        "a = array.from(1.5, na, 2.0, -0.0, 3.0)\nm = close % 3\nfor k = 0 to 4\n    s = (a.get(k) - m) * 2.0\n"
        "    u = (a.get(k) * 2.0) - m\n    w = (a.get(k) / m) + 1.0\n"
        "    x = (a.get(k) + m) / 3.0\n    y = (a.get(k) - 0.5) * m\n    d = (a.get(k) / 0.0) + m\n"
        "    g = (a.get(k) * m) - 1.0\n",
        "a = array.from(1.0, 1e308 * 10, 2.0, -1e308 * 10, na, 3.0)\nr = 0.0\nfor k = 0 to 5\n    r += a.get(k)\n",
        "a = array.from(1.0, na, 2.0, 0.0)\nr = z\nfor k = 0 to 3\n    r -= a.get(k)\n",
        "a = array.from(2.0, 0.5, 1e308 * 10, 0.0, 4.0)\nr = close\nfor k = 0 to 4\n    r *= a.get(k)\n",
        "a = array.from(2.0, 0.5, 0.0, 4.0)\nb = array.new_float(4)\nr = f\nfor k = 0 to 3\n    r /= a.get(k)\n"
        "    b.set(k, r)\n",
        "a = array.from(1.0, 1e200, -3.0, 2.0)\nm = close % 2\nr = 1e308 * 10\nfor k = 0 to 3\n"
        "    r -= math.pow(a.get(k) - m, 2)\n",
        "a = array.from(1.0, 3.0, na, 2.0)\nm = close % 2\nr = 0.0\nfor k = 0 to 3\n"
        "    r += math.pow(a.get(k) - m, 2)\n",
        // Squares summed in a loop whose items bring the clock due.
        "var a = array.new_float(3000, 1.5)\nr = 0.0\nfor n = 0 to 40\n    s = 0.0\n    for j = 0 to 2999\n"
        "        s += math.pow(a.get(j) - 0.5, 2)\n    r += s\n",
        // Squares pow rounds otherwise than their products, each summed alone.
        "a = array.from(0.0055163806376308305, 0.2462999208055626, 259043.47296762464)\nb = array.new_float(3)\n"
        "for k = 0 to 2\n    r = 0.0\n    for j = k to k\n        r += math.pow(a.get(j), 2)\n    b.set(k, r)\n"
        "plot(b.get(0))\nplot(b.get(1))\nplot(b.get(2))\n",
    };
    int ranges = 0;     // the ifs made with the bar read once
    int item_sets = 0;  // the array.set steps
    int past = 0;       // the reads of a bar's past price
    int own = 0;        // the reads of items, past values at offset trees and pure calls
    int pinned = 0;     // the loops with a program that reads variables in registers
    int paired = 0;     // the loops that run a step and the one after it as one
    for (const char* b : bodies) {
        for (const std::string& body : {std::string(b), std::string(b) + "plot(close)\n"}) {
            const std::string src = prelude + body;
            auto straight = script_of(src);
            auto looped = script_of(src);
            ASSERT_TRUE(straight && looped) << body;
            drop_straight(const_cast<CompiledScript&>(*looped).body);
            bool any = false;
            // The loops of the script's body and those nested in them.
            const std::function<void(const Block&)> count = [&](const Block& block) {
                for (const StmtEntry& entry : block) {
                    any = any || !entry.stmt.straight.empty();
                    ranges += detail::straight_range_ifs(entry.stmt);
                    item_sets += detail::straight_item_sets(entry.stmt);
                    past += detail::straight_past_reads(entry.stmt);
                    own += detail::straight_own_reads(entry.stmt);
                    pinned += !entry.stmt.straight.empty() && entry.stmt.straight[0].n > 1 ? 1 : 0;
                    paired += detail::pairs_steps(entry.stmt) ? 1 : 0;
                    count(entry.stmt.body);
                }
            };
            count(straight->body);
            EXPECT_TRUE(any) << body;
            auto a = pine_runtime_new(straight, {});
            auto g = pine_runtime_new(looped, {});
            step_side_by_side(*a, *g, *straight, 6, body, [&](const std::string& what) {
                // The items the built-ins went through (the clock's count),
                // the passes counted and the line last run.
                EXPECT_EQ(a->ctx.heap.work, g->ctx.heap.work) << what;
                EXPECT_EQ(a->loop_iterations, g->loop_iterations) << what;
                EXPECT_EQ(a->line, g->line) << what;
            });
            // And so after a bar that failed, where the loop stopped at the
            // pass that failed.
            EXPECT_EQ(a->loop_iterations, g->loop_iterations) << body;
        }
    }
    // Each of the twenty rows of such ifs, as the end and followed by a plot
    // (the other ifs above compare the bar's own prices or variables, and
    // the last row's second if follows a branch, which may change any
    // variable).
    EXPECT_EQ(ranges, 2 * 20);
    // The sets of an item's operator of the loops, at indexes in a variable
    // or literal and of items read at those or one off them: the rows'
    // twenty-nine (an int array's among them, which its evaluator makes at
    // run time; a text's +, one at 2 - k, one at k % 3 and one of a sum have
    // none), as the end and followed by a plot.
    EXPECT_EQ(item_sets, 2 * 29);
    // The loops that read an item or a square and run the step after it as
    // one: eighteen rows' (an item times a literal summed among them), as
    // the end and followed by a plot.
    EXPECT_EQ(paired, 2 * 18);
    EXPECT_GT(past, 0);
    EXPECT_GT(pinned, 0);
    EXPECT_GT(own, 0);
}

// Each bar hands over the colours it set, flags for a palette colour and the
// colour itself otherwise, and a plot with no colour stays blank.
TEST(PineRun, EachBarHandsOverTheColoursItSet) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\n"
        "p1 = plot(close, color = bar_index % 2 == 0 ? color.red : color.blue)\np2 = plot(open)\n"
        "fill(p1, p2, color = color.rgb(10, 20, 30 + bar_index))\n");
    ASSERT_TRUE(p);
    auto rt = pine_runtime_new(p, {});
    series::StepOutputs row;
    row.resize(p->plots.size(), p->fills.size());
    std::uint32_t last_fill = 0;
    for (int k = 0; k < 6; ++k) {
        row.reset();
        rt->step(series::BarCtx{std::uint64_t(k), 6, bar(k, k + 1), 1, core::TimeUnit::Day, false, false, false}, row);
        const std::string what = "bar " + std::to_string(k);
        ASSERT_EQ(row.plot_flags.size(), 2u);
        EXPECT_EQ(row.plot_flags[0], k % 2) << what;
        EXPECT_EQ(row.plot_colors[0], 0u) << what;
        EXPECT_EQ(row.plot_flags[1], 0) << what;
        EXPECT_EQ(row.plot_colors[1], 0u) << what;
        ASSERT_EQ(row.fill_colors.size(), 1u);
        EXPECT_NE(row.fill_colors[0], 0u) << what;
        EXPECT_NE(row.fill_colors[0], last_fill) << what;
        last_fill = row.fill_colors[0];
    }
    ASSERT_FALSE(rt->error);
}

TEST(PineRun, TupleDeclarationShapes) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\nf() => [1, 2]\n[a, b, c] = f()\nplot(na(c) ? 1 : 0)\n"
        "g() => 5\n[d, e] = g()\n");
    auto rt = pine_runtime_new(p, {});
    auto v = run_plot(*rt, 1);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "Expected several values on the right (a tuple), got one int.");
}

// Pine has no recursion, but the interpreter must survive a tree that recurses.
TEST(PineRun, EndlessRecursionEndsTheScriptWithAnError) {
    auto script = std::make_shared<CompiledScript>();
    auto call = [] {
        auto e = Expr::make(ExprKind::UserCall);
        e->number = 0;
        e->call_site = 0;
        return e;
    };
    UserFunction fn;
    fn.name = "f";
    fn.layout.call_sites = {0};
    Stmt inner;
    inner.kind = StmtKind::Eval;
    inner.value = call();
    fn.body.push_back(StmtEntry{4, std::move(inner)});
    script->functions.push_back(std::move(fn));
    Stmt top;
    top.kind = StmtKind::Eval;
    top.value = call();
    script->body.push_back(StmtEntry{6, std::move(top)});
    script->global_layout.call_sites = {0};
    auto rt = pine_runtime_new(script, {});
    run_plot(*rt, 1);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(run_error_text(*rt->error), "Line 6: Function calls are nested too deeply (more than 400 levels).");
}

TEST(PineRun, DrawingSnapshotFollowsTheQueues) {
    auto p = script_of("//@version=5\nindicator(\"x\")\nplot(close)\n");
    auto rt = pine_runtime_new(p, {});
    PineHeap& heap = rt->ctx.heap;
    series::DrawnLabel first;
    first.text = "first";
    heap_add_drawing(heap, DrawingKind::Label, first);
    series::DrawnLabel second;
    second.text = "second";
    heap_add_drawing(heap, DrawingKind::Label, second);
    series::DrawnLine l1;
    l1.y1 = 1;
    const auto a = heap_add_drawing(heap, DrawingKind::Line, l1);
    const auto b = heap_add_drawing(heap, DrawingKind::Line, series::DrawnLine{});
    heap_add_drawing(heap, DrawingKind::Linefill, PineLinefill{a, b, 0x11223344});
    PineTable t;
    t.table.columns = 3;
    t.table.rows = 2;
    heap_add_drawing(heap, DrawingKind::Table, t);
    std::optional<series::DrawingOutput> out;
    rt->emit_drawings(out);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->labels.size(), 2u);
    EXPECT_EQ(out->labels[0].text, "first");
    ASSERT_EQ(out->linefills.size(), 1u);
    EXPECT_EQ(out->linefills[0].line1.y1, 1);
    EXPECT_EQ(out->linefills[0].color, 0x11223344u);
    EXPECT_EQ(out->tables.size(), 1u);
    heap_free_drawing(heap, Value::object(a), DrawingKind::Line);
    rt->emit_drawings(out);
    EXPECT_TRUE(out->linefills.empty());
    EXPECT_EQ(out->lines.size(), 1u);
    auto empty = pine_runtime_new(p, {});
    empty->emit_drawings(out);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty());
}

TEST(PineRun, StrategyOverridesMakeACopy) {
    auto p = script_of("//@version=5\nstrategy(\"s\", initial_capital = 1000, pyramiding = 2)\nplot(close)\n");
    EXPECT_EQ(program_with_strategy_overrides(p, DeclProps{}), p);
    DeclProps o;
    o.set("initial_capital", std::int64_t(5000));
    auto q = program_with_strategy_overrides(p, o);
    ASSERT_NE(q, p);
    EXPECT_EQ(std::get<std::int64_t>(*q->props.find("initial_capital")), 5000);
    EXPECT_EQ(std::get<std::int64_t>(*q->props.find("pyramiding")), 2);
    EXPECT_EQ(std::get<std::int64_t>(*p->props.find("initial_capital")), 1000);
    auto rt = pine_runtime_new(q, {});
    ASSERT_TRUE(rt->ctx.broker);
    EXPECT_EQ(rt->ctx.broker->broker.props.initial_capital, 5000);
    EXPECT_EQ(run_plot(*rt, 2)[1], 2);
    EXPECT_FALSE(pine_runtime_new(script_of("//@version=5\nindicator(\"i\")\n"), {})->ctx.broker);
}

// A host reads after each step only the slots a study says it may set: each
// colour a bar works out must be among them, and none said where no bar sets
// one (a colour that never changes is the plot's own, set by no bar).
TEST(PineRun, SaysWhichSlotsBesidesTheValuesItsStatementsSet) {
    namespace sl = series::slots;
    const struct {
        const char* body;
        std::uint8_t slots;
    } cases[] = {
        {"plot(close)\n", sl::kNone},
        {"var n = 0\nn += 1\nplot(n, color = color.red)\nplotshape(close > open)\n", sl::kNone},
        {"plot(close, color = close > open ? color.green : color.red)\n", sl::kPlotFlags | sl::kPlotColors},
        {"plotcandle(open, high, low, close, color = close > open ? color.green : color.red)\n",
         sl::kPlotFlags | sl::kPlotColors},
        {"p1 = plot(close)\np2 = plot(open)\nfill(p1, p2, color = color.rgb(10, 20, 30 + bar_index))\n",
         sl::kFillFlags | sl::kFillColors},
        {"bgcolor(close > open ? color.green : na)\n", sl::kBgColor},
        {"barcolor(close > open ? color.green : na)\nbgcolor(bar_index % 2 == 0 ? color.blue : na)\n",
         sl::kBgColor | sl::kBarColor},
    };
    for (const auto& c : cases) {
        const std::string src = std::string("//@version=5\nindicator(\"x\")\n") + c.body;
        auto p = script_of(src);
        if (!p) {
            ADD_FAILURE() << src;
            continue;
        }
        auto rt = pine_runtime_new(p, {});
        EXPECT_EQ(int(rt->output_slots()), int(c.slots)) << src;
        // A copy says the same.
        EXPECT_EQ(int(rt->clone_box()->output_slots()), int(c.slots)) << src;
    }
}

// A background set on some bars only, stepped by the host, which reads the
// slot because the study says it may set it.
TEST(PineRun, HostKeepsAColourSetOnSomeBars) {
    CompileEnv env;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    auto compiled = compile_script(
        "//@version=5\nindicator(\"x\")\nbgcolor(bar_index % 2 == 1 ? color.red : na)\n"
        "plot(close)\n",
        "t", env);
    ASSERT_TRUE(compiled);
    series::BuiltinEntry entry = *compiled->study;
    series::StudyInstance inst = series::create_study(entry, series::Inputs{}, pine_study_factory(compiled->script));
    std::vector<series::Bar> bars;
    for (int i = 0; i < 5; ++i) bars.push_back(bar(i, 10 + i));
    series::compute_study(inst, bars.data(), bars.size(), nullptr, 0, 1, core::TimeUnit::Day);
    ASSERT_EQ(inst.outputs.bg_colors.size(), bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(inst.outputs.bg_colors[i] != 0, i % 2 == 1) << "bar " << i;
    EXPECT_EQ(inst.outputs.values[0], (std::vector<double>{10, 11, 12, 13, 14}));
}

// NaN where the other is NaN, the same number elsewhere.
bool same_series(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
    return true;
}

// A run of bars stepped in one call gives what the same bars stepped one at
// a time give: every bar's values, flags and colours, the bars done and the
// error of a bar that fails. A bar with no prices (a gap) sits among them.
TEST(PineRun, RunOfBarsStepsAsOneBarAtATime) {
    struct Case {
        const char* name;
        const char* source;
        std::int64_t time_limit_ms = kCalcTimeLimitMs;
    };
    const Case cases[] = {
        {"history",
         "//@version=5\nindicator(\"x\")\nvar float s = 0.0\ns := s + close - nz(close[3])\nf = s / 3\n"
         "plot(f)\nplot(f[1] < f ? 1 : 0)\n"},
        {"colours",
         "//@version=5\nindicator(\"x\")\n"
         "p1 = plot(close, color = bar_index % 3 == 0 ? color.red : color.blue)\np2 = plot(open)\n"
         "fill(p1, p2, color = color.rgb(10, 20, 30 + bar_index))\n"
         "bgcolor(bar_index % 2 == 1 ? color.red : na)\nbarcolor(close > 14 ? color.green : na)\n"},
        {"fails", "//@version=5\nindicator(\"x\")\nplot(close)\nn = bar_index == 7 ? -1 : 0\nplot(close[n])\n"},
        {"strategy",
         "//@version=5\nstrategy(\"x\")\nif bar_index % 5 == 0\n    strategy.entry(\"L\", strategy.long)\n"
         "if bar_index % 5 == 3\n    strategy.close(\"L\")\nplot(strategy.position_size)\n"},
        {"fields", "//@version=5\nindicator(\"x\")\nplot(open)\nplot(time)\nplot(bar_index)\nplot(volume)\n"},
        // Trees of fields and numbers plotted beside a field: the gap bar's
        // fields are na in them too.
        {"fields in trees",
         "//@version=5\nindicator(\"x\")\nplot(close * 2)\nplot(-high + low / 4)\nplot(bar_index / 2 - time)\n"
         "plot(open)\n"},
        // Plots of fields and of a var alone, over a ring of six bars; and
        // out of time at the first timed bar.
        {"fields and a var",
         "//@version=5\nindicator(\"x\")\nvar float k = nz(close[5], 5.0) * 2\nplot(close)\nplot(k)\nplot(high)\n"
         "plot(low)\nplot(bar_index)\nplot(time)\n"},
        {"fields out of time", "//@version=5\nindicator(\"x\")\nplot(close)\n", 0},
        // A body whose one step is a call, beside plots of fields.
        {"a call and fields", "//@version=5\nindicator(\"x\")\nf = ta.sma(close, 3)\nplot(f)\nplot(close)\n"},
        // Steady bodies of float stores whose plots are all variables'.
        {"sums",
         "//@version=5\nindicator(\"x\")\nvar float s = 0.0\ns := s + close - (bar_index >= 3 ? close[3] : 0.0)\n"
         "f = bar_index >= 2 ? s / 3 : na\nup = f > close and f[1] <= close[1]\ng = up ? 1.0 : 0.0\n"
         "h = 1.0 / (close - 14)\nplot(f)\nplot(g)\nplot(h)\n"},
        {"sums fail",
         "//@version=5\nindicator(\"x\")\nvar float s = 0.0\ns := s + close\n"
         "y = close[7 - bar_index]\nplot(s)\nplot(y)\n"},
        // Out of time at the first bar whose step is timed, inside a run,
        // through the steady loop and through the steady program.
        {"sums out of time",
         "//@version=5\nindicator(\"x\")\nvar float s = 0.0\ns := s + close - (bar_index >= 3 ? close[3] : 0.0)\n"
         "f = bar_index >= 2 ? s / 3 : na\nup = f > close and f[1] <= close[1]\ng = up ? 1.0 : 0.0\n"
         "h = 1.0 / (close - 14)\nplot(f)\nplot(g)\nplot(h)\n",
         0},
        {"out of time", "//@version=5\nindicator(\"x\")\nvar float k = 2.0\nx = close * k\nplot(x)\n", 0},
        {"sessions", "//@version=5\nindicator(\"x\")\nx = close * (session.isfirstbar ? 1.0 : -1.0)\nplot(x)\n"},
        // Past prices read through the program from a bar ring of five,
        // full from the sixth bar on.
        {"past prices",
         "//@version=5\nindicator(\"x\")\nvar float k = 0.5\nx = close[1] - close[2] * k\n"
         "y = high[4] + low[1] * k\n"
         "plot(x)\nplot(y)\n"},
    };
    constexpr std::size_t kGap = 4;
    std::vector<series::Bar> bars;
    for (int i = 0; i < 40; ++i) bars.push_back(bar(i, 10 + i));
    const double nan = std::nan("");
    // A gap's close is a number no step may read.
    bars[kGap] = series::Bar{0, nan, nan, nan, 7.0, nan};
    const std::size_t n = bars.size();
    // A session starts on bars 3, 8 and 13; the last bars have no flag.
    const std::vector<std::uint8_t> flags{1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const series::BarRun run{bars.data(), flags.data(), flags.size(), 0, n, 1, core::TimeUnit::Day, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = script_of(c.source);
        ASSERT_TRUE(p);
        struct Stepped {
            series::StudyOutputs outputs;
            std::size_t done = 0;
            std::optional<RunError> error;
            // What each run's last bar left for the bars after it: the
            // serial, the bar's index, session flag and latest time, its
            // fields and the ring's bars, newest first.
            std::vector<std::vector<double>> states;
            bool fields_only = false;
        };
        // What a runtime leaves for the bars after the last it stepped.
        auto state_of = [](const PineRuntime& rt) {
            std::vector<double> state{double(rt.serial), double(rt.ctx.serial), double(rt.ctx.bar_index),
                                      double(rt.ctx.new_session), double(rt.ctx.latest_time)};
            for (const Value& f : rt.bar_fields) state.insert(state.end(), {double(f.tag), double(f.i)});
            for (std::size_t k = 0; k < rt.ctx.bar_len(); ++k) {
                const PineBar& b = rt.ctx.bar_back(k);
                state.insert(state.end(), {double(b.time), b.open, b.high, b.low, b.close, b.volume});
            }
            return state;
        };
        // As an instance steps its state: the values aimed at their series,
        // the flag and colour series made when first set. In runs of a few
        // bars or all in one (each starting on a ring that may be full
        // already), each run in one call or a bar at a time.
        auto step = [&](std::size_t run_bars, bool each_bar) {
            auto rt = pine_runtime_new(p, {});
            rt->time_limit_ms = c.time_limit_ms;
            Stepped s;
            series::StepOutputs out;
            test_walk::ready_outputs(*p, n, s.outputs, out);
            while (s.done < n) {
                const std::size_t end = std::min(n, s.done + run_bars);
                if (each_bar) rt->series::Study::step_run(run, s.done, end, out, s.outputs);
                else rt->step_run(run, s.done, end, out, s.outputs);
                s.states.push_back(state_of(*rt));
            }
            s.error = rt->error;
            s.fields_only = rt->steady_fields_only;
            return s;
        };
        for (const std::size_t run_bars : {n, std::size_t(7), std::size_t(5)}) {
            SCOPED_TRACE(run_bars);
            const Stepped each = step(run_bars, true);
            const Stepped one = step(run_bars, false);
            EXPECT_EQ(one.done, each.done);
            ASSERT_EQ(one.states.size(), each.states.size());
            for (std::size_t k = 0; k < one.states.size(); ++k)
                EXPECT_TRUE(same_series(one.states[k], each.states[k])) << "run " << k;
            // A body of plots of fields alone hands its untimed bars over itself.
            EXPECT_EQ(one.fields_only, std::string_view(c.name).starts_with("fields"));
            ASSERT_EQ(one.error.has_value(), each.error.has_value());
            if (one.error) {
                EXPECT_EQ(one.error->message, each.error->message);
                EXPECT_EQ(one.error->line, each.error->line);
            }
            ASSERT_EQ(one.outputs.values.size(), each.outputs.values.size());
            for (std::size_t k = 0; k < one.outputs.values.size(); ++k)
                EXPECT_TRUE(same_series(one.outputs.values[k], each.outputs.values[k])) << "plot " << k;
            EXPECT_EQ(one.outputs.plot_flags, each.outputs.plot_flags);
            EXPECT_EQ(one.outputs.plot_colors, each.outputs.plot_colors);
            EXPECT_EQ(one.outputs.fill_flags, each.outputs.fill_flags);
            EXPECT_EQ(one.outputs.fill_colors, each.outputs.fill_colors);
            EXPECT_EQ(one.outputs.bg_colors, each.outputs.bg_colors);
            EXPECT_EQ(one.outputs.bar_colors, each.outputs.bar_colors);
            if (std::string_view(c.name) == "fails") {
                ASSERT_TRUE(one.error);
                EXPECT_EQ(run_error_text(*one.error), "Line 5: History offsets can't be negative.");
                EXPECT_TRUE(std::isnan(one.outputs.values[0][7]));
                EXPECT_EQ(one.outputs.values[0][6], 16);
            } else if (std::string_view(c.name).ends_with("out of time")) {
                ASSERT_TRUE(one.error);
                EXPECT_EQ(run_error_text(*one.error), "The script took longer than 0 seconds to calculate.");
                // Ended at a timed bar well before the last ones: the bars after it are blank.
                const auto& last = one.outputs.values.back();
                EXPECT_FALSE(std::isnan(last[2]));
                EXPECT_TRUE(std::isnan(last[n - 3]));
            } else if (std::string_view(c.name) == "sums fail") {
                ASSERT_TRUE(one.error);
                EXPECT_EQ(run_error_text(*one.error), "Line 5: History offsets can't be negative.");
                EXPECT_TRUE(std::isnan(one.outputs.values[1][8]));
                EXPECT_EQ(one.outputs.values[1][7], bars[7].close);
            } else {
                EXPECT_FALSE(one.error);
            }
            if (std::string_view(c.name) == "fields") {
                // The gap bar's fields are na, and the next bar's are its numbers again.
                const auto& v = one.outputs.values;
                for (std::size_t plot : {0, 1, 3}) EXPECT_TRUE(std::isnan(v[plot][kGap])) << "plot " << plot;
                EXPECT_EQ(v[0][kGap + 1], bars[kGap + 1].open);
                EXPECT_EQ(v[1][kGap + 1], double(bars[kGap + 1].time));
                EXPECT_EQ(v[3][kGap + 1], bars[kGap + 1].volume);
                for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(v[2][i], double(i)) << "bar " << i;
            }
            if (std::string_view(c.name) == "past prices") {
                for (std::size_t i = kGap + 3; i < n; ++i)
                    EXPECT_EQ(one.outputs.values[0][i], bars[i - 1].close - bars[i - 2].close * 0.5) << "bar " << i;
            }
            if (std::string_view(c.name) == "sessions") {
                for (std::size_t i = 0; i < n; ++i) {
                    if (i == kGap) continue;
                    const bool first = i < flags.size() && flags[i] != 0;
                    EXPECT_EQ(one.outputs.values[0][i], first ? bars[i].close : -bars[i].close) << "bar " << i;
                }
            }
        }
    }
}

TEST(PineRun, RunsAsAStudyOfTheIndicatorEngine) {
    CompileEnv env;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    auto compiled = compile_script(
        "//@version=5\nindicator(\"x\")\nvar n = 0\nn += 1\nplot(n, \"count\")\n"
        "plot(close, \"close\")\n",
        "t", env);
    ASSERT_TRUE(compiled);
    series::BuiltinEntry entry = *compiled->study;
    auto factory = pine_study_factory(compiled->script);
    series::StudyInstance inst = series::create_study(entry, series::Inputs{}, factory);
    std::vector<series::Bar> bars;
    for (int i = 0; i < 4; ++i) bars.push_back(bar(i, 10 + i));
    series::compute_study(inst, bars.data(), 3, nullptr, 0, 1, core::TimeUnit::Day);
    ASSERT_EQ(inst.outputs.values.size(), 2u);
    EXPECT_EQ(inst.outputs.values[0], (std::vector<double>{1, 2, 3}));
    // The third bar ran on a copy; computing it again as committed counts it once.
    series::compute_study(inst, bars.data(), 4, nullptr, 0, 1, core::TimeUnit::Day);
    EXPECT_EQ(inst.outputs.values[0], (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(inst.outputs.values[1][3], 13);
    auto* pine = dynamic_cast<PineRuntime*>(inst.state->as_any());
    ASSERT_NE(pine, nullptr);
    EXPECT_FALSE(pine->error);
}

TEST(PineRun, OtherSymbolWaitsForPublishedBars) {
    auto p = script_of("//@version=5\nindicator(\"x\")\nplot(request.security(\"NASDAQ:MSFT\", \"D\", close))\n");
    auto rt = pine_runtime_new(p, {});
    rt->ctx.published = std::make_shared<PublishedBars>();
    auto v = run_plot(*rt, 2);
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]));
    ASSERT_EQ(rt->ctx.requests.size(), 1u);
    EXPECT_EQ(rt->ctx.requests[0], (SeriesRequest{"NASDAQ:MSFT", 1, core::TimeUnit::Day}));
    std::vector<PineBar> msft;
    for (int d = 0; d < 5; ++d) msft.push_back(PineBar{1704067200000 + d * 86400000ll, 50, 51, 49, 50.0 + d, 10});
    publish_bars(*rt->ctx.published, series_key("NASDAQ:MSFT", {1, core::TimeUnit::Day}), msft);
    series::StepOutputs row;
    row.resize(1, 0);
    for (int i = 2; i < 4; ++i) {
        row.reset();
        const series::Bar b = bar(i, i + 1);
        rt->step(series::BarCtx{std::uint64_t(i), 4, b, 1, core::TimeUnit::Day, false, false, false}, row);
        EXPECT_EQ(row.values[0], 50.0 + i);
    }
    EXPECT_EQ(rt->ctx.requests.size(), 1u);
}

TEST(PineRun, LowerTimeframeGivesTheBarsInsideTheChartBar) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\na = request.security_lower_tf(syminfo.tickerid, \"720\", close)\n"
        "b = request.security_lower_tf(\"NASDAQ:AAPL\", \"720\", [open, close])\n");
    auto rt = pine_runtime_new(p, {});
    rt->ctx.published = std::make_shared<PublishedBars>();
    run_plot(*rt, 1);
    auto* empty = rt->ctx.heap.get_as<PineArray>(rt->main.slots[0]);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->items.empty());
    std::vector<PineBar> halves;
    for (int k = 0; k < 6; ++k) halves.push_back(PineBar{1704067200000 + k * 43200000ll, 1, 2, 0, 10.0 + k, 1});
    publish_bars(*rt->ctx.published, "NASDAQ:AAPL|12h", halves);
    series::StepOutputs row;
    row.resize(0, 0);
    const series::Bar b = bar(1, 2);
    rt->step(series::BarCtx{1, 2, b, 1, core::TimeUnit::Day, false, false, false}, row);
    ASSERT_FALSE(rt->error);
    auto* closes = rt->ctx.heap.get_as<PineArray>(rt->main.slots[0]);
    ASSERT_NE(closes, nullptr);
    ASSERT_EQ(closes->items.size(), 2u);  // the two half days of the second day
    EXPECT_EQ(closes->items[0].f, 12.0);
    EXPECT_EQ(closes->items[1].f, 13.0);
    const Value& pair = rt->main.slots[1];
    ASSERT_EQ(pair.tag, ValueTag::Tuple);
    ASSERT_EQ(pair.items().size(), 2u);
    EXPECT_EQ(rt->ctx.heap.get_as<PineArray>(pair.items()[0])->items.size(), 2u);
    EXPECT_EQ(rt->ctx.heap.get_as<PineArray>(pair.items()[1])->items[1].f, 13.0);
}

TEST(PineRun, PeriodBeyondTheCalendarNeverCloses) {
    // A month count past the calendar's span gives one period that never ends, so the
    // request has no completed value rather than the forming one of every bar.
    auto p =
        script_of("//@version=5\nindicator(\"x\")\nplot(request.security(syminfo.tickerid, \"4294967295M\", close))\n");
    auto rt = pine_runtime_new(p, {});
    for (double v : run_plot(*rt, 4)) EXPECT_TRUE(std::isnan(v)) << v;
    EXPECT_FALSE(rt->error);
}

TEST(PineRun, UnseededRandomStartsFromTheStepSerial) {
    // A call site first reached on the fourth step (serial 4, bar index 3) seeds with 4.
    auto p = script_of("//@version=5\nindicator(\"x\")\nplot(bar_index >= 3 ? math.random() : na)\n");
    auto rt = pine_runtime_new(p, {});
    const std::vector<double> out = run_plot(*rt, 4);
    std::uint64_t state = 0;
    EXPECT_EQ(out[3], math_random(state, Value::na(), Value::na(), Value::na(), 4).f);
}

TEST(PineRun, BadTimeframeTextFails) {
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\ntf = input.string(\" abc \", \"TF\")\n"
        "plot(request.security(syminfo.tickerid, tf, close))\n");
    auto rt = pine_runtime_new(p, {});
    run_plot(*rt, 1);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "\"abc\" isn't a timeframe.");
}

TEST(PineRun, RequestReadsConstantsBuiltFromOtherVariables) {
    // Each script's request reads a variable whose constant value is built from
    // another variable; the request runs in its own frame and must get the value,
    // not whatever its own frame holds at that slot. Bar closes are 1, 2, 3, ...
    struct Case {
        const char* body;
        series::Inputs inputs;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"len = input.int(2, \"Length\")\nn = len\nplot(request.security(syminfo.tickerid, \"\", close * n))\n",
         {},
         {2, 4, 6, 8}},
        {"len = input.int(2, \"Length\")\nn = len\nplot(request.security(syminfo.tickerid, \"\", close * n))\n",
         series::Inputs{{{"length", std::int64_t(3)}}},
         {3, 6, 9, 12}},
        {"a = 5\nb = a * 2\nplot(request.security(syminfo.tickerid, \"\", (close * b)[1]))\n",
         {},
         {std::nan(""), 10, 20, 30}},
        {"f() =>\n    a = 5\n    b = a - 1\n    request.security(syminfo.tickerid, \"\", close * b)\nplot(f())\n",
         {},
         {4, 8, 12, 16}},
        {"a = 2\nb = a > 1 ? a * 3 : close\nc = -b\nplot(request.security(syminfo.tickerid, \"\", close + c))\n",
         {},
         {-5, -4, -3, -2}},
    };
    for (const auto& c : cases) {
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\n") + c.body);
        ASSERT_TRUE(p) << c.body;
        auto rt = pine_runtime_new(p, c.inputs);
        auto v = run_plot(*rt, 4);
        EXPECT_FALSE(rt->error) << c.body;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            if (std::isnan(c.want[i])) EXPECT_TRUE(std::isnan(v[i])) << c.body << " bar " << i;
            else EXPECT_EQ(v[i], c.want[i]) << c.body << " bar " << i;
        }
    }
}

TEST(PineRun, ComparisonWithNaIsNeverTrue) {
    // During the average's warm-up s is na: no comparison with it holds, in
    // version 6 (false) as in version 5 (na, which picks the else branch).
    struct Case {
        const char* version;
        const char* expr;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"6", "s != 0.0 ? 1 : 0", {0, 0, 1, 1}},
        {"5", "s != 0.0 ? 1 : 0", {0, 0, 1, 1}},
        {"6", "s == s ? 1 : 0", {0, 0, 1, 1}},
        {"5", "not (s != 0.0) ? 1 : 0", {1, 1, 0, 0}},
        {"6", "na(s != 0.0) ? 1 : 0", {0, 0, 0, 0}},
        {"5", "na(s != 0.0) ? 1 : 0", {1, 1, 0, 0}},
        {"6", "s < 100 or s >= 100 ? 1 : 0", {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        auto src =
            std::string("//@version=") + c.version + "\nindicator(\"x\")\ns = ta.sma(close, 3)\nplot(" + c.expr + ")\n";
        auto p = script_of(src);
        ASSERT_TRUE(p) << src;
        auto rt = pine_runtime_new(p, {});
        EXPECT_EQ(run_plot(*rt, 4), c.want) << c.version << ": " << c.expr;
    }
}

TEST(PineRun, DescriptionTakesInputExpressionsAndMakesWorkingStudies) {
    // An hline at an input times 100, a plot offset from a simple int of two
    // inputs, and a description that computes without being handed a factory.
    CompileEnv env;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    auto compiled = compile_script(
        "//@version=5\nindicator(\"x\")\nlvl = input.float(0.6, \"Level\")\nhline(lvl * 100.0, \"L\")\n"
        "a = input.int(2, \"A\")\nb = input.int(3, \"B\")\nn = math.max(a, b) + 1\nplot(close, \"c\", offset = -n)\n",
        "t", env);
    ASSERT_TRUE(compiled) << pine_error_fmt(compiled.error());
    const series::BuiltinEntry& entry = *compiled->study;
    ASSERT_EQ(entry.levels.size(), 1u);
    EXPECT_EQ(entry.levels[0].value, 60.0);
    EXPECT_EQ(series::plot_offset(entry.plots, 0, series::Inputs{}), -4);
    EXPECT_EQ(series::plot_offset(entry.plots, 0, series::Inputs{{{"a", std::int64_t(7)}}}), -8);
    series::StudyInstance inst = series::create_study(entry, series::Inputs{});
    std::vector<series::Bar> bars;
    for (int i = 0; i < 3; ++i) bars.push_back(bar(i, 10 + i));
    series::compute_study(inst, bars.data(), 3, nullptr, 0, 1, core::TimeUnit::Day);
    ASSERT_EQ(inst.outputs.values.size(), 1u);
    EXPECT_EQ(inst.outputs.values[0], (std::vector<double>{10, 11, 12}));
}

TEST(PineRun, AnHlineWhosePriceSettlesToNaIsNotDrawn) {
    CompileEnv env;
    auto compiled = compile_script(
        "//@version=5\nindicator(\"x\")\nshow = input.bool(false, \"Show\")\n"
        "hline(show ? 60 : na, \"Sixty\")\nhline(40)\nplot(close)\n",
        "t", env);
    ASSERT_TRUE(compiled) << pine_error_fmt(compiled.error());
    const series::BuiltinEntry& entry = *compiled->study;
    ASSERT_EQ(entry.levels.size(), 2u);
    EXPECT_FALSE(entry.levels[0].visible);
    EXPECT_TRUE(entry.levels[1].visible);
    EXPECT_EQ(entry.levels[1].value, 40.0);
}

TEST(PineRun, ScriptsStayWithinTheirMemoryAndTime) {
    // Runaway strings and alerts end the script with its own message, and
    // 300,000 appends stay within the budget (their speed is benchmarked).
    struct Case {
        const char* body;
        const char* error;  // empty: no error
        double first_plot;
        int bars = 2;
    };
    const Case cases[] = {
        {"var s = \"x\"\nif barstate.isfirst\n    for i = 1 to 40\n        s := s + s\nplot(str.length(s))\n",
         "Line 6: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"var s = \"x\"\nif barstate.isfirst\n    for i = 1 to 40\n        s += s\nplot(str.length(s))\n",
         "Line 6: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"var s = \"\"\nif barstate.isfirst\n    for i = 1 to 300000\n        s := s + \"x\"\nplot(str.length(s))\n",
         "", 300000},
        // Alerts and log lines keep the newest 500, each cut to what can be
        // shown: however many a bar makes, and however long, they stay small.
        {"for i = 1 to 1000000\n    alert(\"a\")\nplot(close)\n", "", 1},
        {"for i = 1 to 1000\n    log.info(str.repeat(\"x\", 10000))\nplot(close)\n", "", 1},
        {"for i = 1 to 1000\n    alert(str.repeat(\"x\", 1000000))\nplot(close)\n", "", 1},
        // Many more of them, each as long as a text may be, still pass the scaled-down budget.
        {"s = str.repeat(\"\U0001F600\", 5000) + str.tostring(bar_index)\nfor i = 1 to 2000\n    log.info(s)\n"
         "    alert(s)\nplot(close)\n",
         "Line 6: The script uses more than 512 MB of memory.", std::nan("")},
        // An array doubled by concatenating it with itself is refused before it grows past the budget.
        {"a = array.from(1.0)\nfor i = 1 to 64\n    array.concat(a, a)\nplot(a.size())\n",
         "Line 5: The script uses more than 512 MB of memory.", std::nan("")},
        {"a = array.from(1.0)\nfor i = 1 to 17\n    array.concat(a, a)\nfor i = 1 to 100\n    b = a.copy()\n"
         "plot(a.size())\n",
         "Line 7: The script uses more than 512 MB of memory.", std::nan("")},
        // Built-ins that make texts are refused before the text is made: over
        // the one-text cap, or over the budget when their texts pile up.
        {"s = str.repeat(\"0123456789\", 100000)\na = array.new_string(11, s)\nt = "
         "array.join(a)\nplot(str.length(t))\n",
         "Line 5: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"var s = \"x\"\nif barstate.isfirst\n    for i = 1 to 40\n        s := array.join(array.from(s, s))\n"
         "plot(str.length(s))\n",
         "Line 6: The script uses more than 512 MB of memory.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nt = str.format(\"{0}{0}{0}{0}{0}{0}{0}{0}{0}{0}{0}\", s)\n"
         "plot(str.length(t))\n",
         "Line 4: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nt = str.replace_all(s, \"1\", str.repeat(\"y\", "
         "101))\nplot(str.length(t))\n",
         "Line 4: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nt = str.replace(s + \"-\", \"-\", s + s + s + s + s + s + s + s + s "
         "+ s)\n"
         "plot(str.length(t))\n",
         "Line 4: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nb = s + s + s + s + s + s\nt = ticker.new(b, "
         "b)\nplot(str.length(t))\n",
         "Line 5: A string can't be longer than 10,000,000 bytes.", std::nan("")},
        {"a = array.new_string(10, str.repeat(\"x\", 100000))\nb = array.new_string(0)\nfor i = 1 to 1000\n"
         "    array.push(b, array.join(a, str.tostring(i)))\nplot(b.size())\n",
         "Line 6: The script uses more than 512 MB of memory.", std::nan("")},
        {"a = array.new_string(10, str.repeat(\"x\", 100000))\nt = array.join(a, \",\")\nplot(str.length(t))\n", "",
         1000009},
        // Drawings count the texts they hold at their real size: a label whose
        // text keeps growing, and many drawings each holding a long text of
        // its own; drawings that share one text count it once.
        {"var l = label.new(bar_index, close, \"\")\nvar s = \"\"\ns += str.repeat(\"0123456789\", "
         "100000)\nlabel.set_text(l, s)\n"
         "plot(str.length(s))\n",
         "Line 7: The script uses more than 512 MB of memory.", std::nan(""), 8},
        {"s = str.repeat(\"0123456789\", 100000)\nfor i = 1 to 40\n    label.new(bar_index, close, s + "
         "str.tostring(i))\nplot(close)\n",
         "Line 5: The script uses more than 512 MB of memory.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nfor i = 1 to 40\n    l = label.new(bar_index, close, \"\")\n"
         "    label.set_tooltip(l, s + str.tostring(i))\nplot(close)\n",
         "Line 6: The script uses more than 512 MB of memory.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nfor i = 1 to 40\n    b = box.new(bar_index, 1, bar_index, 0)\n"
         "    box.set_text(b, s + str.tostring(i))\nplot(close)\n",
         "Line 6: The script uses more than 512 MB of memory.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nt = table.new(position.top_right, 10, 10)\nfor c = 0 to 9\n"
         "    for r = 0 to 9\n        table.cell(t, c, r, s + str.tostring(c * 10 + r))\nplot(close)\n",
         "Line 7: The script uses more than 512 MB of memory.", std::nan("")},
        {"s = str.repeat(\"0123456789\", 100000)\nt = table.new(position.top_right, 10, 10)\nfor c = 0 to 9\n"
         "    for r = 0 to 9\n        table.cell_set_text(t, c, r, s + str.tostring(c * 10 + r))\nplot(close)\n",
         "Line 7: The script uses more than 512 MB of memory.", std::nan("")},
        // A long text given as a style or an alignment names none: drawings
        // keep the default instead of a copy of it.
        {"var t = \"abcdefghij\"\nvar labels = array.new<label>()\nif barstate.isfirst\n    for i = 0 to 13\n"
         "        t := t + t\n    for i = 0 to 49\n        labels.push(label.new(i, 0))\nfor l in labels\n"
         "    l.set_style(t + str.tostring(bar_index))\nplot(close)\n",
         "", 1, 8},
        {"var t = \"abcdefghij\"\nvar tb = table.new(position.top_right, 10, 10)\nif barstate.isfirst\n"
         "    for i = 0 to 13\n        t := t + t\nfor c = 0 to 9\n    for r = 0 to 9\n"
         "        table.cell_set_text_halign(tb, c, r, t + str.tostring(c * 10 + r))\nplot(close)\n",
         "", 1, 8},
        {"s = str.repeat(\"0123456789\", 100000) + str.tostring(bar_index)\nt = table.new(position.top_right, 10, 10)\n"
         "for c = 0 to 9\n    for r = 0 to 9\n        table.cell(t, c, r, s)\n        label.new(bar_index, close, s)\n"
         "plot(close)\n",
         "", 1},
        // Texts kept in collections count at their size, each once: new
        // texts made by + and pushed, put or drawn bar after bar.
        {"var s = \"abcdefghij\"\nvar a = array.new_string()\nif barstate.isfirst\n    for i = 0 to 13\n"
         "        s := s + s\nfor i = 0 to 2000\n    a.push(s + str.tostring(i))\nplot(a.size())\n",
         "Line 9: The script uses more than 512 MB of memory.", std::nan("")},
        {"var s = \"abcdefghij\"\nvar m = map.new<int, string>()\nif barstate.isfirst\n    for i = 0 to 13\n"
         "        s := s + s\nfor i = 0 to 2000\n    m.put(bar_index * 10000 + i, s + "
         "str.tostring(i))\nplot(m.size())\n",
         "Line 9: The script uses more than 512 MB of memory.", std::nan("")},
        {"var t = \"abcdefghij\"\nif barstate.isfirst\n    for i = 0 to 13\n        t := t + t\n"
         "label.new(bar_index, close, t + str.tostring(bar_index))\nplot(close)\n",
         "Line 8: The script uses more than 512 MB of memory.", std::nan(""), 60},
        {"var s = str.repeat(\"x\", 100000)\nvar a = array.new_string()\nvar m = matrix.new<string>(2, 2)\n"
         "for i = 0 to 2000\n    t = s + str.tostring(i)\n    a.push(t)\n    m.set(i % 2, 0, t)\nplot(a.size())\n",
         "Line 8: The script uses more than 512 MB of memory.", std::nan("")},
        {"var s = str.repeat(\"x\", 100000)\nvar string[] kept = array.new_string()\nt = s + str.tostring(bar_index)\n"
         "kept.push(t)\nplot(kept.size())\n",
         "Line 7: The script uses more than 512 MB of memory.", std::nan(""), 100},
        // One text held in many places counts once, and texts nobody holds
        // any more give their room back: replaced every bar, they never add up.
        {"s = str.repeat(\"x\", 100000) + \"!\"\na = array.new_string(1000, s)\nm = map.new<int, string>()\n"
         "for i = 0 to 999\n    m.put(i, s)\nplot(a.size() + m.size())\n",
         "", 2000, 3},
        {"var l = label.new(bar_index, close, \"\")\nvar a = array.new_string()\nvar m = map.new<int, string>()\n"
         "var string kept = na\nt = str.repeat(\"x\", 10000) + str.tostring(bar_index)\nlabel.set_text(l, t)\n"
         "a.push(t)\nif a.size() > 10\n    a.shift()\nm.put(bar_index % 10, t)\nkept := t\nplot(a.size())\n",
         "", 1, 100000},
    };
    for (const auto& c : cases) {
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\n") + c.body);
        ASSERT_TRUE(p) << c.body;
        auto rt = pine_runtime_new(p, {});
        rt->ctx.memory_limit = 4ull << 20;                     // the budget, scaled down for the test
        rt->time_limit_ms = orv::test::kHangDeadline.count();  // a loaded machine must not reach it first
        const auto started = std::chrono::steady_clock::now();
        auto v = run_plot(*rt, c.bars);
        // A budget that failed to stop the script would run on for minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, orv::test::kHangDeadline) << c.body;
        if (*c.error) {
            if (!rt->error) {
                ADD_FAILURE() << "no error: " << c.body;
                continue;
            }
            EXPECT_EQ(run_error_text(*rt->error), c.error) << c.body;
        } else {
            EXPECT_FALSE(rt->error) << c.body << (rt->error ? run_error_text(*rt->error) : std::string());
            EXPECT_EQ(v[0], c.first_plot) << c.body;
        }
    }
}

// Orders placed many to a bar keep their ids and comments (cut to what can
// be shown) until the bar's share of the budget is spent: the order that
// would overrun it is refused, so what the script holds stays within the
// bar's cap with no room left for one order more.
TEST(PineRun, StrategyTextsStopAtTheBudgetWithinABar) {
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"entry comments",
         "var t = str.repeat(\"abcdefghij\", 1000)\nfor i = 0 to 999\n"
         "    strategy.entry(\"L\" + str.tostring(i), strategy.long, limit = 0.5, comment = t)\nplot(close)\n"},
        {"order ids",
         "var t = str.repeat(\"abcdefghij\", 1000)\nfor i = 0 to 999\n"
         "    strategy.order(str.tostring(i) + t, strategy.long, limit = 0.5)\nplot(close)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = script_of(std::string("//@version=5\nstrategy(\"s\")\n") + c.body);
        ASSERT_TRUE(p);
        auto rt = pine_runtime_new(p, {});
        rt->ctx.memory_limit = 1ull << 20;
        rt->time_limit_ms = orv::test::kHangDeadline.count();
        run_plot(*rt, 1);
        ASSERT_TRUE(rt->error);
        EXPECT_EQ(run_error_text(*rt->error), "Line 5: The script uses more than 512 MB of memory.");
        ASSERT_TRUE(rt->ctx.broker);
        const engine::Broker& b = rt->ctx.broker->broker;
        // Many orders fit before the budget is spent, and the next one is the same size as the last.
        ASSERT_GT(b.pending.size(), 50u);
        ASSERT_LT(b.pending.size(), 1000u);
        const std::uint64_t held = script_memory_bytes(rt->ctx), cap = bar_memory_cap(rt->ctx);
        EXPECT_LE(held, cap);
        EXPECT_GT(held + engine::kBrokerCopies * engine::order_text_bytes(b.pending.back()), cap) << held;
    }
}

// Scripts that grow on some bars only, and bodies that make nothing once
// their declarations are set, end at their memory budget on the same bar
// with the same message whether later bars run the steady body or the
// whole body; so do those bodies when, between two bars, the texts their
// account counts grow (as a copy's would) or the budget shrinks.
TEST(PineRun, MemoryBudgetEndsTheSameBarWhicheverBodyRuns) {
    constexpr std::uint64_t kLimit = 1ull << 20;
    struct Case {
        const char* name;
        const char* body;
        std::size_t bars;
        bool makes_nothing;              // the steady body makes nothing the budget counts
        std::size_t change_after = 0;    // the bar after which the account or the budget changes
        std::uint64_t extra_texts = 0;   // bytes the texts account grows by then
        std::uint64_t budget_after = 0;  // the budget then, when not 0
        bool ends_at_budget = true;
    };
    // A text of 10 * 2^16 bytes (640 KB), made once by the declaration.
    const char* kBigText =
        "big() =>\n    t = \"abcdefghij\"\n    for i = 0 to 15\n        t := t + t\n    t\n"
        "var s = big()\nf = close * 2\ng = f[1] < f ? f : -f\nplot(f)\nplot(g)\n";
    const Case cases[] = {
        {"text doubled every fourth bar",
         "var s = \"abcdefghij\"\nf = close * 2\nif bar_index % 4 == 0\n    s := s + s\nplot(f)\n", 200, false},
        {"array grown every third bar",
         "var a = array.new_float()\nf = close * 2\nif bar_index % 3 == 0\n    for i = 0 to 999\n"
         "        a.push(close)\nplot(f)\n",
         2000, false},
        {"map grown every other bar",
         "var m = map.new<int, float>()\nif bar_index % 2 == 0\n    for i = 0 to 499\n"
         "        m.put(bar_index * 1000 + i, close)\nplot(m.size())\n",
         2000, false},
        {"temporary array in a number's tree",
         "var n = 0\nf = close + array.sum(array.new_float(1000, close))\nplot(f)\n", 600, false, 0, 0, 0, false},
        {"labels on some bars",
         "f = close * 2\nif bar_index % 5 == 0\n    label.new(bar_index, f, str.tostring(f))\nplot(f)\n", 300, false, 0,
         0, 0, false},
        {"steady body under its budget", kBigText, 60, true, 0, 0, 0, false},
        {"texts grow between two bars", kBigText, 60, true, 20, 512u << 10},
        {"budget shrinks between two bars", kBigText, 60, true, 20, 0, 512u << 10},
    };
    struct Ended {
        std::optional<std::size_t> bar;
        std::string text;
        bool quiet = false;
        std::uint64_t held = 0;  // what the budget counts after the last bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\n") + c.body);
        ASSERT_TRUE(p);
        auto run = [&](bool whole_body) {
            auto rt = pine_runtime_new(p, {});
            rt->ctx.memory_limit = kLimit;
            rt->time_limit_ms = orv::test::kHangDeadline.count();
            if (whole_body) rt->steady = PineRuntime::Steady::Unused;
            series::StepOutputs row;
            row.resize(p->plots.size(), p->fills.size());
            Ended e;
            for (std::size_t i = 0; i < c.bars && !e.bar; ++i) {
                row.reset();
                rt->step(series::BarCtx{i, c.bars, bar(std::int64_t(i), double(i % 50) + 10), 1, core::TimeUnit::Day,
                                        false, false, false},
                         row);
                if (rt->error) {
                    e.bar = i;
                    e.text = run_error_text(*rt->error);
                }
                if (i + 1 == c.change_after && c.extra_texts) rt->ctx.texts.get()->add(c.extra_texts);
                if (i + 1 == c.change_after && c.budget_after) rt->ctx.memory_limit = c.budget_after;
            }
            e.quiet = rt->steady_quiet;
            e.held = script_memory_bytes(rt->ctx);
            if (c.extra_texts) rt->ctx.texts.get()->remove(c.extra_texts);
            return e;
        };
        const Ended steady = run(false), whole = run(true);
        EXPECT_EQ(steady.quiet, c.makes_nothing);
        EXPECT_FALSE(whole.quiet);
        EXPECT_EQ(steady.bar, whole.bar);
        EXPECT_EQ(steady.text, whole.text);
        EXPECT_EQ(steady.held, whole.held);
        if (c.ends_at_budget) {
            ASSERT_TRUE(steady.bar);
            EXPECT_NE(steady.text.find(kMemoryLimitText), std::string::npos) << steady.text;
            if (c.change_after) {
                EXPECT_EQ(*steady.bar, c.change_after);
            }
        } else {
            EXPECT_FALSE(steady.bar) << steady.text;
        }
    }
}

// The plots that end a steady body, handed over straight from what they
// plot, give on every bar what the whole body's statements give: over na
// bars, bars with no prices, replayed and forming bars, a history read past
// what is held, values too large to plot, a failing bar and a strategy.
TEST(PineRun, DirectPlotsAgreeWithTheWholeBody) {
    struct Case {
        const char* name;
        const char* body;
        bool direct;  // whether the plots are handed over straight
    };
    const Case cases[] = {
        {"the close alone", "plot(close)\n", true},
        {"bar fields", "plot(open)\nplot(time)\nplot(bar_index)\nplot(volume, \"v\")\n", true},
        {"variables that end the body",
         "var float s = 0.0\ns := s + close\nn = bar_index * 2\nbig = close * 1e307 * (bar_index % 4)\n"
         "g = bar_index % 3 == 0 ? na : s / (bar_index + 1)\nplot(n)\nplot(big)\nplot(g)\nplot(high)\n",
         true},
        {"history past what is held", "var k = 3\nh = close[25 + k]\nplot(h)\n", true},
        {"a failing bar", "var k = 0\nn = bar_index == 17 ? -1 : k\nx = close[n]\nplot(close)\nplot(x)\n", true},
        {"a strategy",
         "if bar_index % 5 == 0\n    strategy.entry(\"L\", strategy.long)\nif bar_index % 5 == 3\n"
         "    strategy.close(\"L\")\nvar k = 1\np = strategy.position_size * k\nplot(p)\n",
         true},
        // Trees of fields and numbers: each operator, an int field beside a
        // float, a division by zero, a value too large to plot, beside a
        // variable's plot and after a statement.
        {"trees of fields", "plot(close * 2)\nplot(high - low / 2)\nplot(-open + volume * 1e308 * 10)\n", true},
        {"trees of fields and a variable",
         "var float s = 0.0\ns := s + close\nplot(bar_index * 2 + time % 7)\nplot(s)\nplot(close / (open - open))\n"
         "plot(hl2 * 0.5 - 1)\n",
         true},
        {"a plot before a later statement", "f = close\nplot(f)\ng = f * 2\nplot(g)\n", false},
        {"a coloured plot", "f = close\nplot(f, color = color.red)\nplot(close)\n", false},
    };
    const double nan = std::nan("");
    std::vector<series::Bar> bars;
    for (int i = 0; i < 30; ++i) bars.push_back(bar(i, 10 + i % 7));
    bars[4] = series::Bar{0, nan, nan, nan, nan, nan};             // an na bar
    bars[9] = series::Bar{bars[9].time, nan, nan, nan, nan, nan};  // a bar with no prices
    const auto replayed = [](std::size_t i) { return i >= 20 && i < 24; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool strategy = std::string_view(c.name) == "a strategy";
        auto p =
            script_of(std::string("//@version=5\n") + (strategy ? "strategy(\"x\")\n" : "indicator(\"x\")\n") + c.body);
        ASSERT_TRUE(p);
        struct Ran : BarsRan {
            bool direct = false;
        };
        auto run = [&](bool whole_body) {
            Ran r;
            static_cast<BarsRan&>(r) = step_each_bar(
                p, bars, replayed,
                [&](PineRuntime& rt) {
                    if (whole_body) rt.steady = PineRuntime::Steady::Unused;
                },
                [&](const PineRuntime& rt) { r.direct = !rt.steady_plots.empty(); });
            return r;
        };
        const Ran steady = run(false), whole = run(true);
        EXPECT_EQ(steady.direct, c.direct);
        EXPECT_FALSE(whole.direct);
        ASSERT_EQ(steady.error.has_value(), whole.error.has_value());
        if (steady.error) {
            EXPECT_EQ(run_error_text(*steady.error), run_error_text(*whole.error));
        }
        ASSERT_EQ(steady.values.size(), whole.values.size());
        for (std::size_t k = 0; k < steady.values.size(); ++k)
            EXPECT_TRUE(same_series(steady.values[k], whole.values[k])) << "plot " << k;
        if (std::string_view(c.name) == "a failing bar") {
            ASSERT_TRUE(steady.error);
            EXPECT_EQ(run_error_text(*steady.error), "Line 5: History offsets can't be negative.");
            EXPECT_EQ(steady.values[0][16], bars[16].close);
            EXPECT_TRUE(std::isnan(steady.values[0][17]));
        } else {
            EXPECT_FALSE(steady.error) << run_error_text(*steady.error);
        }
        if (std::string_view(c.name) == "bar fields") {
            EXPECT_TRUE(std::isnan(steady.values[0][4]) && std::isnan(steady.values[0][9]));
            EXPECT_EQ(steady.values[1][9], double(bars[9].time));
            EXPECT_EQ(steady.values[2][29], 29.0);
        }
        if (std::string_view(c.name) == "variables that end the body") {
            // A value too large to plot is a gap.
            EXPECT_TRUE(std::isnan(steady.values[1][7]));
            EXPECT_EQ(steady.values[0][12], 24.0);
        }
    }
}

// Calls of built-ins of numbers inside expressions, made by declarations of
// their own before their statements, leave every plot and error as the calls
// made where the script writes them leave them, through the general walk:
// the calls an operand, a plot's value, a condition, either side of and and
// or (both run before version 6), a function's value, another call's
// argument, beside a user function's call or a pure built-in's (one that
// fails before a call that fails included); a setting that fails, na
// arguments; a call after a part of its statement that can fail, where the
// part's failure, coming first, is the one reported; and so does the copy
// saved strategy properties make of the program. A call in a branch of a
// choice, on the right of a version 6 and or or, and a var's stay where
// they are.
TEST(PineRun, LiftedCallsAgreeWithTheCallsInPlace) {
    struct Row {
        const char* body;
        // The statements lowering adds: a declaration a call, and for the
        // calls of a branch the if that guards them, after a hidden
        // variable of its condition where that isn't a variable's read.
        std::size_t lifted;
    };
    const Row rows[] = {
        {"f = ta.sma(close, 3)\ns = ta.sma(close, 5)\nplot(ta.crossover(f, s) ? 1 : 0)\n", 1},
        {"plot(ta.sma(close, 3) * 2 - ta.ema(close, 4))\n", 2},
        {"plot(ta.rsi(close, 3))\nplot(-ta.change(close))\n", 2},
        {"c = ta.change(close) > 0 and ta.rsi(close, 3) > 50\nplot(c ? 1 : 0)\n", 2},
        {"var n = 0\nif ta.crossunder(close, ta.sma(close, 4))\n    n += 1\nplot(n)\n", 2},
        {"g(src) =>\n    ta.sma(src, 3) * 2\nplot(g(close))\nplot(g(open))\n", 1},
        {"n = bar_index == 6 ? -1 : 3\nplot(ta.sma(close, n) + 1)\n", 1},
        {"plot(ta.highest(high, 3) - ta.lowest(low, 3) + close[1])\n", 2},
        {"f = bar_index % 3 == 0 ? na : close\nplot(ta.sma(f, 3) / ta.stdev(f, 3))\n", 2},
        {"x = 0.0\nx := ta.ema(close, 3) - ta.sma(close, 3)\nplot(x)\n", 2},
        {"k = bar_index == 5 ? -1 : 1\nplot(close[k] + ta.sma(close, 3))\n", 1},
        // A call that fails after a part of its statement that fails first:
        // the earlier failure is the one reported.
        {"plot(close[bar_index - 1] + ta.sma(close, math.max(1, int(na) % 5)))\n", 1},
        {"n = bar_index < 4 ? na : 3\nplot(close[bar_index - 2] * 2 + ta.sma(close, n))\n", 1},
        {"m = bar_index < 3 ? na : 1\nx = close[m] - ta.ema(close, int(na))\nplot(x)\n", 1},
        {"k = bar_index == 5 ? -1 : 1\nplot(close > open and low[k] > 0 and ta.rsi(close, int(na)) > 50 ? 1 : 0)\n", 1},
        {"t = bar_index == 4 ? -1 : 0\nif high[t] > 0 or ta.change(close, int(na)) > 0\n    label.new(bar_index, 1)\n"
         "plot(1)\n",
         1},
        {"a = array.from(1, 2)\ni = bar_index == 5 ? 7 : 0\nplot(array.get(a, i) + ta.sma(close, int(na)))\n", 0},
        {"g(x) => close[x]\nplot(g(bar_index - 1) + ta.sma(close, int(na)))\n", 1},
        {"v = false\nv := (close > 1e9 ? 1 : bar_index[math.abs(int(na)) % 4]) > ta.change(bar_index[bar_index - 1])\n"
         "plot(v ? 1 : 0)\n",
         1},
        {"plot(ta.sma(close, 3) + close[bar_index - 1] + ta.sma(close, int(na)))\n", 2},
        {"plot(close[2] + ta.sma(close, math.max(1, int(na) % 5)))\n", 1},
        // A part that can fail before a call (a past value at an offset
        // the user sets or worked out from an array's item or an int
        // operator, a branch of a choice, a version 6 and, a pass of a loop,
        // a function's value) with the call failing, the part failing, and
        // both on the same bar.
        {"k = input.int(2)\nplot(close[k] + ta.sma(close, 3))\n", 1},
        {"k = input.int(2)\nn = bar_index == 7 ? int(na) : 3\nplot(close[k] + ta.sma(close, n))\n", 1},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\nplot(close[k] + ta.sma(close, n))\n", 1},
        {"a = array.from(1, -1)\nj = array.get(a, bar_index == 3 ? 1 : 0)\nn = bar_index == 3 ? int(na) : 2\n"
         "plot(close[j] * 2 + ta.sma(close, n))\n",
         1},
        {"a = array.from(1, 2)\nj = array.get(a, bar_index % 2)\nn = bar_index == 5 ? int(na) : 2\n"
         "plot(close[j] * 2 + ta.sma(close, n))\n",
         1},
        {"a = array.from(1, -1)\nj = array.get(a, bar_index == 3 ? 1 : 0)\nplot(close[j] * 2 + ta.sma(close, 2))\n", 1},
        {"a = array.from(1, 2)\ni = bar_index == 5 ? 7 : 0\nplot(close[array.get(a, i)] + ta.sma(close, int(na)))\n",
         0},
        {"d = bar_index - 6\nplot(close[8 % d] + ta.sma(close, 3 + 5 % d))\n", 1},
        {"d = bar_index - 6\nplot(close[2] * close[bar_index % 3] + ta.sma(close, 3 + 5 % d))\n", 1},
        {"d = bar_index - 6\nplot(close[8 % d] - ta.ema(close, 3))\n", 1},
        {"g(src, len, n) => src[len] + ta.sma(src, n)\nk = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot(g(close, k, n))\n",
         1},
        {"g(src, len, n) => src[len] + ta.sma(src, n)\nn = bar_index == 7 ? int(na) : 3\nplot(g(close, 1, n))\n", 1},
        {"g(src, len) => src[len] - ta.ema(src, 3)\nk = bar_index == 5 ? -1 : 1\nplot(g(close, k) + g(open, 2))\n", 1},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot((bar_index % 2 == 1 ? close[k] : open) + ta.sma(close, n))\n",
         1},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot((bar_index % 2 == 0 ? close[k] : open) + ta.sma(close, n))\n",
         1},
        {"//@version=6\nindicator(\"x\")\nk = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot((close > 0 and low[k] > 0 ? 1 : 0) + ta.sma(close, n))\n",
         1},
        {"k = bar_index == 5 ? -3 : 0\nn = bar_index == 5 ? int(na) : 3\ns = 0.0\nfor i = 0 to 2\n"
         "    s += close[i + k] + ta.sma(close, n)\nplot(s)\n",
         1},
        {"s = bar_index % 2 == 0 ? \"a\" : \"b\"\nk = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot((s[k] == \"a\" ? 1 : 0) + ta.sma(close, n))\n",
         1},
        {"s = bar_index % 2 == 0 ? \"a\" : \"b\"\nn = bar_index == 5 ? int(na) : 3\n"
         "plot((s + s == \"aa\" ? 1 : 0) + ta.sma(close, n))\n",
         1},
        {"x = bar_index % 3 == 0 ? ta.sma(close, 3) : ta.ema(close, 3)\nplot(x)\n", 4},
        {"up = close > open\nplot(up ? ta.sma(close, 3) : ta.sma(close, 5))\n", 3},
        {"plot(bar_index % 2 == 0 ? (close > open ? ta.sma(close, 3) : 0.0) : ta.rsi(close, 3))\n", 6},
        // Calls of a branch that fail, after a part that fails first: in the
        // branch, in the condition, before the choice.
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 7 ? int(na) : 3\n"
         "plot(bar_index % 2 == 1 ? close[k] + ta.sma(close, n) : ta.ema(close, n))\n",
         4},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\nplot(close[k] > 0 ? ta.sma(close, n) : 0.0)\n",
         3},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot(close[k] + (bar_index % 2 == 1 ? ta.sma(close, n) : 0.0))\n",
         3},
        {"c = close > open and ta.rsi(close, 3) > 50\nplot(c ? 1 : 0)\n", 1},
        {"plot(close > open or ta.change(close) > 0 ? 1 : 0)\n", 1},
        {"var float v = ta.sma(close, 3) * 2\nplot(v)\n", 0},
        {"g(x) => x * 2\nplot(g(close) + ta.sma(close, 3))\n", 1},
        {"g(x) => x * 2\nplot(ta.sma(close, 3) + g(close))\n", 1},
        {"g(x) => x * 2\nplot(g(ta.sma(close, 3)) - ta.ema(close, 3))\n", 2},
        {"g(x) => x * 2\ny = g(ta.rsi(close, 3) + ta.change(close))\nplot(y)\n", 2},
        {"g(x) =>\n    a = array.new_float(1, x)\n    array.get(a, bar_index == 6 ? 3 : 0)\n"
         "n = bar_index == 6 ? -1 : 3\nplot(g(close) + ta.sma(close, n))\n",
         1},
        {"g(x) =>\n    a = array.new_float(1, x)\n    array.get(a, bar_index == 6 ? 3 : 0)\n"
         "n = bar_index == 6 ? -1 : 3\nplot(ta.sma(close, n) + g(close))\n",
         1},
        {"g(x) => x * 2\nplot((bar_index % 2 == 0 ? g(close) : 1.0) + ta.sma(close, 3))\n", 1},
        // Calls among another call's arguments, lifted before it in their
        // order: each failing alone, and after a part that fails first.
        {"plot(ta.crossover(ta.sma(close, 3), ta.sma(close, 5)) ? 1 : 0)\n", 3},
        {"n = bar_index == 6 ? -1 : 3\nplot(ta.crossover(ta.sma(close, n), ta.ema(close, 5)) ? 1 : 0)\n", 3},
        {"n = bar_index == 6 ? -1 : 3\nplot(ta.crossover(ta.sma(close, 4), ta.ema(close, n)) ? 1 : 0)\n", 3},
        {"k = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot(ta.crossunder(close[k], ta.sma(close, n)) ? 1 : 0)\n",
         2},
        {"x = ta.rsi(ta.sma(close, 3) - ta.ema(close, 4), 3)\nplot(x)\n", 2},
        {"plot(math.max(ta.sma(close, 3), nz(ta.ema(close, 4), close)))\n", 2},
        {"n = bar_index == 6 ? 0 : 3\nplot(nz(ta.sma(close, n)) + math.abs(ta.change(close)))\n", 2},
        // A user function that fails before a call that fails, and one put
        // in place around a call.
        {"g(x) =>\n    a = array.new_float(1, x)\n    array.get(a, bar_index == 6 ? 3 : 0)\n"
         "n = bar_index == 6 ? -1 : 3\nplot(g(close) * ta.sma(close, n) - ta.ema(close, 3))\n",
         2},
        {"g(x) => x * 2\nn = bar_index == 6 ? -1 : 3\nplot(g(ta.sma(close, n)) > g(ta.ema(close, 4)) ? 1 : 0)\n", 2},
        // From version 6 the right side of and and or runs only as the left
        // decides: its calls in an if of their own.
        {"//@version=6\nindicator(\"x\")\nc = close > open and ta.rsi(close, 3) > 50\nplot(c ? 1 : 0)\n", 3},
        {"//@version=6\nindicator(\"x\")\nc = ta.rsi(close, 3) > 50 and close > open\nplot(c ? 1 : 0)\n", 1},
        {"//@version=6\nindicator(\"x\")\nplot(close > open or ta.change(close) > 0 ? 1 : 0)\n", 3},
        {"//@version=6\nindicator(\"x\")\nx = bar_index % 2 == 0 and ta.sma(close - open, 3) > 0\n"
         "plot(x ? 1 : 0)\nplot(bar_index % 3 == 0 or ta.rsi(close * 2, 3) > 50 ? 1 : 0)\n",
         6},
        {"//@version=6\nindicator(\"x\")\nk = bar_index == 5 ? -1 : 1\nn = bar_index == 5 ? int(na) : 3\n"
         "plot(close[k] > 0 and ta.sma(close, n) > close ? 1 : 0)\n",
         3},
    };
    std::vector<series::Bar> bars;
    for (int i = 0; i < 30; ++i) bars.push_back(bar(i, 10 + (i * 7) % 11));
    // The statements of the body, the functions and the loops and ifs in them.
    const auto in_block = [](const Block& b, const auto& self) -> std::size_t {
        std::size_t n = b.size();
        for (const StmtEntry& entry : b) {
            n += self(entry.stmt.body, self);
            const Expr* e = entry.stmt.kind == StmtKind::Eval ? entry.stmt.value.get() : nullptr;
            if (!e || e->kind != ExprKind::IfExpr) continue;
            for (const Branch& br : e->branches) n += self(br.body, self);
            if (e->else_block) n += self(*e->else_block, self);
        }
        return n;
    };
    const auto statements = [&](const CompiledScript& p) {
        std::size_t n = in_block(p.body, in_block);
        for (const UserFunction& fn : p.functions) n += in_block(fn.body, in_block);
        return n;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        // A row of its own version says so; the rest are of version 5.
        const std::string src = std::string_view(row.body).starts_with("//@")
                                    ? std::string(row.body)
                                    : std::string("//@version=5\nindicator(\"x\")\n") + row.body;
        CompileEnv env;
        env.symbol.ticker_id = "NASDAQ:AAPL";
        env.symbol.timezone = "UTC";
        env.symbol.type = "stock";
        auto lifted = compile_script(src, "t", env);
        env.calls_in_place = true;
        auto in_place = compile_script(src, "t", env);
        ASSERT_TRUE(lifted && in_place);
        auto general = in_place->script;
        // The general walk of the version's own and and or for a row of
        // version 6; the tests' older one (version 5's) for the rest.
        if (general->version >= 6) {
            detail::general_walk_only(const_cast<CompiledScript&>(*general));
        } else {
            test_walk::drop_own_forms(const_cast<CompiledScript&>(*general).body, {});
            for (UserFunction& fn : const_cast<CompiledScript&>(*general).functions)
                test_walk::drop_own_forms(fn.body, {});
        }
        EXPECT_EQ(statements(*lifted->script), statements(*general) + row.lifted);
        const auto none = [](std::size_t) { return false; };
        const BarsRan g = step_each_bar(
            general, bars, none, [](PineRuntime&) {}, [](const PineRuntime&) {});
        // The program, and the copy saved strategy properties make of it.
        DeclProps saved;
        saved.set("initial_capital", std::int64_t(5000));
        for (const auto& p : {lifted->script, program_with_strategy_overrides(lifted->script, saved)}) {
            const BarsRan a = step_each_bar(
                p, bars, none, [](PineRuntime&) {}, [](const PineRuntime&) {});
            ASSERT_EQ(a.error.has_value(), g.error.has_value());
            if (a.error) {
                EXPECT_EQ(run_error_text(*a.error), run_error_text(*g.error));
            }
            ASSERT_EQ(a.values.size(), g.values.size());
            for (std::size_t k = 0; k < a.values.size(); ++k)
                EXPECT_TRUE(same_series(a.values[k], g.values[k])) << "plot " << k;
        }
    }
}

TEST(PineRun, LongCollectionCallsStopAtTheTimeLimit) {
    // A few calls that each go through a large array: the loop itself is too
    // short to read the clock, so the built-ins' work makes it read it.
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\na = array.new_float(100000, 1.0)\n"
        "for i = 1 to 3000\n    a.reverse()\n    a.sort()\nplot(a.size())\n");
    auto rt = pine_runtime_new(p, {});
    rt->time_limit_ms = 20;
    run_plot(*rt, 3);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "The script took longer than 0.02 seconds to calculate.");
}

TEST(PineRun, CalculationStopsAtItsTimeLimit) {
    auto p = script_of("//@version=5\nindicator(\"x\")\nx = 0\nfor i = 1 to 4000000\n    x += 1\nplot(x)\n");
    auto rt = pine_runtime_new(p, {});
    rt->time_limit_ms = 20;
    run_plot(*rt, 3);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "The script took longer than 0.02 seconds to calculate.");
}

TEST(PineRun, LongBarsAfterCheapOnesStopAtTheTimeLimit) {
    // Cheap bars let the clock be read seldom. The long bars after them (5 M
    // loop passes, 3 ms or more each) read it from their loops and count
    // their own time, so the 0.1 s limit stops the script within 32 of them.
    // Counted only when timed, they would stop it 16 timed bars apart at
    // best. The cheap bars stay far below the limit even on a loaded machine.
    auto p = script_of(
        "//@version=5\nindicator(\"x\")\nx = 0\nif bar_index >= 1000\n    for i = 1 to 5000000\n"
        "        x += 1\nplot(x)\n");
    auto rt = pine_runtime_new(p, {});
    rt->time_limit_ms = 100;
    const auto v = run_plot(*rt, 1300);
    ASSERT_TRUE(rt->error);
    EXPECT_EQ(rt->error->message, "The script took longer than 0.1 seconds to calculate.");
    const auto stopped = std::find_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }) - v.begin();
    EXPECT_GE(stopped, 1000);
    EXPECT_LT(stopped, 1000 + 32);

    // The same bars stepped as a host steps a run of them, in one call.
    std::vector<series::Bar> bars;
    for (int i = 0; i < 1300; ++i) bars.push_back(bar(i, i + 1));
    auto in_run = pine_runtime_new(p, {});
    in_run->time_limit_ms = 100;
    series::StudyOutputs outputs;
    outputs.values.assign(1, std::vector<double>(bars.size(), std::nan("")));
    series::StepOutputs out;
    out.resize(1, 0);
    out.values.aim(outputs.values, 0);
    out.reset();
    std::size_t done = 0;
    in_run->step_run(series::BarRun{bars.data(), nullptr, 0, 0, bars.size(), 1, core::TimeUnit::Day, false}, done,
                     bars.size(), out, outputs);
    ASSERT_TRUE(in_run->error);
    EXPECT_EQ(in_run->error->message, "The script took longer than 0.1 seconds to calculate.");
    const auto& w = outputs.values[0];
    const auto run_stopped = std::find_if(w.begin(), w.end(), [](double x) { return std::isnan(x); }) - w.begin();
    EXPECT_GE(run_stopped, 1000);
    EXPECT_LT(run_stopped, 1000 + 32);
}

TEST(PineRun, SavedStrategyPropertiesOverrideTheDeclaration) {
    auto p = script_of("//@version=5\nstrategy(\"s\", initial_capital = 1000, commission_value = 0.1)\nplot(close)\n");
    auto saved = base::json::parse_value(
        "{\"initial_capital\": 25000, \"commission_value\": 0.5, \"process_orders_on_close\": true, "
        "\"currency\": \"EUR\", \"bad\": [1]}");
    ASSERT_TRUE(saved);
    DeclProps o = strategy_overrides_from_saved(*saved);
    EXPECT_EQ(o.entries.size(), 4u);  // the array is left out
    auto q = program_with_strategy_overrides(p, o);
    auto rt = pine_runtime_new(q, {});
    ASSERT_TRUE(rt->ctx.broker);
    EXPECT_EQ(rt->ctx.broker->broker.props.initial_capital, 25000);
    EXPECT_TRUE(strategy_overrides_from_saved(base::json::Value()).entries.empty());
}

// The steady body's float stores made as one program over doubles give, on
// every bar, what the statements' own loop gives: the same plots to the bit,
// the same error on the same bar. Each row is a body the program makes
// (`made`), wholly or up to a statement it leaves to the loop, or one it
// doesn't. The kinds a store leaves show in the plots that read them.
TEST(PineRun, SteadyProgramAgreesWithTheStatementLoop) {
    struct Case {
        const char* name;
        const char* body;
        bool made;
    };
    const Case cases[] = {
        {"a crossing of running means",
         "fastLen = 10\nslowLen = 30\nvar float fastSum = 0.0\nvar float slowSum = 0.0\n"
         "fastSum := fastSum + close - (bar_index >= fastLen ? close[fastLen] : 0.0)\n"
         "slowSum := slowSum + close - (bar_index >= slowLen ? close[slowLen] : 0.0)\n"
         "fast = bar_index >= fastLen - 1 ? fastSum / fastLen : na\n"
         "slow = bar_index >= slowLen - 1 ? slowSum / slowLen : na\n"
         "crossUp = fast > slow and fast[1] <= slow[1]\ncrossDn = fast < slow and fast[2] >= slow[1]\n"
         "plot(fast)\nplot(slow)\nplot(crossUp ? 1 : 0)\nplot(crossDn ? 1 : 0)\n",
         true},
        {"sums of the other signs, and offsets past the bars held",
         "var float a = 0.0\nvar float b = 0.0\na := a - close + (bar_index > 3 ? close[4] : 1.5)\n"
         "b := b + high - (bar_index >= 2 ? low[60] : 0.0)\nm = bar_index > 4 ? a / 0 : na\n"
         "plot(a)\nplot(b)\nplot(m)\nplot(na(b) ? 1 : 0)\n",
         true},
        {"na on some bars, choices and conditions",
         "n = -(close - open)\nk = time > 1.5 ? close : high\nu = close > open or close[1] < open[1]\n"
         "w = not (high > close) and low < open\nx = close > open + 0.5 ? close * 2 : na\ny = x - open\n"
         "plot(x)\nplot(y)\nplot(u ? 1 : 0)\nplot(w ? 1 : 0)\nplot(n)\nplot(k)\nplot(na(x) ? 1 : 0)\n",
         true},
        {"a float NaN made by infinities, and divisions",
         "big = close * 1e308 * 10\nh = close / 4\ne = high - h\nd = close / 0\nz = big - big\n"
         "w = close * 0 * big\nplot(big)\nplot(z)\nplot(w)\nplot(h)\nplot(d)\nplot(e)\n"
         "plot(na(z) ? 1 : 0)\nplot(na(d) ? 1 : 0)\n",
         true},
        {"signed zeros and infinities",
         "nz = close * -0.0\npz = 0.0 * close\ninf = close * 1e308 * 10\n"
         "q = nz == pz ? inf : -inf\nr = 1 / nz\ns = nz < 0 ? 1.0 : 2.0\n"
         "plot(nz)\nplot(pz)\nplot(q)\nplot(r)\nplot(s)\nplot(1 / pz)\n",
         true},
        {"ints beside floats, at 2^53 and at the extremes",
         "var int k = 9007199254740993\nvar int j = 9007199254740992\nvar int top = 9223372036854775807\n"
         "f = close + 1\ng = k > j ? 1.0 : 2.0\nh = bar_index >= 9007199254740993 ? 1.0 : 2.0\n"
         "t = k > 9007199254740992 ? f : f * 2\nv = j == 9007199254740992.0 ? f : -f\n"
         "e = bar_index < 9223372036854775807 ? close : na\nl = top > 9223372036854775806 ? f : -f\n"
         "c = f > bar_index ? 1.0 : 0.0\nm = bar_index * 1.5 + 0.25\nn = k + 0.5\no = top * 1.0\n"
         "plot(g)\nplot(h)\nplot(t)\nplot(v)\nplot(e)\nplot(l)\nplot(c)\nplot(m)\nplot(n)\nplot(o)\n",
         true},
        {"a variable reassigned in an if after the stores",
         "var float s = 0.0\ns := s + close\nr = s / 2\nif bar_index % 4 == 0\n    s := s * 2\n"
         "plot(s)\nplot(r)\n",
         true},
        {"choices that call an evaluator in a branch",
         "a = close > open ? (bar_index % 2 == 0 ? close : open) : high\n"
         "b = bar_index % 3 == 0 ? close : low\nc = a + b\nplot(a)\nplot(b)\nplot(c)\n",
         true},
        {"past values of variables",
         "var float s = 0.0\ns := s + close\nf = close * 2\np = s[1] + f[3]\n"
         "q = s[2] > f[1] ? s[2] : f[1]\nplot(p)\nplot(q)\n",
         true},
        {"a failing bar after the stores",
         "f = close * 2\ng = f + 1\nn = bar_index == 17 ? -1 : 1\ny = close[n]\nplot(g)\nplot(y)\n", true},
        {"a body with no float store first", "plot(close)\nf = close * 2\nplot(f)\n", false},
    };
    const double nan = std::nan("");
    std::vector<series::Bar> bars;
    for (int i = 0; i < 40; ++i) bars.push_back(bar(i, 10 + (i * 7) % 11 - (i % 3 == 0 ? 0.5 : 0.0)));
    // Late, so that the running sums have bars to run before they turn na.
    bars[33] = series::Bar{0, nan, nan, nan, nan, nan};              // an na bar
    bars[36] = series::Bar{bars[36].time, nan, nan, nan, nan, nan};  // a bar with no prices
    bars[12].close = bars[12].open;                                  // no change
    const auto replayed = [](std::size_t i) { return i >= 20 && i < 24; };
    // Each row on its own: a failed assertion ends its row alone.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        // The var leaves the steady body a declaration to leave out.
        auto p = script_of(std::string("//@version=5\nindicator(\"x\")\nvar int once = 1\n") + c.body);
        ASSERT_TRUE(p);
        struct Ran : BarsRan {
            bool made = false;
        };
        auto run = [&](bool program) {
            Ran r;
            static_cast<BarsRan&>(r) = step_each_bar(
                p, bars, replayed, [&](PineRuntime& rt) { rt.steady_program_off = !program; },
                [&](const PineRuntime& rt) { r.made = r.made || rt.steady_program_steps != 0; });
            return r;
        };
        const Ran with = run(true), without = run(false);
        EXPECT_EQ(with.made, c.made);
        EXPECT_FALSE(without.made);
        ASSERT_EQ(with.error.has_value(), without.error.has_value());
        if (with.error) {
            EXPECT_EQ(run_error_text(*with.error), run_error_text(*without.error));
        }
        ASSERT_EQ(with.values.size(), without.values.size());
        for (std::size_t k = 0; k < with.values.size(); ++k)
            for (std::size_t i = 0; i < with.values[k].size() && i < without.values[k].size(); ++i)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(with.values[k][i]),
                          std::bit_cast<std::uint64_t>(without.values[k][i]))
                    << "plot " << k << " bar " << i << ": " << with.values[k][i] << " and " << without.values[k][i];
        if (std::string_view(c.name) == "a failing bar after the stores") {
            ASSERT_TRUE(with.error);
            EXPECT_EQ(run_error_text(*with.error), "Line 7: History offsets can't be negative.");
        } else {
            EXPECT_FALSE(with.error) << run_error_text(*with.error);
        }
    };
    for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace orv::pine
