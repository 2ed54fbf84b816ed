#include "app/strategy/tester.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/scripting/props_cache.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

namespace orv::app {
namespace {

using base::json::Value;
using namespace std::chrono;

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;

std::int64_t utc_ms(date::year_month_day day, int hour, int minute = 0) {
    return duration_cast<milliseconds>((date::sys_days(day) + hours(hour) + minutes(minute)).time_since_epoch())
        .count();
}

// Wednesday 16 December 2026, 15:00 UTC: New York is open, crypto always is.
const std::int64_t kNow = utc_ms(date::year{2026} / 12 / 16, 15);

core::Symbol crypto() {
    core::Symbol s;
    s.id = "BINANCE:BTCUSDT";
    s.kind = core::AssetClass::Crypto;
    s.currency = "USDT";
    s.timezone = "UTC";
    return s;
}

core::Symbol stock() {
    core::Symbol s;
    s.id = "NASDAQ:AAPL";
    s.kind = core::AssetClass::Stock;
    s.currency = "USD";
    s.timezone = "America/New_York";
    return s;
}

// Closed hourly bars ending well before kNow; prices rise by 1 per bar.
Chart chart_with_bars(std::size_t n, core::Symbol symbol = crypto()) {
    Chart c = new_chart(0, std::move(symbol), 1, core::TimeUnit::Hour);
    const std::int64_t start = kNow - std::int64_t(n + 10) * kHour;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = 100.0 + double(i);
        c.bars.push_back(Bar{start + std::int64_t(i) * kHour, p, p + 0.5, p - 0.5, p, 10});
    }
    c.day_flags.assign(n, 0);
    return c;
}

// A Pine strategy study on the chart: long on bar 1, flat on bar 3, long again on bar 5.
struct PineStrategy {
    std::unique_ptr<series::BuiltinEntry> entry;
    std::shared_ptr<const pine::CompiledScript> script;
};

PineStrategy compile_strategy() {
    auto compiled = pine::compile_script(
        "//@version=5\nstrategy(\"Swing\")\n"
        "if bar_index == 1 or bar_index == 5\n"
        "    strategy.entry(\"L\", strategy.long)\n"
        "if bar_index == 3\n"
        "    strategy.close(\"L\")\n",
        "swing", pine::CompileEnv{});
    EXPECT_TRUE(compiled);
    return PineStrategy{std::move(compiled->study), compiled->script};
}

std::uint64_t add_pine(Chart& c, const PineStrategy& s) {
    return add_study(c, series::create_study(*s.entry, {}, pine::pine_study_factory(s.script)), {}, std::nullopt, true);
}

// A study standing for a Python script's study: it has no broker of its own.
std::uint64_t add_plain(Chart& c) {
    const series::BuiltinEntry* sma = series::find_builtin("sma");
    return add_study(c, series::create_study(*sma, series::default_inputs(sma->inputs)), {}, std::nullopt, true);
}

ChartScript python_strategy(std::uint64_t study_id, Value intents, Value props = Value::object()) {
    ChartScript s;
    s.path = "mean_revert.py";
    s.study_id = study_id;
    s.kind_text = "strategy";
    s.props = std::move(props);
    s.last_output = Output{};
    s.last_output->intents = std::move(intents);
    s.output_count = 1;
    return s;
}

Value intent(std::uint64_t bar, const char* type, const char* id) {
    Value v = Value::object();
    v.set("bar", bar);
    v.set("type", type);
    v.set("id", id);
    return v;
}

Value list(std::initializer_list<Value> values) { return Value(Value::Array(values)); }

TesterContext at(std::int64_t now, Value overrides = Value::object()) {
    return TesterContext{now, [overrides](std::string_view) { return overrides; }};
}

TEST(StrategyTester, RunsEveryStrategyOnTheChartInStudyOrder) {
    const PineStrategy pine = compile_strategy();
    Chart c = chart_with_bars(8);
    const auto pine_id = add_pine(c, pine);
    const auto indicator_id = add_plain(c);  // no script: not a strategy
    const auto python_id = add_plain(c);
    const auto waiting_id = add_plain(c);       // a Python strategy with no output yet
    const auto plain_script_id = add_plain(c);  // a Python indicator
    std::vector<ChartScript> scripts;
    scripts.push_back(python_strategy(python_id, list({intent(2, "entry", "P"), intent(4, "close", "P")})));
    ChartScript waiting = python_strategy(waiting_id, Value::array());
    waiting.last_output.reset();
    waiting.output_count = 0;
    scripts.push_back(std::move(waiting));
    ChartScript indicator = python_strategy(plain_script_id, list({intent(2, "entry", "X")}));
    indicator.kind_text = "indicator";
    scripts.push_back(std::move(indicator));
    (void)indicator_id;

    StrategyTesterState tester;
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_EQ(tester.runs.size(), 2u);
    EXPECT_EQ(tester.runs[0].id, pine_id);
    EXPECT_EQ(tester.runs[0].name, pine.entry->short_name);
    EXPECT_EQ(tester.runs[1].id, python_id);

    const engine::Broker& swing = tester.runs[0].broker;
    ASSERT_EQ(swing.closed_trades.size(), 1u);
    EXPECT_EQ(swing.closed_trades[0].entry_bar_index, 2u);  // placed on bar 1, filled at bar 2's open
    EXPECT_EQ(swing.closed_trades[0].exit_bar_index, 4u);
    ASSERT_EQ(swing.entries.size(), 1u);  // the second entry is still open
    EXPECT_EQ(tester.runs[0].report.all.total_trades, 1u);

    const engine::Broker& replayed = tester.runs[1].broker;
    ASSERT_EQ(replayed.closed_trades.size(), 1u);
    EXPECT_EQ(replayed.closed_trades[0].entry_bar_index, 3u);
    EXPECT_EQ(replayed.closed_trades[0].exit_bar_index, 5u);

    // The marks are the first run's: two fills of the Pine script's trade, one
    // of its open entry, and the open long position.
    ASSERT_TRUE(c.strategy_marks);
    const engine::StrategyMarks& marks = *c.strategy_marks;
    ASSERT_EQ(marks.fill_marks.size(), 3u);
    EXPECT_EQ(marks.fill_marks[0].text, "L +1");
    EXPECT_TRUE(marks.fill_marks[0].buy);
    EXPECT_FALSE(marks.fill_marks[1].buy);
    ASSERT_EQ(marks.trade_marks.size(), 1u);
    EXPECT_TRUE(marks.trade_marks[0].profitable);
    EXPECT_EQ(marks.position_side, engine::kPositionLong);
    EXPECT_EQ(marks.position_price, c.bars[6].open);

    // Choosing the Python run (the chooser clears the key) moves the marks to it.
    tester.selected_run = python_id;
    tester.run_key = {};
    const auto previous = c.strategy_marks;
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_TRUE(c.strategy_marks);
    EXPECT_EQ(c.strategy_marks->fill_marks.size(), 2u);
    EXPECT_EQ(c.strategy_marks->fill_marks[0].text, "P +1");
    EXPECT_EQ(c.strategy_marks->position_side, engine::kPositionFlat);
    EXPECT_EQ(previous->fill_marks.size(), 3u);  // a painter's old record is untouched

    // Hiding the chosen study clears the marks and keeps the runs.
    find_study(c, python_id)->visible = false;
    ++c.revision;
    run_script_strategy(c, tester, scripts, at(kNow));
    EXPECT_FALSE(c.strategy_marks);
    EXPECT_EQ(tester.runs.size(), 2u);

    // A selection that matches no run falls back to the first.
    tester.selected_run = 999;
    tester.run_key = {};
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_TRUE(c.strategy_marks);
    EXPECT_EQ(c.strategy_marks->fill_marks.size(), 3u);

    // The script removed from the chart: its run goes.
    remove_study(c, pine_id);
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);
    EXPECT_EQ(tester.runs[0].id, python_id);
}

TEST(StrategyTester, RecomputesOnlyWhenTheKeyChanges) {
    Chart c = chart_with_bars(6);
    const auto id = add_plain(c);
    std::vector<ChartScript> scripts;
    scripts.push_back(python_strategy(id, list({intent(1, "entry", "A")})));
    StrategyTesterState tester;
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);

    // Unchanged chart: nothing is recomputed, so a cleared list stays cleared.
    tester.runs.clear();
    run_script_strategy(c, tester, scripts, at(kNow + 1000));
    EXPECT_TRUE(tester.runs.empty());

    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"data", [&] { ++c.data_version; }},
        {"studies", [&] { ++c.revision; }},
        {"python output", [&] { ++scripts[0].output_count; }},
    };
    for (const auto& change : changes) {
        tester.runs.clear();
        change.apply();
        run_script_strategy(c, tester, scripts, at(kNow));
        EXPECT_EQ(tester.runs.size(), 1u) << change.what;
        EXPECT_EQ(tester.run_key.python_outputs, scripts[0].output_count) << change.what;
    }

    // A new output replaces the records the replay uses.
    scripts[0].last_output->intents = list({intent(1, "entry", "A"), intent(3, "close", "A")});
    ++scripts[0].output_count;
    run_script_strategy(c, tester, scripts, at(kNow));
    EXPECT_EQ(tester.runs[0].broker.closed_trades.size(), 1u);
}

// A strategy stepped again from its first bar off the frame holds no state
// while its job runs: the report keeps the last run instead of going blank,
// the marks (which name bars by position) go, and the new run comes in with
// the job's result.
TEST(StrategyTester, AStrategySteppedAgainOffTheFrameKeepsItsLastRunMeanwhile) {
    const PineStrategy pine = compile_strategy();
    Chart c = chart_with_bars(6);
    StudyEntry entry;
    entry.id = 77;
    entry.instance = series::create_off_thread_study(*pine.entry, {}, pine::pine_study_factory(pine.script),
                                                     std::make_shared<const series::OffThread>());
    c.studies.push_back(std::move(entry));
    series::StudyInstance& inst = c.studies.back().instance;
    auto take = [&] {
        ASSERT_TRUE(test::wait_until([&] {
            return series::take_study_job(inst, c.bars.data(), c.bars.size(), c.day_flags.data(), c.day_flags.size(), 1,
                                          core::TimeUnit::Hour);
        }));
        ++c.study_jobs_taken;
    };
    series::compute_study(inst, c.bars.data(), c.bars.size(), c.day_flags.data(), c.day_flags.size(), 1,
                          core::TimeUnit::Hour);
    take();
    StrategyTesterState tester;
    run_script_strategy(c, tester, {}, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);
    EXPECT_EQ(tester.runs[0].broker.closed_trades.size(), 1u);
    EXPECT_TRUE(c.strategy_marks);

    // Two more bars, and the study starts again from its first bar.
    for (int i = 0; i < 2; ++i) {
        Bar b = c.bars.back();
        b.time += kHour;
        c.bars.push_back(b);
        c.day_flags.push_back(0);
    }
    series::rebuild_study(inst, c.bars.data(), c.bars.size(), c.day_flags.data(), c.day_flags.size(), 1,
                          core::TimeUnit::Hour);
    ++c.data_version;
    ASSERT_TRUE(inst.job);
    run_script_strategy(c, tester, {}, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);
    EXPECT_EQ(tester.runs[0].broker.closed_trades.size(), 1u);
    EXPECT_FALSE(c.strategy_marks);

    // Its result in, the run is the new one: the entry on bar 5 has filled on bar 6.
    take();
    run_script_strategy(c, tester, {}, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);
    EXPECT_EQ(tester.runs[0].broker.entries.size(), 1u);
    EXPECT_TRUE(c.strategy_marks);
}

TEST(StrategyTester, ChartWithoutStrategiesClearsRunsAndMarks) {
    Chart c = chart_with_bars(4);
    add_plain(c);
    c.strategy_marks = std::make_shared<const engine::StrategyMarks>();
    StrategyTesterState tester;
    tester.runs.resize(1);
    run_script_strategy(c, tester, {}, at(kNow));
    EXPECT_TRUE(tester.runs.empty());
    EXPECT_FALSE(c.strategy_marks);
}

TEST(StrategyTester, PythonStrategyUsesItsPropertiesAndTheSymbolsSizing) {
    Chart c = chart_with_bars(6);
    c.symbol.min_qty = 0.001;
    const auto id = add_plain(c);
    Value props = Value::object();
    props.set("initial_capital", 5000);
    props.set("default_qty_type", "cash");
    props.set("default_qty_value", 250);
    std::vector<ChartScript> scripts;
    scripts.push_back(python_strategy(id, list({intent(1, "entry", "A")}), props));
    Value overrides = Value::object();
    overrides.set("initial_capital", 7000);
    std::string asked;
    TesterContext context{kNow, [&](std::string_view script) {
                              asked = script;
                              return overrides;
                          }};
    StrategyTesterState tester;
    run_script_strategy(c, tester, scripts, context);
    EXPECT_EQ(asked, "mean_revert.py");
    ASSERT_EQ(tester.runs.size(), 1u);
    const engine::Broker& b = tester.runs[0].broker;
    EXPECT_EQ(b.props.initial_capital, 7000);
    EXPECT_EQ(b.props.qty_step, 0.001);
    ASSERT_EQ(b.entries.size(), 1u);
    // 250 in cash at the close of 101 it was placed on, floored to the 0.001 step.
    EXPECT_DOUBLE_EQ(b.entries[0].size, 2.475);

    // A description without strategy properties runs on the defaults.
    scripts[0].props = Value();
    ++scripts[0].output_count;
    run_script_strategy(c, tester, scripts, at(kNow));
    ASSERT_EQ(tester.runs.size(), 1u);
    EXPECT_EQ(tester.runs[0].broker.props.initial_capital, engine::StrategyProps{}.initial_capital);
    EXPECT_EQ(tester.runs[0].broker.entries.at(0).size, 1.0);
}

TEST(StrategyTester, FormingBarRecordsWaitUntilTheBarCloses) {
    // The last hourly bar opened 30 minutes ago, so it is still forming.
    Chart c = chart_with_bars(5);
    const std::int64_t now = c.bars.back().time + 30 * 60'000;
    const auto id = add_plain(c);
    std::vector<ChartScript> scripts;
    scripts.push_back(python_strategy(id, list({intent(4, "entry", "A")})));
    StrategyTesterState tester;
    run_script_strategy(c, tester, scripts, at(now));
    EXPECT_TRUE(tester.run_key.forming);
    EXPECT_TRUE(tester.runs[0].broker.pending.empty());

    // The bar closed: the flag changes, the run is recomputed with the record.
    run_script_strategy(c, tester, scripts, at(c.bars.back().time + kHour));
    EXPECT_FALSE(tester.run_key.forming);
    EXPECT_EQ(tester.runs[0].broker.pending.size(), 1u);
}

TEST(StrategyTester, LastBarFormingFollowsTheMarketAndTheInterval) {
    const auto wed = date::year{2026} / 12 / 16;
    const std::int64_t wed_open_day = utc_ms(wed, 0);
    struct Case {
        const char* what;
        core::Symbol symbol;
        core::TimeUnit unit;
        std::int64_t last_bar;
        std::int64_t now;
        bool replay;
        bool forming;
    } cases[] = {
        {"crypto hour, half way", crypto(), core::TimeUnit::Hour, kNow - kHour / 2, kNow, false, true},
        {"crypto hour, ended", crypto(), core::TimeUnit::Hour, kNow - kHour, kNow, false, false},
        {"bar replay", crypto(), core::TimeUnit::Hour, kNow - kHour / 2, kNow, true, false},
        {"stock day, session open", stock(), core::TimeUnit::Day, wed_open_day, kNow, false, true},
        // 21:30 UTC is after the 16:00 New York close: the day bar has ended.
        {"stock day, after the close", stock(), core::TimeUnit::Day, wed_open_day, utc_ms(wed, 21, 30), false, false},
        {"stock hour, Saturday", stock(), core::TimeUnit::Hour, utc_ms(date::year{2026} / 12 / 19, 15),
         utc_ms(date::year{2026} / 12 / 19, 15, 30), false, false},
        {"stock month, session open", stock(), core::TimeUnit::Month, utc_ms(date::year{2026} / 1 / 1, 0), kNow, false,
         true},
        {"stock month, Saturday", stock(), core::TimeUnit::Month, utc_ms(date::year{2026} / 12 / 1, 0),
         utc_ms(date::year{2026} / 12 / 19, 15), false, false},
    };
    for (const auto& k : cases) {
        Chart c = new_chart(0, k.symbol, 1, k.unit);
        c.bars.push_back(Bar{k.last_bar, 1, 1, 1, 1, 1});
        if (k.replay) c.replay.emplace();
        EXPECT_EQ(chart_last_bar_forming(c, k.now), k.forming) << k.what;
    }
    Chart empty = new_chart(0, crypto(), 1, core::TimeUnit::Hour);
    EXPECT_FALSE(chart_last_bar_forming(empty, kNow));
}

TEST(StrategyTester, SavedOverridesReadAsAnObject) {
    test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    EXPECT_EQ(load_strategy_props(*ws, "a.py"), Value::object());
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"{\"initial_capital\": 5000}", "{\"initial_capital\":5000}"},
        {" {\"pyramiding\":2}\n", "{\"pyramiding\":2}"},
        {"{\"pyramiding\":2} trailing", "{}"},
        {"not json", "{}"},
        {"", "{}"},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "strategy_props:a.py", k.stored));
        EXPECT_EQ(base::json::to_compact(load_strategy_props(*ws, "a.py")), k.read) << k.stored;
    }
    EXPECT_EQ(load_strategy_props(*ws, "b.py"), Value::object());
}

}  // namespace
}  // namespace orv::app
