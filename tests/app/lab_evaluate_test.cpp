// Lab evaluations of real strategy scripts: the chart's strategy made afresh
// with the optimiser's input values, in each language the lab reruns.
#include <gtest/gtest.h>

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/lab/lab_app.hpp"
#include "script/study_maker.hpp"
#include "tests/app/chart_test_util.hpp"
#include "core/markets.hpp"
#include "engine/strategy_study.hpp"
#include "engine/lab/batch_run.hpp"
#include "engine/lab/lab_evaluate.hpp"

namespace orv::app {
namespace {

// The batch test copies this symbol and replaces its id and time zone, so the tick size, currency
// and asset class here hold for those runs as well.
const core::Symbol kLabSym{"TEST:LABEVAL", "lab", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"};

// Makes one bar a minute from time zero: a sine wave about 44 bars long (2 pi times 7) with a
// five-bar sawtooth on top. Bar 11 closes at 100 + 10 * sin(11/7) + 1, about 111. There is no
// randomness, so repeated calls give equal bars and runs can be compared exactly.
std::vector<series::Bar> wave_bars(std::size_t n) {
    std::vector<series::Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100.0 + 10.0 * std::sin(static_cast<double>(i) / 7.0) + static_cast<double>(i % 5);
        bars[i] = {static_cast<std::int64_t>(i) * 60'000, c, c + 1, c - 1, c, 10};
    }
    return bars;
}

TEST(LabEvaluate, RerunsEachInProcessLanguageWithTheGivenInputs) {
    // The four scripts state one strategy: go long when the fast average crosses above the slow
    // one, close when it crosses below. Each must declare Fast before Slow, because the ranges
    // below are bound to the inputs by position.
    const char* pine =
        "//@version=5\nstrategy(\"X\")\nf = input.int(5, \"Fast\")\ns = input.int(20, \"Slow\")\n"
        "a = ta.sma(close, f)\nb = ta.sma(close, s)\n"
        "if ta.crossover(a, b)\n    strategy.entry(\"L\", strategy.long)\n"
        "if ta.crossunder(a, b)\n    strategy.close(\"L\")\n";
    const char* luau =
        "strategy('X')\nlocal f = input.int('Fast', 5)\nlocal s = input.int('Slow', 20)\n"
        "function on_bar(bar)\n  local a = ta.sma(bar.close, f)\n  local b = ta.sma(bar.close, s)\n"
        "  if ta.crossover(a, b) then strategy.entry('L', strategy.long) end\n"
        "  if ta.crossunder(a, b) then strategy.close('L') end\nend\n";
    const char* js =
        "strategy('X')\nconst f = input.int('Fast', 5)\nconst s = input.int('Slow', 20)\n"
        "function onBar(bar) {\n  const a = ta.sma(bar.close, f)\n  const b = ta.sma(bar.close, s)\n"
        "  if (ta.crossover(a, b)) strategy.entry('L', strategy.long)\n"
        "  if (ta.crossunder(a, b)) strategy.close('L')\n}\n";
    // The type annotations are not valid plain JavaScript, so this case fails unless the maker
    // handles TypeScript syntax.
    const char* ts =
        "strategy('X')\nconst f: number = input.int('Fast', 5)\nconst s: number = input.int('Slow', 20)\n"
        "function onBar(bar: { close: number }): void {\n  const a: number = ta.sma(bar.close, f)\n"
        "  const b: number = ta.sma(bar.close, s)\n"
        "  if (ta.crossover(a, b)) strategy.entry('L', strategy.long)\n"
        "  if (ta.crossunder(a, b)) strategy.close('L')\n}\n";
    struct Case {
        const char* what;
        script::StudyMaker maker;
    };
    const base::json::Value none = base::json::Value::object();
    const Case cases[] = {
        {"pine", script::pine_study_maker(pine, "x.pine", none, {})},
        {"luau", script::inproc_study_maker(luau, "x.luau", none, 2)},
        {"javascript", script::inproc_study_maker(js, "x.js", none, 3)},
        {"typescript", script::inproc_study_maker(ts, "x.ts", none, 4)},
    };
    const auto bars = wave_bars(600);
    // A failed ASSERT leaves the whole test, so the languages after it are not tried; the trace
    // names the one that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = (*c.maker)(kLabSym, none);
        ASSERT_TRUE(made) << made.error();
        // Guards the inputs[0] and inputs[1] lookups below.
        ASSERT_GE(made->entry->inputs.size(), 2u);
        auto ev = std::make_shared<engine::LabEvaluator>();
        ev->entry = made->entry;
        ev->factory = made->factory;
        ev->base_inputs = series::default_inputs(made->entry->inputs);
        ev->time_zone = "UTC";
        // Values are matched to these parameters by position: the first goes to Fast, the second
        // to Slow. The key comes from the script's own input, and the last string is a label.
        ev->params = {{engine::IntRange{2, 10, 1}, made->entry->inputs[0].key, "Fast"},
                      {engine::IntRange{15, 40, 5}, made->entry->inputs[1].key, "Slow"}};
        // A slow length of 3 lies outside the 15 to 40 range above, so this run also relies on
        // lab_evaluate taking the values as given.
        const std::vector<engine::InputValue> quick{std::int64_t{2}, std::int64_t{3}};
        const std::vector<engine::InputValue> slow{std::int64_t{10}, std::int64_t{40}};
        auto a = engine::lab_evaluate(*ev, quick, bars);
        auto b = engine::lab_evaluate(*ev, slow, bars);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->equity.size(), bars.size());
        EXPECT_FALSE(a->closed_trades.empty());
        // Averages of 2 and 3 bars cross on the five-bar sawtooth for much of the wave, while 10
        // and 40 smooth it out and follow the long wave. Equal counts would suggest that the given
        // values never reached the script.
        EXPECT_GT(a->closed_trades.size(), b->closed_trades.size());
        // The same values give the same run: nothing carries over.
        auto again = engine::lab_evaluate(*ev, quick, bars);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->closed_trades, a->closed_trades);
    }
}

TEST(LabEvaluate, IntegerValuesForFloatInputsBecomeFloats) {
    std::vector<series::InputSpec> specs(2);
    specs[0].kind = series::InputKind::Float;
    specs[0].key = "mult";
    specs[1].kind = series::InputKind::Int;
    specs[1].key = "len";
    series::Inputs base;
    base.values["len"] = std::int64_t{14};
    base.values["other"] = true;
    const std::vector<engine::LabParam> params{{engine::IntRange{}, "mult", "M"}, {engine::IntRange{}, "len", "L"}};
    // One value for two parameters: it goes to "mult", and "len" is left without one.
    const std::vector<engine::InputValue> one{std::int64_t{3}};
    const auto got = engine::inputs_with_values(specs, base, params, one);
    // The base has no "mult", so the entry is added, and the integer 3 is turned into 3.0 because
    // the spec's kind is Float.
    EXPECT_EQ(got.values.at("mult"), engine::InputValue(3.0));
    // With no value given, the base's 14 stays, still an integer.
    EXPECT_EQ(got.values.at("len"), engine::InputValue(std::int64_t{14}));
    // A base entry that has neither a spec nor a parameter must pass through untouched.
    EXPECT_EQ(got.values.at("other"), engine::InputValue(true));
}

TEST(LabBatchRun, EachSymbolRunsOrFailsWithItsReason) {
    const char* luau =
        "strategy('X')\nlocal f = input.int('Fast', 3)\n"
        "function on_bar(bar)\n  local a = ta.sma(bar.close, f)\n"
        "  if bar.close > a then strategy.entry('L', strategy.long) else strategy.close('L') end\nend\n";
    const script::StudyMaker maker = script::inproc_study_maker(luau, "x.luau", base::json::Value::object(), 2);
    engine::LabProgress progress;
    engine::PortfolioContext ctx;
    ctx.progress = &progress;
    // Holds maker by reference, so maker must outlive the batch runs. T:BAD is refused here, after
    // its bars were supplied, which tests a failure at a later stage than T:ERR, whose input
    // carries an error in place of bars.
    ctx.maker = [&](const core::Symbol& sym,
                    const base::json::Value& extra) -> std::expected<engine::MadeStrategy, std::string> {
        if (sym.id == "T:BAD") return std::unexpected(std::string("No such thing here."));
        auto made = (*maker)(sym, extra);
        if (!made) return std::unexpected(made.error());
        return engine::MadeStrategy{made->entry, made->factory};
    };
    ctx.overrides = base::json::Value::object();
    ctx.overrides.set("initial_capital", base::json::Value(2500.0));
    // Builds the list anew for each batch, so the stopped run starts from the same bars and errors
    // as the first.
    auto make_inputs = [] {
        std::vector<engine::PortfolioInput> in;
        for (const char* id : {"T:A", "T:ERR", "T:BAD", "T:D", "T:E"}) {
            core::Symbol sym = kLabSym;
            sym.id = id;
            sym.timezone = std::string(id) == "T:D" ? "" : "America/New_York";
            if (std::string(id) == "T:ERR") in.push_back({sym, std::unexpected(std::string("Not found."))});
            else in.push_back({sym, wave_bars(200)});
        }
        return in;
    };
    auto out = engine::batch_script_run(make_inputs(), ctx);
    ASSERT_EQ(out.size(), 5u);
    // Failed symbols count as done too: three runs and two failures make 5.
    EXPECT_EQ(progress.done.load(), 5u);
    const char* ids[] = {"T:A", "T:ERR", "T:BAD", "T:D", "T:E"};
    // Results keep the input order, which the fixed indexes below depend on.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i].symbol.id, ids[i]);
    EXPECT_EQ(out[1].bars.error(), "Not found.");
    EXPECT_EQ(out[2].bars.error(), "No such thing here.");
    for (std::size_t i : {0u, 3u, 4u}) {
        ASSERT_TRUE(out[i].bars && out[i].broker) << i;
        // Shows that the override set on the context reached the strategy.
        EXPECT_EQ(out[i].broker->props.initial_capital, 2500.0);
        EXPECT_EQ(out[i].bars->size(), 200u);
    }

    engine::LabProgress stopped;
    // Set before the batch starts, so no symbol gets to run. All five still count as done, and an
    // input that already had an error keeps it rather than becoming "Stopped."
    stopped.stop = true;
    ctx.progress = &stopped;
    auto none = engine::batch_script_run(make_inputs(), ctx);
    EXPECT_EQ(stopped.done.load(), 5u);
    EXPECT_EQ(none[0].bars.error(), "Stopped.");
    EXPECT_EQ(none[1].bars.error(), "Not found.");
}

// The tester runs the chart's strategy over the chart's bars with the chart's
// day flags; a lab run makes the flags itself. On the same bars both must see
// the same new days, whatever zone the chart displays.
TEST(LabEvaluate, TheLabAndTheTesterSeeTheSameNewDays) {
    // The close test comes before the entry, so a position opened at a day's first bar is soon
    // closed again. That gives short trades whose entry times show where the run saw new days.
    const char* pine =
        "//@version=5\nstrategy(\"First bar\")\n"
        "if strategy.position_size > 0\n    strategy.close(\"L\")\n"
        "if session.isfirstbar\n    strategy.entry(\"L\", strategy.long)\n";
    Chart chart;
    chart.symbol = core::Symbol{"NASDAQ:AAPL", "Apple", core::AssetClass::Stock, "USD", 0.01, 0, "America/New_York"};
    chart.tf = core::Timeframe{1, core::TimeUnit::Hour};
    chart.exchange_zone = core::zone_or_utc(chart.symbol.timezone);
    chart.display_zone = nullptr;                  // the chart shows UTC
    // This is 15:00 in New York, so the first midnight there is bar 9 (05:00 UTC), while the first
    // UTC midnight is bar 4. The 240 hourly bars span ten days and cross the change to summer time
    // on 10 March, after which New York midnight falls at 04:00 UTC.
    const std::int64_t start = 1'709'582'400'000;  // 2024-03-04 20:00 UTC
    for (std::size_t i = 0; i < 240; ++i) {
        const double c = 170.0 + 5.0 * std::sin(double(i) / 9.0) + double(i % 7) * 0.3;
        chart.bars.push_back({start + std::int64_t(i) * 3'600'000, c - 0.2, c + 1, c - 1, c, 1000});
    }
    const base::json::Value none = base::json::Value::object();
    auto made = (*script::pine_study_maker(pine, "first.pine", none, {}))(chart.symbol, none);
    ASSERT_TRUE(made) << made.error();
    const series::Inputs inputs = series::default_inputs(made->entry->inputs);

    // The tester's path: create the study, rebuild it over the bars with ready-made day flags,
    // then take the broker's state. The rebuild has to come first, as it is what runs the script.
    series::StudyInstance tester = series::create_study(*made->entry, inputs, made->factory);
    const auto flags = test::chart_day_flags(chart.bars, chart.tf.unit, chart.exchange_zone);
    series::rebuild_study(tester, chart.bars.data(), chart.bars.size(), flags.data(), flags.size(), chart.tf.count,
                          chart.tf.unit);
    const auto tested = engine::broker_snapshot(tester, chart.bars, chart.bars.size(), false);
    // The lab's path gets a zone in place of flags, with the same entry, inputs and bars, so a
    // difference in results points to how days are found.
    const auto lab = engine::run_strategy_once(*made->entry, inputs, made->factory, chart.bars, chart.tf,
                                               lab_day_zone(chart), std::nullopt);
    ASSERT_TRUE(tested);
    ASSERT_TRUE(lab);
    // Without a minimum, two runs with no trades would agree and prove nothing.
    ASSERT_GE(tested->closed_trades.size(), 9u);
    EXPECT_EQ(lab->closed_trades.size(), tested->closed_trades.size());
    EXPECT_DOUBLE_EQ(lab->net_profit, tested->net_profit);
    // The size check above does not stop the test, so the shorter list sets the limit and a
    // mismatch cannot read past the end.
    for (std::size_t i = 0; i < std::min(lab->closed_trades.size(), tested->closed_trades.size()); ++i)
        EXPECT_EQ(lab->closed_trades[i].entry_time, tested->closed_trades[i].entry_time) << i;

    // The zone matters here: days in UTC start at other bars.
    const auto utc =
        engine::run_strategy_once(*made->entry, inputs, made->factory, chart.bars, chart.tf, "UTC", std::nullopt);
    ASSERT_TRUE(utc);
    auto entries = [](const engine::Broker& b) {
        std::vector<std::int64_t> out;
        for (const auto& t : b.closed_trades) out.push_back(t.entry_time);
        return out;
    };
    // If these matched, the agreement above could hold even with the wrong zone.
    EXPECT_NE(entries(*utc), entries(*tested));
}

}  // namespace
}  // namespace orv::app
