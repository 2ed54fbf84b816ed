// The same small scripts in Luau, JavaScript and TypeScript, run over real
// bars through the in-process runner.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "base/script_memory.hpp"
#include "script/runner.hpp"
#include "series/ta.hpp"
#include "tests/script/script_support.hpp"

namespace orv::script {
namespace {

// Runs small scripts in three languages and compares their plots, trades and errors. Most tests
// hand a whole script to run_script; the others make an engine and step it themselves, which needs
// a fixed order: make the engine, set the cell's phase to idle, push a bar into the host state,
// then run it. Time budgets and the memory account reach beyond a single engine, so the tests that
// change them hold the change in a local object whose life sets how long it lasts.
constexpr int kLuau = 2, kJs = 3, kTs = 4;

// The name takes part in the check: a case without an error text whose name contains "syntax" or
// "nul" must still fail, in whatever words. Any other case without an error text must run cleanly.
struct EngineCase {
    const char* what;
    int kind;
    const char* source;
    // How many of the 20 shared bars the script sees, so it can't be more than 20.
    std::size_t bars;
    // Expected: an error text (with its line) or nothing.
    const char* error;
};

const EngineCase kCases[] = {
    // Declarations, inputs, plots
    {"luau plot close", kLuau, "indicator('P')\nfunction on_bar(bar)\n  plot(bar.close, 'Close')\nend\n", 5, nullptr},
    {"js plot close", kJs, "indicator('P')\nfunction onBar(bar) {\n  plot(bar.close, 'Close')\n}\n", 5, nullptr},
    {"ts plot close", kTs,
     "indicator('P')\nfunction onBar(bar: {close: number}): void {\n  plot(bar.close, 'Close')\n}\n", 5, nullptr},
    // Errors with the right line
    {"luau runtime error", kLuau, "indicator('E')\nfunction on_bar(bar)\n  local x = nil\n  return x.y\nend\n", 3,
     "Line 4: attempt to index local 'x' (a nil value)"},
    {"luau error()", kLuau, "indicator('E')\nfunction on_bar(bar)\n\n  error('boom')\nend\n", 3, "Line 4: boom"},
    {"js throw", kJs, "indicator('E')\nfunction onBar(bar) {\n\n\n\n\n  throw new Error('boom')\n}\n", 3,
     "Line 7: boom"},
    {"js throw text", kJs, "function onBar(bar) { throw 'boom' }\n", 3, "boom"},
    {"js throw undefined", kJs, "function onBar(bar) { throw undefined }\n", 3, "nil"},
    {"ts error after multi-line types", kTs,
     "interface Opts {\n  a: number\n  b: string\n}\ntype N = number | undefined\nfunction onBar(bar: Opts): void {\n  "
     "const x: N = undefined\n  throw new Error('late')\n}\n",
     2, "Line 8: late"},
    {"luau syntax error", kLuau, "function on_bar(bar)\n  local x = = 1\nend\n", 1,
     "Line 2: Expected identifier when parsing expression, got '='"},
    {"js syntax error", kJs, "function onBar(bar) {\n  let x = = 1\n}\n", 1, nullptr},
    // Host rules
    {"luau plot at top", kLuau, "plot(1)\nfunction on_bar(bar) end\n", 1,
     "Line 1: plot() goes inside on_bar, called on every bar."},
    {"js plot at top", kJs, "plot(1)\nfunction onBar(bar) {}\n", 1,
     "Line 1: plot() goes inside onBar, called on every bar."},
    {"js plot at top caught", kJs, "try { plot(1) } catch (e) {}\nfunction onBar(bar) {}\n", 1, nullptr},
    {"luau ta at top", kLuau, "local x = ta.sma(1, 14)\nfunction on_bar(bar) end\n", 1,
     "Line 1: ta.sma() goes inside on_bar, not at the top of the script."},
    {"js log at top", kJs, "log('x')\nfunction onBar(bar) {}\n", 1,
     "Line 1: log() can't be called at the top of the script; call it inside on_bar."},
    {"luau input in on_bar", kLuau, "function on_bar(bar)\n  input.int('x', 1)\nend\n", 1,
     "Line 2: input.int() goes at the top of the script, not inside on_bar."},
    {"luau missing ta member", kLuau, "function on_bar(bar)\n  ta.nope(1)\nend\n", 1, "Line 2: ta.nope doesn't exist."},
    {"luau missing input member", kLuau, "local x = input.text\nfunction on_bar(bar) end\n", 1,
     "Line 1: input.text doesn't exist."},
    {"luau missing color member", kLuau, "\nlocal c = color.pink\nfunction on_bar(bar) end\n", 1,
     "Line 2: color.pink doesn't exist."},
    {"luau colour members", kLuau,
     "assert(color.blue == '#2196F3FF' and color.teal == '#089981FF' and strategy.long == 'long')\n"
     "assert(color.new(color.red, 50) == '#FF525280')\nfunction on_bar(bar) end\n",
     1, nullptr},
    {"js colour members", kJs,
     "if (color.red !== '#FF5252FF' || typeof strategy.entry !== 'function' || Object.keys(ta).length !== 33) throw "
     "new Error('x')\n"
     "function onBar(bar) {}\n",
     1, nullptr},
    {"luau missing strategy member", kLuau, "local x = strategy.nope\nfunction on_bar(bar) end\n", 1,
     "Line 1: strategy.nope doesn't exist."},
    {"luau no on_bar", kLuau, "indicator('x')\n", 1,
     "Define the function that runs on every bar: function on_bar(bar) … end"},
    {"luau on_bar number", kLuau, "on_bar = 5\n", 1,
     "Define the function that runs on every bar: function on_bar(bar) … end"},
    {"js no onBar", kJs, "indicator('x')\n", 1,
     "Define the function that runs on every bar: function onBar(bar) { … }"},
    {"js const arrow not found", kJs, "const onBar = (bar) => {}\n", 1,
     "Define the function that runs on every bar: function onBar(bar) { … }"},
    {"js on_bar fallback", kJs, "var onBar = 5\nfunction on_bar(bar) { plot(1) }\n", 2, nullptr},
    {"second declaration", kJs, "indicator('a')\nindicator('b')\nfunction onBar() {}\n", 1,
     "Line 2: indicator() or strategy() can only be called once, at the top."},
    {"plot count grows", kLuau, "function on_bar(bar)\n  plot(1)\n  if bar.index > 1 then plot(2) end\nend\n", 4,
     "Line 3: plot() was called more times on this bar than on the first bars. Call plot() on every bar, outside "
     "if-blocks (plot NaN to show nothing)."},
    // Called through another name, a ta function has no known place: its calls go by order.
    {"ta site moved", kJs,
     "const t = ta\nfunction onBar(bar) {\n  if (bar.index == 2) t.ema(bar.close, 3)\n  t.sma(bar.close, 3)\n}\n", 4,
     "Line 3: ta.ema ran where ta.sma ran on earlier bars. Call ta functions on every bar, in the same order (not "
     "inside if-blocks): store the result in a local first."},
    {"ta length", kLuau, "function on_bar(bar)\n  ta.sma(bar.close)\nend\n", 1,
     "Line 2: ta.sma needs a length of at least 1."},
    {"strategy in indicator", kLuau,
     "indicator('i')\nfunction on_bar(bar)\n  strategy.entry('L', strategy.long)\nend\n", 1,
     "Line 3: strategy.* needs strategy(…) instead of indicator(…) at the top."},
    {"bad direction", kJs, "strategy('s')\nfunction onBar(bar) {\n  strategy.entry('L', 'up')\n}\n", 1,
     "Line 3: The direction must be \"long\" or \"short\"."},
};

TEST(ScriptEngines, SmallScriptsRunOrFailWithTheirLine) {
    auto bars = test::make_bars(20);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The span looks into the shared series without copying it, so the bars have to live on
        // until the run is over.
        ScriptRun run = run_script(c.kind, c.source, "test.script", std::span(bars.data(), c.bars));
        if (c.error) {
            ASSERT_TRUE(run.error.has_value());
            // text() puts the line in front of the message, so one comparison checks both.
            EXPECT_EQ(run.error->text(), c.error);
        } else if (std::string_view(c.what).find("syntax") != std::string_view::npos ||
                   std::string_view(c.what).find("nul") != std::string_view::npos) {
            ASSERT_TRUE(run.error.has_value());
        } else {
            // The text after the check is put together only when it fails, so the error is not
            // read on a run that has none.
            EXPECT_FALSE(run.error.has_value()) << run.error->text();
        }
    }
}

TEST(ScriptEngines, JsSyntaxErrorNamesItsLine) {
    auto bars = test::make_bars(2);
    ScriptRun run = run_script(kJs, "function onBar(bar) {\n  let x = = 1\n}\n", "a.js", bars);
    ASSERT_TRUE(run.error);
    // The table only asks that this script fails. Here the line is fixed too, while the engine's
    // wording stays free.
    EXPECT_EQ(run.error->line, 2u) << run.error->text();
}

// The same SMA cross strategy in every language: plots match the indicator
// engine's SMA, and both engines place the same orders.
struct LangSource {
    int kind;
    const char* source;
};
// The three sources must stay the same in logic, since their trades are compared with each other.
// The TypeScript one adds annotations, "as" casts and a "!" that have to vanish without changing a
// value. Input titles matter as well: "Fast" becomes the key "fast", under which another test
// passes a value.
const LangSource kSmaScripts[] = {
    {kLuau, R"(strategy("X", {initial_capital = 10000})
local fast_len = input.int("Fast", 5)
local slow_len = input.int("Slow", 12)
function on_bar(bar)
  local fast = ta.sma(bar.close, fast_len)
  local slow = ta.sma(bar.close, slow_len)
  plot(fast, "Fast")
  plot(slow, "Slow")
  if ta.crossover(fast, slow) then strategy.entry("L", strategy.long) end
  if ta.crossunder(fast, slow) then strategy.close("L") end
end
)"},
    {kJs, R"(strategy("X", {initial_capital: 10000})
const fastLen = input.int("Fast", 5)
const slowLen = input.int("Slow", 12)
function onBar(bar) {
  const fast = ta.sma(bar.close, fastLen)
  const slow = ta.sma(bar.close, slowLen)
  plot(fast, "Fast")
  plot(slow, "Slow")
  if (ta.crossover(fast, slow)) strategy.entry("L", strategy.long)
  if (ta.crossunder(fast, slow)) strategy.close("L")
}
)"},
    {kTs, R"(strategy("X", {initial_capital: 10000})
const fastLen: number = input.int("Fast", 5)
const slowLen = input.int("Slow", 12) as number
function onBar(bar: { close: number }): void {
  const fast: number = ta.sma(bar.close, fastLen)
  const slow = ta.sma(bar.close, slowLen) as number
  plot(fast!, "Fast")
  plot(slow, "Slow")
  if (ta.crossover(fast, slow)) strategy.entry("L", strategy.long)
  if (ta.crossunder(fast, slow)) strategy.close("L")
}
)"},
};

TEST(ScriptEngines, TaMatchesTheIndicatorEngineAndStrategiesAgree) {
    auto bars = test::make_bars(300);
    // The expected values come from the indicator engine itself, stepped over the same closes with
    // the scripts' default lengths 5 and 12.
    auto fast = series::sma_new(5), slow = series::sma_new(12);
    std::vector<double> want_fast, want_slow;
    for (const auto& b : bars) {
        want_fast.push_back(series::sma_update(fast, b.close));
        want_slow.push_back(series::sma_update(slow, b.close));
    }
    // Empty until the first language has run. From then on each run is compared with the one
    // before it, so all three must agree.
    std::optional<std::size_t> trades;
    for (const auto& s : kSmaScripts) {
        SCOPED_TRACE(s.kind);
        ScriptRun run = run_script(s.kind, s.source, "sma.script", bars);
        ASSERT_FALSE(run.error) << run.error->text();
        ASSERT_EQ(run.declaration.inputs.size(), 2u);
        EXPECT_EQ(run.declaration.inputs[0].key, "fast");
        ASSERT_EQ(run.declaration.plots.size(), 2u);
        EXPECT_EQ(run.declaration.plots[1].title, "Slow");
        for (std::size_t i = 0; i < bars.size(); ++i) {
            double f = run.plots[i][0], w = want_fast[i];
            // NaN never equals itself, so the bars before an average is full need the second half
            // of the test. All others must match exactly, without a tolerance.
            EXPECT_TRUE(f == w || (std::isnan(f) && std::isnan(w))) << i;
            double sl = run.plots[i][1], ws = want_slow[i];
            EXPECT_TRUE(sl == ws || (std::isnan(sl) && std::isnan(ws))) << i;
        }
        ASSERT_TRUE(run.broker);
        // Agreement would mean little if nobody traded, so at least three closed trades are
        // required.
        EXPECT_GT(run.broker->closed_trades.size(), 2u);
        if (trades) {
            EXPECT_EQ(run.broker->closed_trades.size(), *trades);
        }
        trades = run.broker->closed_trades.size();
    }
}

TEST(ScriptEngines, InputValuesReachTheScript) {
    auto bars = test::make_bars(30);
    for (const auto& s : kSmaScripts) {
        // The default length is 5, which would leave the third bar without a value. A number
        // there, and none on the second bar, shows that the 3 arrived.
        ScriptRun run = run_script(s.kind, s.source, "sma.script", bars, ScriptMap{{"fast", 3.0}});
        ASSERT_FALSE(run.error) << run.error->text();
        EXPECT_FALSE(std::isnan(run.plots[2][0]));  // length 3 is full on the third bar
        EXPECT_TRUE(std::isnan(run.plots[1][0]));
    }
}

TEST(ScriptEngines, HistoryAndStateKeepBetweenBars) {
    auto bars = test::make_bars(6);
    const LangSource scripts[] = {
        {kLuau, "function on_bar(bar)\n  state.n = (state.n or 0) + 1\n  plot(state.n)\n  plot(close(1))\nend\n"},
        {kJs, "function onBar(bar) {\n  state.n = (state.n || 0) + 1\n  plot(state.n)\n  plot(close(1))\n}\n"},
    };
    for (const auto& s : scripts) {
        ScriptRun run = run_script(s.kind, s.source, "h.script", bars);
        ASSERT_FALSE(run.error) << run.error->text();
        // The counter starts at 1 on the first bar and reaches 6 on the sixth only if state lasts
        // from bar to bar.
        EXPECT_EQ(run.plots[5][0], 6.0);
        // close(1) is the close of the bar before, so index 5 shows the close of index 4, and the
        // first bar, with nothing before it, shows NaN.
        EXPECT_EQ(run.plots[5][1], bars[4].close);
        EXPECT_TRUE(std::isnan(run.plots[0][1]));
    }
}

// One engine stepped bar by bar by hand, its host state declaring plots.
struct BarEngine {
    // The engine is made with this cell, and the same cell must be given to inproc_run_bar for
    // each bar.
    std::shared_ptr<HostCell> cell = std::make_shared<HostCell>();
    EngineSlot slot;
    HostState st = host_state_new({}, std::nullopt, {});
    // A constructor can't end the test, so a failed make leaves the slot empty. Each test
    // therefore checks slot.engine before it runs a bar.
    BarEngine(int kind, const char* source) {
        auto made = script_engine_maker(kind)->make(source, "bar.script", cell, {});
        EXPECT_TRUE(made) << made.error().text();
        if (made) slot.engine = std::move(*made);
        // The phase is shared through the cell and is changed under its lock, which is let go when
        // the constructor ends.
        auto lock = cell->lock();
        cell->phase() = PhaseIdle{};
        st.collecting_plots = true;
    }
};

TEST(ScriptEngines, DeadlineEndsABarAndTheNextBarRunsAgain) {
    // Both scripts loop without end only on bar 0, so bar 1 can show whether the engine still
    // works after it was cut off.
    const LangSource scripts[] = {
        {kLuau, "function on_bar(bar)\n  if bar.index == 0 then\n    while true do end\n  end\n  plot(1)\nend\n"},
        {kJs,
         "function onBar(bar) {\n  if (bar.index == 0) {\n    let n = 0; while (true) { n++ }\n  }\n  plot(1)\n}\n"},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.kind);
        BarEngine e(s.kind, s.source);
        ASSERT_TRUE(e.slot.engine);
        auto bars = test::make_bars(2);
        host_push_bar(e.st, bars[0], 0, 2);
        // The short budgets begin here, after the engine was made, and are relaxed as soon as the
        // endless bar has returned. Otherwise the second, ordinary bar could run into them on a
        // slow machine.
        test::ShortBudgets budgets;
        auto r = inproc_run_bar(e.slot, *e.cell, e.st);
        budgets.relax();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kTooLong);
        // QuickJS places the check of an empty loop on the statement that encloses it.
        if (s.kind == kLuau) {
            // The loop stands on the third line of the source, below the function's head and the
            // if.
            EXPECT_EQ(r.error().line, 3u);
        } else {
            EXPECT_NE(r.error().line, 0u);
        }
        host_push_bar(e.st, bars[1], 1, 2);
        EXPECT_TRUE(inproc_run_bar(e.slot, *e.cell, e.st));
    }
}

TEST(ScriptEngines, TopLevelLoopStopsAtTheLoadBudget) {
    test::ShortBudgets budgets;
    auto bars = test::make_bars(1);
    // Both sources loop on their first line, outside any function, so the time spent before the
    // first bar has to be limited as well.
    for (auto [kind, src] : {std::pair{kLuau, "while true do end\n"}, std::pair{kJs, "while (true) {}\n"}}) {
        ScriptRun run = run_script(kind, src, "top.script", bars);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->message, kTooLong);
        EXPECT_EQ(run.error->line, 1u);
    }
}

TEST(ScriptEngines, MemoryLimitEndsTheScriptAndALaterBarRuns) {
    // Each round builds a new string, the first in Luau being "1x" repeated to 400,000 characters,
    // and the table keeps them all. The table is local to the bar's call, so once the error has
    // ended that call nothing holds the strings and the next bar has room again.
    const LangSource scripts[] = {
        {kLuau,
         "local keep = {}\nfunction on_bar(bar)\n  if bar.index == 0 then\n    local t = {}\n    for i = 1, 1e9 do "
         "t[i] = string.rep(i .. 'x', 2e5) end\n  end\n  plot(1)\nend\n"},
        {kJs,
         "function onBar(bar) {\n  if (bar.index == 0) {\n    const t = []\n    for (let i = 0; i < 1e9; i++) "
         "t.push('x'.repeat(1e6) + i)\n  }\n  plot(1)\n}\n"},
    };
    auto bars = test::make_bars(2);
    // Filling the memory takes longer than a bar's time, or the whole run's, on
    // a busy machine or in a sanitizer's build: no time limit may be the one
    // that ends these bars.
    const test::MinuteBudgets long_bars;
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.kind);
        BarEngine e(s.kind, s.source);
        ASSERT_TRUE(e.slot.engine);
        host_push_bar(e.st, bars[0], 0, 2);
        auto r = inproc_run_bar(e.slot, *e.cell, e.st);
        ASSERT_FALSE(r);
        // The message is compared and not just the failure, because a time limit would end the bar
        // too, with another text.
        EXPECT_EQ(r.error().message, kTooMuchMemory);
        host_push_bar(e.st, bars[1], 1, 2);
        EXPECT_TRUE(inproc_run_bar(e.slot, *e.cell, e.st)) << "the session stays usable";
    }
}

// Luau and JavaScript sessions draw from the process's one account of script
// memory: with the account nearly used up by other scripts, a script that a
// free account lets run ends with the memory text, and a session that ended
// gives back all it took.
TEST(ScriptEngines, SessionsDrawFromTheProcessAccount) {
    // Each script holds 20 strings of a million characters at once, about 20 MB: more than the 8
    // MB left in the crowded round, yet little enough to run when the account is free.
    const LangSource scripts[] = {
        {kLuau,
         "function on_bar(bar)\n  local t = {}\n  for i = 1, 20 do t[i] = string.rep('x', 1e6) .. i end\n"
         "  plot(#t)\nend\n"},
        {kJs,
         "function onBar(bar) {\n  const t = []\n  for (let i = 0; i < 20; i++) t.push('x'.repeat(1e6) + i)\n"
         "  plot(t.length)\n}\n"},
    };
    auto bars = test::make_bars(2);
    const test::MinuteBudgets long_bars;
    base::ScriptMemoryAccount& account = base::script_memory_account();
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.kind);
        // Read anew for each language, so that a difference at the end belongs to this script's
        // two runs.
        const std::uint64_t before = account.used();
        for (bool crowded : {false, true}) {
            base::ScriptMemoryGrant others;
            const std::uint64_t left = 8ull << 20;
            if (crowded) {
                // Leaves exactly 8,388,608 bytes free, whatever is in use at this moment. The
                // numbers are unsigned, so the capacity must be larger than what is used and left
                // together.
                const std::uint64_t take = account.capacity() - account.used() - left;
                // The grant is declared inside the loop, so its share is held during the crowded
                // run and is gone before the account is read again below.
                ASSERT_TRUE(others.cover(take, take));
            }
            ScriptRun run = run_script(s.kind, s.source, "share.script", bars);
            if (crowded) {
                ASSERT_TRUE(run.error);
                EXPECT_EQ(run.error->message, kTooMuchMemory);
            } else {
                EXPECT_FALSE(run.error) << run.error->text();
            }
        }
        // By now both runs and the grant are out of scope, so anything still counted would be
        // memory that a session did not give back.
        EXPECT_EQ(account.used(), before);
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {
TEST(ScriptEngines, JsRefusesANulCharacter) {
    std::string src = "function onBar(bar) {}\n";
    // Appended by hand, because a source built from a plain literal would end at the nul and never
    // contain it.
    src.push_back('\0');
    auto r = script_engine_maker(3)->make(src, "nul.js", std::make_shared<HostCell>(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().line, 0u);
}
}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

// Counts the hand-overs an engine receives.
class CountingEngine final : public ScriptEngine {
public:
    // Takes over the inner engine but only refers to the counter, so the counter must outlive this
    // object.
    CountingEngine(std::unique_ptr<ScriptEngine> inner, int& sets) : inner_(std::move(inner)), sets_(sets) {}
    ScriptResult<void> run_bar(const ScriptBar& b) override { return inner_->run_bar(b); }
    ScriptResult<ScriptValue> get_state() override { return inner_->get_state(); }
    // The one call that is counted. It is how another study's state gets into the engine, so the
    // count tells how often the engine changed hands.
    ScriptResult<void> set_state(const ScriptValue& v) override {
        ++sets_;
        return inner_->set_state(v);
    }
    ScriptResult<void> keep_committed() override { return inner_->keep_committed(); }
    ScriptResult<void> restore_committed() override { return inner_->restore_committed(); }

private:
    std::unique_ptr<ScriptEngine> inner_;
    int& sets_;
};

TEST(ScriptEngines, AStudyAndItsCloneKeepTheirOwnState) {
    // One engine serves two host states. Each script plots the counter it keeps in state, so a
    // plotted value shows at once whose state the engine was working on.
    for (auto [kind, src] :
         {std::pair{2, "function on_bar(bar)\n  state.n = (state.n or 0) + 1\n  plot(state.n)\nend\n"},
          std::pair{3, "function onBar(bar) {\n  state.n = (state.n || 0) + 1\n  plot(state.n)\n}\n"}}) {
        auto cell = std::make_shared<HostCell>();
        auto made = script_engine_maker(kind)->make(src, "clone.script", cell, {});
        ASSERT_TRUE(made);
        {
            // The inner block lets the lock go before the first bar is run.
            auto lock = cell->lock();
            cell->phase() = PhaseIdle{};
        }
        // Declared before the slot, and so destroyed after the engine that refers to it.
        int sets = 0;
        EngineSlot slot;
        slot.engine = std::make_unique<CountingEngine>(std::move(*made), sets);
        HostState a = host_state_new({}, std::nullopt, {}), b = host_state_new({}, std::nullopt, {});
        a.collecting_plots = b.collecting_plots = true;
        auto bars = test::make_bars(4);
        // Runs one bar of the given study and returns its first plot, which is that study's own
        // count of bars.
        auto step = [&](HostState& s, std::size_t i) {
            host_push_bar(s, bars[i], i, bars.size());
            EXPECT_TRUE(inproc_run_bar(slot, *cell, s));
            return s.plot_values[0];
        };
        // The steps go a, a, b, a, b and must plot 1, 2, 1, 3, 2. If the two shared one state, the
        // first step of b would plot 3.
        EXPECT_EQ(step(a, 0), 1);
        EXPECT_EQ(step(a, 1), 2);  // two bars of one study in a row: no hand-over
        EXPECT_EQ(sets, 0);
        EXPECT_EQ(step(b, 0), 1);  // the clone starts from its own (empty) state
        // The change from a to b costs one hand-over, and so does each later change, which makes
        // three by the end.
        EXPECT_EQ(sets, 1);
        EXPECT_EQ(step(a, 2), 3);
        EXPECT_EQ(sets, 2);
        EXPECT_EQ(step(b, 1), 2);
        EXPECT_EQ(sets, 3);
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

// A script that fills its memory and swallows the error keeps running near
// the limit; every later step of the engine must fail cleanly, never abort.
TEST(ScriptEngines, AStateFullToTheLimitFailsCleanly) {
    auto bars = test::make_bars(3);
    // The filling happens at the top of the script and the error is caught there, while big is
    // global and keeps its strings. So the engine enters each bar almost full, and on_bar still
    // asks for a new table to put into state.
    const LangSource scripts[] = {
        {kLuau,
         "big = {}\npcall(function() for i = 1, 1e9 do big[i] = string.rep(i .. 'x', 2e5) end end)\n"
         "function on_bar(bar)\n  state.x = {1, 2, 3}\n  plot(#big)\nend\n"},
        {kJs,
         "var big = []\ntry { for (let i = 0; i < 1e9; i++) big.push((i + 'x').repeat(2e5)) } catch (e) {}\n"
         "function onBar(bar) {\n  state.x = [1, 2, 3]\n  plot(big.length)\n}\n"},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.kind);
        ScriptRun run = run_script(s.kind, s.source, "full.script", bars);
        if (run.error) {
            // On a busy machine the time limit can come before the memory
            // limit: either is a clean end, never a crash.
            EXPECT_TRUE(run.error->message == kTooMuchMemory || run.error->message == kTooLong) << run.error->message;
        } else {
            // If the run got through, more than 100 strings of at least 400,000 characters each
            // must still be held, which shows that the memory really was filled.
            EXPECT_GT(run.plots.back()[0], 100);
        }
    }
}

}  // namespace
}  // namespace orv::script

namespace orv::script {
namespace {

// An engine made on one thread and stepped on another keeps its limits.
TEST(ScriptEngines, AnEngineMovesBetweenThreads) {
    // f(1e7) asks for ten million nested calls, far more than a stack can hold. The engine has to
    // notice this on a thread whose stack is not the one it was made on, so a limit measured once
    // from the making thread would not do.
    for (auto [kind, src] : {std::pair{3,
                                       "function onBar(bar) {\n  function f(n) { return n == 0 ? 0 : 1 + f(n - 1) }\n  "
                                       "plot(f(500))\n  f(1e7)\n}\n"},
                             std::pair{2,
                                       "function on_bar(bar)\n  local function f(n) if n == 0 then return 0 end return "
                                       "1 + f(n - 1) end\n  plot(f(500))\n  f(1e7)\nend\n"}}) {
        SCOPED_TRACE(kind);
        BarEngine e(kind, src);
        ASSERT_TRUE(e.slot.engine);
        auto bars = test::make_bars(1);
        host_push_bar(e.st, bars[0], 0, 1);
        ScriptResult<void> r;
        // The result is written on the other thread and read here only after join, so no lock is
        // needed. The engine is never used by both threads at once.
        std::thread([&] { r = inproc_run_bar(e.slot, *e.cell, e.st); }).join();
        ASSERT_FALSE(r);  // the deep recursion ends in the engine's own error, not a crash
        EXPECT_EQ(r.error().line, 2u) << r.error().text();
    }
}

}  // namespace
}  // namespace orv::script
