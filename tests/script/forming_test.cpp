// Forming-bar runs leave no trace: whatever a script changes on the live bar
// (globals, tables changed in place, captured variables, maps) is undone
// before its next run, so a chart with live ticks plots what the same closed
// bars alone plot.
#include <gtest/gtest.h>

#include <cmath>

#include "script/study.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

// Steps one study per script language through a chart's bars and checks that runs on copies of it
// never reach the study itself. Each script changes its state in many ways and reports it through
// five plots, so a leak shows up as a different number. forming_step runs a single bar and returns
// those plots. The first test compares a study that had ticks between its closed bars with one
// that had none; the second repeats one tick and expects the same numbers each time.
constexpr std::size_t kFormingPlots = 5;

// A row's plots have a fixed order, because the second test reads two of them by position: the
// first must be the number of runs, modulo 1000, and the fifth must grow by 2 a run and gain 1000
// once a forming run has set its mark. Kind 2 is Luau, 3 JavaScript and 4 TypeScript.
struct FormingCase {
    int kind;
    const char* src;
};

// Each script counts with a global, a table grown in place, a closure's
// captured variable and a top-level local; forming runs on odd bars fail
// after changing all of them.
const FormingCase kFormingCases[] = {
    {2,
     "indicator('k')\n"
     "count = 0\n"
     "local hist = {}\n"
     "local total = 0\n"
     "local function counter()\n"
     "  local n = 0\n"
     "  return function() n = n + 1; return n end\n"
     "end\n"
     "local tick = counter()\n"
     "local own = setmetatable({k = 0}, {__index = _G})\n"
     "local function bump() k = k + 1; return k end\n"
     "setfenv(bump, own)\n"
     "nested = setmetatable({inner = {v = 0}}, {})\n"
     "local bytes = buffer.create(4)\n"
     "function on_bar(bar)\n"
     "  count = count + 1\n"
     "  buffer.writeu32(bytes, 0, buffer.readu32(bytes, 0) + 1)\n"
     "  if bar.is_forming then getmetatable(nested).__index = {extra = true} end\n"
     "  table.insert(hist, bar.close)\n"
     "  total = total + bar.close\n"
     "  nested.inner.v = nested.inner.v + 2\n"
     "  if bar.is_forming then nested.extra = true; hist.forming = 1; table.remove(hist, 1) end\n"
     "  local t = tick() + bump() * 1000\n"
     "  if bar.is_forming and bar.index % 2 == 1 then error('forming') end\n"
     "  plot(count + buffer.readu32(bytes, 0) * 1000)\n  plot(#hist + (hist.forming or 0) * 1000 + (hist[1] or 0))\n  "
     "plot(t)\n"
     "  plot(total)\n  plot(nested.inner.v + (nested.extra and 1000 or 0))\n"
     "end\n"},
    {3,
     "indicator('k')\n"
     "var count = 0;\n"
     "let total = 0;\n"
     "const hist = [];\n"
     "const seen = new Map();\n"
     "const tick = (() => { let n = 0; return () => ++n; })();\n"
     "const nested = {inner: {v: 0}};\n"
     "const closes = new Float64Array(2);\n"
     "class Steps { #n = 0; next() { return ++this.#n; } }\n"
     "const steps = new Steps();\n"
     "function onBar(bar) {\n"
     "  count++;\n"
     "  closes[0] += 1;\n"
     "  hist.push(bar.close);\n"
     "  total += bar.close;\n"
     "  nested.inner.v += 2;\n"
     "  seen.set(bar.index % 3, (seen.get(bar.index % 3) || 0) + 1);\n"
     "  if (bar.is_forming) { nested.extra = true; seen.set('forming', 1); hist.extra = 1; hist.shift(); }\n"
     "  const t = tick() + steps.next() * 1000;\n"
     "  if (bar.is_forming && bar.index % 2 === 1) throw new Error('forming');\n"
     "  plot(count + closes[0] * 1000);\n  plot(hist.length + seen.size * 1000 + (hist.extra || 0) * 1e6 + (hist[0] || "
     "0));\n  plot(t);\n"
     "  plot(total);\n  plot(nested.inner.v + (nested.extra ? 1000 : 0));\n"
     "}\n"},
    {4,
     "indicator('k')\n"
     "var count: number = 0;\n"
     "let total: number = 0;\n"
     "const hist: number[] = [];\n"
     "class Counter { private n: number = 0; next(): number { return ++this.n; } }\n"
     "const counter: Counter = new Counter();\n"
     "const tick = (() => { let n: number = 0; return (): number => ++n; })();\n"
     "const nested: { inner: { v: number }, extra?: boolean } = {inner: {v: 0}};\n"
     "function onBar(bar: any): void {\n"
     "  count++;\n"
     "  hist.push(bar.close);\n"
     "  total += bar.close;\n"
     "  nested.inner.v += 2;\n"
     "  if (bar.is_forming) { nested.extra = true; hist.length = 0; }\n"
     "  const t: number = tick() + counter.next() * 1000;\n"
     "  if (bar.is_forming && bar.index % 2 === 1) throw new Error('forming');\n"
     "  plot(count);\n  plot(hist.length * 1000 + (hist[0] || 0));\n  plot(t);\n"
     "  plot(total);\n  plot(nested.inner.v + (nested.extra ? 1000 : 0));\n"
     "}\n"},
};

// Steps s in place, so the caller decides what lasts: a clone is thrown away after a tick, while
// the session's own study keeps the bar. i is the bar's index and n the chart's bar count. The
// plots come back as one vector so that a whole bar is compared at once; a NaN among them would
// fail that comparison, as NaN never equals itself.
std::vector<double> forming_step(series::Study& s, const series::Bar& bar, std::uint64_t i, std::uint64_t n,
                                 bool forming) {
    series::StepOutputs out;
    out.resize(kFormingPlots, 0);
    out.reset();
    s.step(series::BarCtx{i, n, bar, 1, core::TimeUnit::Hour, false, forming, false}, out);
    std::vector<double> values;
    for (std::size_t k = 0; k < out.values.size(); ++k) values.push_back(out.values[k]);
    return values;
}

// If a clone shared its counters with the study, three ticks on bar 0 would leave a count of 4 at
// its close, and the Luau script would plot 4004 instead of 1001. The failing runs on odd bars
// check the same for changes cut short by an error.
TEST(ScriptForming, LiveTicksLeaveThePlotOfTheClosedBars) {
    constexpr std::size_t kBars = 12, kTicks = 3;
    const auto bars = test::make_bars(kBars);
    // In replay the chart's last bar runs on a copy too, but not as a forming bar.
    for (const bool forming : {true, false}) {
        for (const auto& c : kFormingCases) {
            SCOPED_TRACE(testing::Message() << c.kind << (forming ? " forming" : " replay"));
            auto s = inproc_session_start(script_engine_maker(c.kind), c.src, "live.script", test::stock());
            ASSERT_TRUE(s) << s.error().text();
            auto alone = session_factory_call(*s, {});
            auto live = session_factory_call(*s, {});
            for (std::size_t i = 0; i < kBars; ++i) {
                for (std::size_t k = 0; k < kTicks; ++k) {
                    // Each tick runs on a fresh copy of the committed study, as the chart does.
                    series::Bar tick = bars[i];
                    // The closes differ by 1, 2 and 3 from the closed bar's, so a leaked total or
                    // history entry changes the plots even where the counts agree.
                    tick.close += double(k + 1);
                    auto copy = live->clone_box();
                    forming_step(*copy, tick, i, kBars, forming);
                    // A script's failure is not in the values that forming_step returns, so it is
                    // read from the study inside the box.
                    auto* box = dynamic_cast<InprocStudyBox*>(copy->as_any());
                    ASSERT_TRUE(box);
                    EXPECT_EQ(box->study.error.has_value(), forming && i % 2 == 1) << "bar " << i;
                }
                // The closing step comes after the ticks, since they must start from a study that
                // hasn't yet taken this bar.
                const auto want = forming_step(*alone, bars[i], i, kBars, false);
                const auto got = forming_step(*live, bars[i], i, kBars, false);
                ASSERT_EQ(got, want) << "bar " << i;
            }
            auto* box = dynamic_cast<InprocStudyBox*>(live->as_any());
            ASSERT_TRUE(box);
            // In the forming round 18 of the 36 ticks fail, three on each of six odd bars, and
            // none of those errors may stick to the study they were cloned from.
            EXPECT_FALSE(box->study.error);
        }
    }
}

TEST(ScriptForming, EachTickStartsFromTheCommittedState) {
    const auto bars = test::make_bars(4);
    for (const auto& c : kFormingCases) {
        SCOPED_TRACE(c.kind);
        auto s = inproc_session_start(script_engine_maker(c.kind), c.src, "tick.script", test::stock());
        ASSERT_TRUE(s) << s.error().text();
        auto live = session_factory_call(*s, {});
        // Commits bars 0 and 1, which leaves every count at 2 before the first tick.
        for (std::size_t i = 0; i < 2; ++i) forming_step(*live, bars[i], i, 4, false);
        // Bar 2 is even, so its forming runs succeed: each sees the third bar, never a fourth.
        for (int k = 0; k < 4; ++k) {
            auto copy = live->clone_box();
            const auto v = forming_step(*copy, bars[2], 2, 4, true);
            // The remainder drops the second counter that two of the scripts pack into the
            // thousands: 3003 gives 3, and so does TypeScript's plain 3.
            EXPECT_EQ(std::fmod(v[0], 1000.0), 3) << "tick " << k;
            // Three runs add 2 each and the forming mark adds 1000; a tick that built on the one
            // before would give 1008.
            EXPECT_EQ(v[4], 1006) << "tick " << k;
        }
    }
}

}  // namespace
}  // namespace orv::script
