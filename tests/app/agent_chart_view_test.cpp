// The agent's chart_view tool on a chart of fixed bars: each action changes
// the view through the chart's own functions, and a refused call leaves the
// chart, the layout and the compares as they were.
#include "agent/tool_result.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/tools/server.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/app.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "data/hub_messages.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/data_events.hpp"
#include "tests/app/agent_tool_call.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using nlohmann::json;

// One day in milliseconds, the step from one bar to the next.
constexpr std::int64_t kViewDay = 86'400'000;
// Midnight, so a plain date in a go_to call falls exactly on a bar: 2023-11-25 is bar 10.
constexpr std::int64_t kViewFirst = 1'700'006'400'000;  // 2023-11-15T00:00Z

// The time of bar i as the tool's answers write it, since the expected texts are built from it.
std::string day_time(std::int64_t i) { return agent::fmt_iso_time_ms(kViewFirst + i * kViewDay); }

struct AgentChartView : ::testing::Test {
    testing_util::AppHarness harness;
    // A reference into harness, which therefore has to be declared first.
    std::unique_ptr<App>& app = harness.app;
    // The receiving end of the channel SetUp gives the app, held here so that it lives as long as
    // the test. No test here reads from it.
    base::Receiver<data::HubRequest> requests;

    void SetUp() override {
        auto [req_tx, req_rx] = base::make_channel<data::HubRequest>();
        // The sending end is dropped when SetUp returns, so no hub event comes in by this channel;
        // a test that needs hub data writes it straight into the app's state.
        auto [ev_tx, ev_rx] = base::make_channel<data::HubEvent>();
        requests = std::move(req_rx);
        app->hub = data::HubHandles{std::move(req_tx), std::move(ev_rx)};
        load_bars(true);
    }
    // 50 daily bars, lows 9 + i and highs 12 + i, on a plot 400 points wide.
    void load_bars(bool whole_history) {
        std::vector<series::Bar> bars;
        // Prices rise by 1 a bar, so the visible range can be worked out from the indexes: bars 0
        // to 49 have low 9 and high 12 + 49 = 61, bars 0 to 29 have high 12 + 29 = 41.
        for (std::int64_t i = 0; i < 50; ++i)
            bars.push_back({kViewFirst + i * kViewDay, 10.0 + double(i), 12.0 + double(i), 9.0 + double(i),
                            11.0 + double(i), 100});
        Chart& chart = app->active_slot.chart;
        // whole_history tells the chart whether older bars may still exist. It decides if a pan
        // past the first bar stops at a limit or waits for more history.
        set_chart_bars(chart, std::move(bars), whole_history);
        // The view's right edge is at the last bar, index 49. With 8 points a bar on a 400 point
        // plot, 400 / 8 = 50 bars fit, exactly the ones loaded. These are set after the bars go
        // in, so they are the values the test starts from.
        chart.right_bar = 49.0;
        chart.bar_spacing = 8.0f;
        chart.log = chart.percent = false;
        chart.symbol.tick_size = 0.01;
        chart.tf = core::Timeframe{1, core::TimeUnit::Day};
        // No window lays out the pane here, so its size is given by hand; the number of visible
        // bars comes from this width.
        app->active_slot.ui.main_pane_rect = {0.0f, 0.0f, 400.0f, 300.0f};
    }

    // An empty outcome means that the call is waiting and has an entry in pending(); call() below
    // is for calls that answer at once.
    agent::ToolOutcome dispatch(const json& args) {
        return testing_util::dispatch_agent_tool(*app, "chart_view", args);
    }
    json call(const json& args) { return testing_util::call_agent_tool(*app, "chart_view", args); }
    std::vector<agent::PendingToolCall>& pending() { return app_agents(*app).state.pending; }

    // What a call may change, to show that a refusal changed none of it.
    struct Look {
        // The comparison is defaulted, so a field added here is compared without further work.
        // look() fills the fields by position: keep both in the same order, as swapping two of the
        // same type, such as compares and charts, would still compile.
        double right;
        float spacing;
        bool log, percent;
        std::vector<Pane> panes;
        ChartType type;
        std::size_t compares, charts;
        std::uint64_t active, revision;
        bool operator==(const Look&) const = default;
    };
    Look look() const {
        const Chart& c = app->active_slot.chart;
        // Panes are copied by value, so a later change to the chart can't alter a Look already
        // taken.
        return {c.right_bar,
                c.bar_spacing,
                c.log,
                c.percent,
                c.panes,
                c.style.kind,
                c.compares.size(),
                app->chart_slots.size(),
                app->active_chart_index,
                c.revision};
    }
};

// Each case gives the exact error text, then the chart is compared with a Look taken just before
// the call.
TEST_F(AgentChartView, RefusedCallsAnswerWhyAndLeaveTheChartAsItWas) {
    const auto err = agent::tool_error_result;
    const std::string use =
        "Use chart_type, go_to, view, pan, zoom, price_range, reset, scale, layout, activate, compare, "
        "remove_compare or indicator_template.";
    // Needed for the price_range case with low 0 and high 10, which is in order and is refused
    // only because the scale is logarithmic.
    app->active_slot.chart.log = true;
    // Action names are matched with their case, so "PAN" is unknown. Numbers may come as text, but
    // "-inf" and "abc" count as no number, and a pan of 0 is treated like a missing one. Chart
    // numbers start at 1, so 0 is out of range. The symbol " aapl " is trimmed and put in capitals
    // before it is looked up, as the answer's "AAPL" shows.
    const struct {
        json args;
        json result;
    } cases[] = {
        {json::object(), err("chart_view has no action \"\". " + use)},
        {{{"action", "PAN"}, {"bars", 5}}, err("chart_view has no action \"PAN\". " + use)},
        {{{"action", "pan"}, {"bars", 0}},
         err("pan needs \"bars\": how many bars to move (negative = back in time, positive = towards the latest).")},
        {{{"action", "pan"}, {"bars", "-inf"}},
         err("pan needs \"bars\": how many bars to move (negative = back in time, positive = towards the latest).")},
        {{{"action", "pan"}, {"bars", "abc"}},
         err("pan needs \"bars\": how many bars to move (negative = back in time, positive = towards the latest).")},
        {{{"action", "zoom"}, {"bars", 1}},
         err("zoom needs \"bars\" (how many bars to show) or \"factor\" (2 = zoom in twice as close, 0.5 = out).")},
        {{{"action", "zoom"}, {"factor", -2}},
         err("zoom needs \"bars\" (how many bars to show) or \"factor\" (2 = zoom in twice as close, 0.5 = out).")},
        {{{"action", "go_to"}, {"from", "yesterday"}},
         err("go_to needs \"from\" (a date like 2024-03-15, or a UTC time).")},
        {{{"action", "price_range"}, {"high", 20}},
         err("price_range needs \"low\" < \"high\" (or neither, to fit the bars again).")},
        {{{"action", "price_range"}, {"low", 20}, {"high", 10}},
         err("price_range needs \"low\" < \"high\" (or neither, to fit the bars again).")},
        {{{"action", "price_range"}, {"low", 0}, {"high", 10}}, err("A log scale needs a low above 0.")},
        {{{"action", "layout"}, {"charts", 9}}, err("Layouts hold 1 to 8 charts.")},
        {{{"action", "layout"}, {"charts", 0}}, err("Layouts hold 1 to 8 charts.")},
        {{{"action", "activate"}, {"chart", 3}}, err("There are 1 charts; pick 1 to 1.")},
        {{{"action", "activate"}, {"chart", 0}}, err("There are 1 charts; pick 1 to 1.")},
        {{{"action", "chart_type"}, {"type", "sparkline"}},
         err("No chart type \"sparkline\". Use one of: Bars, Candles, Hollow candles, Columns, Line, Line with "
             "markers, Step line, "
             "Area, Baseline, High-low, Heikin Ashi, Renko, Line break, Kagi, Point & figure.")},
        {{{"action", "remove_compare"}, {"symbol", " aapl "}}, err("AAPL isn't compared on this chart.")},
        {{{"action", "indicator_template"}, {"name", "Mine"}}, err("There are no indicator templates yet.")},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so a change is reported against the call that made it.
        const Look before = look();
        EXPECT_EQ(call(c.args), c.result) << c.args.dump();
        EXPECT_EQ(look(), before) << c.args.dump();
    }
    // A refused call must be finished, not left waiting to run again later.
    EXPECT_TRUE(pending().empty());
    // With templates present, an unknown name is answered with the list of names to pick from
    // instead of the "none yet" text.
    app->workspace.templates["indicators"] = {core::TemplateEntry{"Trend", "{}"}, core::TemplateEntry{"Volume", "{}"}};
    EXPECT_EQ(call({{"action", "indicator_template"}, {"name", "Mine"}}), err("Templates: Trend, Volume."));
}

// Both movements change right_bar, the bar index at the right edge. Pan shifts it and holds it
// within limits; zoom changes bar_spacing and moves the edge so that the middle of the view stays
// put.
TEST_F(AgentChartView, ViewPanAndZoomMoveTheViewByTheirRules) {
    const auto ok = agent::tool_text_result;
    EXPECT_EQ(
        call({{"action", "view"}}),
        ok("Showing 50 bars, " + day_time(0) + " to " + day_time(49) +
           " (the latest bar); their low 9.00 and high 61.00; price scale fits the bars. 50 bars loaded in all."));

    // A text number pans too; a pan past the whole history stops at a tenth of the view.
    EXPECT_EQ(call({{"action", "pan"}, {"bars", "-20"}}),
              ok("Showing 30 bars, " + day_time(0) + " to " + day_time(29) +
                 "; their low 9.00 and high 41.00; price scale fits the bars. 50 bars loaded in all."));
    // 49 - 20 = 29. The view still spans 50 bars, but those before index 0 don't exist, hence the
    // 30 bars in the answer.
    EXPECT_DOUBLE_EQ(app->active_slot.chart.right_bar, 29.0);
    call({{"action", "pan"}, {"bars", -1000}});
    // A tenth of the 50 visible bars is 5, so some bars stay in sight however far back the pan
    // asks to go.
    EXPECT_DOUBLE_EQ(app->active_slot.chart.right_bar, 5.0);
    call({{"action", "pan"}, {"bars", 1e9}});
    // Towards the future the edge stops 24 bars past the last one, a little under half the view.
    EXPECT_DOUBLE_EQ(app->active_slot.chart.right_bar, 49.0 + 24.0);

    // The middle is at 49 - 25 = 24, and the new right edge is 24 plus half the bars now visible.
    // For 10 bars the spacing is 400 / 10 = 40 and the edge 24 + 5 = 29. Spacing is held between
    // 0.4 and 80 points: 100000 bars would need 0.004, so it stops at 0.4, showing 1000 bars with
    // the edge at 24 + 500. Where "bars" is unusable, as 1 or "inf", "factor" is used instead.
    struct ZoomCase {
        json args;
        float spacing;
        double right;
    } zooms[] = {
        {{{"action", "zoom"}, {"bars", 10}}, 40.0f, 49.0 - 25.0 + 5.0},
        {{{"action", "zoom"}, {"bars", 1}, {"factor", 2}}, 16.0f, 49.0 - 25.0 + 12.5},
        {{{"action", "zoom"}, {"bars", 100000}}, 0.4f, 49.0 - 25.0 + 500.0},
        {{{"action", "zoom"}, {"factor", "0.5"}}, 4.0f, 49.0 - 25.0 + 50.0},
        {{{"action", "zoom"}, {"factor", 1e-300}}, 0.4f, 49.0 - 25.0 + 500.0},
        {{{"action", "zoom"}, {"bars", "inf"}, {"factor", 1e300}}, 80.0f, 49.0 - 25.0 + 2.5},
    };
    for (const auto& z : zooms) {
        Chart& chart = app->active_slot.chart;
        // A zoom starts from the current view, so each case needs the same start.
        chart.right_bar = 49.0;
        chart.bar_spacing = 8.0f;
        const json answer = call(z.args);
        // A successful answer may have no isError field, which counts as false here.
        EXPECT_FALSE(answer.value("isError", false)) << z.args.dump();
        EXPECT_FLOAT_EQ(chart.bar_spacing, z.spacing) << z.args.dump();
        // Spacing is a float and 0.4 has no exact form in it, so half of 400 / 0.4 comes out
        // slightly off 500; an exact comparison would be too strict.
        EXPECT_NEAR(chart.right_bar, z.right, 1e-4) << z.args.dump();
    }
}

TEST_F(AgentChartView, APanBeforeTheLoadedHistoryWaitsForOlderBarsWithoutMoving) {
    // The same bars, but now with older history possibly still to come.
    load_bars(false);
    EXPECT_EQ(dispatch({{"action", "pan"}, {"bars", -20}}), std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    const auto& wait = std::get<agent::ChartHistoryWait>(pending()[0].kind);
    EXPECT_EQ(wait.tool, "chart_view");
    // The pan would put the right edge at 29 and the left edge 50 bars earlier, at -21, so history
    // is needed from 21 days before the first bar.
    EXPECT_EQ(wait.needed_ms, kViewFirst - 21 * kViewDay);
    // The view must not move yet: the waiting call is run again from the start, and a partial pan
    // now would be added to the later one.
    EXPECT_DOUBLE_EQ(app->active_slot.chart.right_bar, 49.0);

    // Once the history is known to be whole, the pump runs the call again and the view moves.
    load_bars(true);
    auto host = make_agent_host(*app, nullptr);
    // Runs the waiting call again. load_bars has put the edge back at 49, so the full pan of 20
    // ends at 29, well inside the limit of 5.
    agent::resume_pending_calls(store_write_for_tests(), app_agents(*app).state, *host);
    EXPECT_TRUE(pending().empty());
    EXPECT_DOUBLE_EQ(app->active_slot.chart.right_bar, 29.0);
}

TEST_F(AgentChartView, GoToFitsTheRangeAndScaleAndPriceRangeSetTheScale) {
    const auto ok = agent::tool_text_result;
    Chart& chart = app->active_slot.chart;
    // Turned off first so that the check below proves go_to turns it on again.
    chart.panes.front().scale.autoscale = false;
    EXPECT_EQ(call({{"action", "go_to"}, {"from", "2023-11-25"}}),
              ok("Showing " + day_time(10) + " to " + day_time(49) + "."));
    // Bars 10 to 49 are 40 bars, and the fit leaves 3 more on each side: 46 bars share the 400
    // points, and the right edge is 49 + 3 = 52.
    EXPECT_FLOAT_EQ(chart.bar_spacing, 400.0f / 46.0f);
    EXPECT_DOUBLE_EQ(chart.right_bar, 52.0);
    EXPECT_TRUE(chart.panes.front().scale.autoscale);
    // An end before the start is raised to the start, so the range is the single bar 1, not an
    // error.
    EXPECT_EQ(call({{"action", "go_to"}, {"from", "2023-11-16"}, {"to", "2023-11-01"}}),
              ok("Showing " + day_time(1) + " to " + day_time(1) + "."));
    // A start before the first bar is cut to bar 0 with a note. It doesn't wait, because the
    // history is marked as whole.
    EXPECT_EQ(
        call({{"action", "go_to"}, {"from", "2020-01-01"}, {"to", "2023-11-17"}}),
        ok("Showing " + day_time(0) + " to " + day_time(2) + " (that's as far back as this symbol's history goes)."));

    // Log and percent exclude each other. When both are asked for, percent wins; asking for log
    // alone then switches percent off.
    EXPECT_EQ(call({{"action", "scale"}, {"log", true}, {"percent", true}}), ok("Scale: percent, auto."));
    EXPECT_TRUE(chart.percent);
    EXPECT_FALSE(chart.log);
    EXPECT_EQ(call({{"action", "scale"}, {"log", true}, {"auto", false}}), ok("Scale: log."));
    EXPECT_TRUE(chart.log);
    EXPECT_FALSE(chart.percent);

    // The go_to calls moved the view, so it is put back to the 50 bars the next answer describes.
    chart.right_bar = 49.0;
    chart.bar_spacing = 8.0f;
    // The low and high in the answer belong to the visible bars, 9 and 61, and are separate from
    // the fixed scale of 5 to 50. Log is still on from the step above, which a low of 5 allows.
    EXPECT_EQ(call({{"action", "price_range"}, {"low", 5}, {"high", "50"}}),
              ok("Showing 50 bars, " + day_time(0) + " to " + day_time(49) +
                 " (the latest bar); their low 9.00 and high 61.00; price scale fixed at 5.00 to 50.00. 50 bars loaded "
                 "in all."));
    EXPECT_FALSE(chart.panes.front().scale.autoscale);
    EXPECT_DOUBLE_EQ(chart.panes.front().scale.hi, 50.0);
    call({{"action", "price_range"}});
    EXPECT_TRUE(chart.panes.front().scale.autoscale);

    chart.right_bar = 20.0;
    EXPECT_EQ(call({{"action", "reset"}}), ok("Back to the latest bars."));
    // Six bars past the last one, so a reset leaves some room on the right rather than ending at
    // 49.
    EXPECT_DOUBLE_EQ(chart.right_bar, 55.0);
}

TEST_F(AgentChartView, TypeLayoutActiveChartAndComparesChangeThroughTheirOwnFunctions) {
    const auto ok = agent::tool_text_result;
    for (const char* typed : {"heikin_ashi", "Heikin Ashi", "HEIKINASHI"}) {
        // Set back each time, or the second and third spellings would pass without changing
        // anything.
        app->active_slot.chart.style.kind = ChartType::Candles;
        EXPECT_EQ(call({{"action", "chart_type"}, {"type", typed}}), ok("The chart shows Heikin Ashi now."));
        EXPECT_EQ(app->active_slot.chart.style.kind, ChartType::HeikinAshi);
    }

    EXPECT_EQ(call({{"action", "layout"}, {"charts", 4}}),
              ok("4 charts in the layout. Tools act on the active chart (number 1)."));
    EXPECT_EQ(app->layout.grid, LayoutGrid::Four);
    EXPECT_EQ(app->chart_slots.size(), 4u);
    // A grid given by name takes precedence over the count: "big LEFT two" has 3 charts although 7
    // were asked for. Its name is matched without regard to case.
    EXPECT_EQ(call({{"action", "layout"}, {"charts", 7}, {"grid", "big LEFT two"}}),
              ok("3 charts in the layout. Tools act on the active chart (number 1)."));
    EXPECT_EQ(app->layout.grid, LayoutGrid::BigLeftTwo);
    // Read from chart 1 before the switch, yet expected in the answer for chart 2, so the added
    // charts must carry the same symbol and timeframe.
    const std::string symbol = app->active_slot.chart.symbol.id;
    const std::string tf = core::format_timeframe(app->active_slot.chart.tf);
    EXPECT_EQ(call({{"action", "activate"}, {"chart", 2.4}}), ok("Chart 2 (" + symbol + " " + tf + ") is active."));
    // The tool counts charts from 1 and the index from 0, so chart 2, given as 2.4, is index 1.
    EXPECT_EQ(app->active_chart_index, 1u);

    // compare waits for the symbol search, then adds the chosen symbol.
    const auto base = kAgentSearchIdBase + app_agents(*app).search_counter;
    // The search counter is read before this call, since the call takes the next number: its
    // results are expected under base + 1.
    EXPECT_EQ(dispatch({{"action", "compare"}, {"symbol", "aapl"}, {"mode", "Pane"}}), std::nullopt);
    ASSERT_EQ(pending().size(), 1u);
    core::Symbol apple;
    apple.id = "NASDAQ:AAPL";
    apple.description = "Apple";
    // Stands in for the hub's reply to the search, placed under the id the waiting call looks for.
    app->hub_state.agent_search_results[base + 1] = {apple};
    // Polls the wait directly instead of going through resume_pending_calls; it now finds the
    // result, adds the compare and returns the answer.
    const auto answer = std::get<agent::DataWait>(pending()[0].kind).poll(store_write_for_tests(), false);
    // The answer is read through the optional on the next line, so an empty one has to end the
    // test here.
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, ok("Comparing with NASDAQ:AAPL (Apple)."));
    ASSERT_EQ(app->active_slot.chart.compares.size(), 1u);
    EXPECT_EQ(app->active_slot.chart.compares[0].mode, CompareMode::Pane);
    // The bare ticker is enough to find NASDAQ:AAPL, in either case and without its exchange.
    EXPECT_EQ(call({{"action", "remove_compare"}, {"symbol", "aapl"}}), ok("Removed AAPL from the chart."));
    EXPECT_TRUE(app->active_slot.chart.compares.empty());
}

}  // namespace
}  // namespace orv::app
