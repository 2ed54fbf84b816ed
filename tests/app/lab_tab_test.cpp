// The Strategy Lab tab: its layout, texts and colours as tables, and a whole
// grid run on the demo chart from the Run button to a heat-map click that
// puts the inputs on the chart and an export of the results.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/chart/mod/chart.hpp"
#include "app/lab/band_view.hpp"
#include "app/lab/heat_map_view.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/steps/background_charts.hpp"
#include "app/ui/icons.hpp"
#include "core/settings.hpp"
#include "app/widgets/buttons.hpp"
#include "engine/lab/param_rows.hpp"
#include "tests/app/app_test_util.hpp"

namespace orv::app {
namespace {

using testing_util::chart_scripts_settle;
using testing_util::text_rect;

TEST(LabTabLayout, SetupColumnIsHeldBetween280And380) {
    const struct {
        float width, left;
    } cases[] = {{480, 280}, {800, 288}, {1000, 360}, {2000, 380}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(lab_setup_width(c.width), c.left) << c.width;
}

TEST(LabTabLayout, SummaryLineFollowsTheSearchAndTheRunKind) {
    auto ints = [](std::int64_t n) { return engine::LabParam{engine::IntRange{1, n, 1}, "k", "K"}; };
    const std::vector<engine::LabParam> two{ints(11), ints(5)};
    const std::vector<engine::LabParam> many{ints(1000)};
    const std::vector<engine::LabParam> forty{ints(40)};
    const std::vector<engine::LabParam> huge{ints(300), ints(200)};
    LabSetup grid;
    LabSetup random;
    random.method = SearchMethod::Random;
    LabSetup walk;
    walk.mode = LabMode::WalkForward;
    const struct {
        const LabSetup* setup;
        std::span<const engine::LabParam> params;
        std::uint64_t bars;
        const char* line;
    } cases[] = {
        {&grid, two, 2000, "55 runs of 55 combinations on the chart's 2000 bars."},
        {&random, many, 2000, "150 runs of 1000 combinations on the chart's 2000 bars."},
        {&random, forty, 2000, "40 runs of 40 combinations on the chart's 2000 bars."},
        {&grid, huge, 2000, "60000 combinations: too many for every combination. Use Random or Bayesian."},
        {&random, huge, 2000, "150 runs of 60000 combinations on the chart's 2000 bars."},
        {&grid, {}, 2000, "Tick the inputs to vary."},
        {&walk, {}, 2000, "Tick the inputs to vary."},
        {&walk, two, 1000, "5 windows \u00d7 55 runs on the chart's 1000 bars."},
        {&walk, two, 500, "0 windows \u00d7 55 runs on the chart's 500 bars."},
    };
    for (const auto& c : cases) EXPECT_EQ(lab_summary_line(*c.setup, c.params, c.bars), c.line);
    EXPECT_EQ(lab_window_count(1000, 500, 0), 0u);
}

TEST(LabTabLayout, ObjectiveAddsAColumnUnlessItIsNetProfit) {
    const std::vector<engine::LabParam> params{{engine::IntRange{}, "f", "Fast"}};
    EXPECT_EQ(lab_result_columns(params, engine::Objective::NetProfit),
              (std::vector<std::string>{"#", "Fast", "Net P&L", "Trades", "Win %", "Profit factor", "Max DD"}));
    EXPECT_EQ(lab_result_columns(params, engine::Objective::Sharpe)[2], "Sharpe ratio");
}

TEST(LabTiles, RowsFillTheWidthWithAtMostOneRowPerTileCount) {
    const struct {
        float width;
        std::size_t count, columns;
        float tile;
    } cases[] = {{470, 6, 3, (470.0f - 16.0f) / 3.0f}, {100, 5, 1, 100}, {2000, 5, 5, (2000.0f - 32.0f) / 5.0f},
                 {-20, 3, 1, -20}};
    for (const auto& c : cases) {
        const LabTileColumns got = lab_tile_columns(c.width, c.count);
        EXPECT_EQ(got.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(got.width, c.tile) << c.width;
    }
    EXPECT_EQ(lab_date_format(0, nullptr), "1970-01-01");
    EXPECT_EQ(lab_date_format(253'402'207'200'001, nullptr), "");
    EXPECT_EQ(lab_date_format(1'709'251'200'000, nullptr), "2024-03-01");
}

TEST(LabHeatMap, CellColoursRunFromALightTintToTheAccent) {
    const ThemePalette dark = theme_by_name("");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rgba accent = dark[kAccent];
    EXPECT_EQ(heat_cell_colour(dark, 5, 1, 5), (Rgba{accent.r, accent.g, accent.b, 255}));
    EXPECT_EQ(heat_cell_colour(dark, 3, 3, 3), (Rgba{accent.r, accent.g, accent.b, 255}));  // all equal: t = 1
    const Rgba low = heat_cell_colour(dark, 1, 1, 5);
    const Rgba base = dark[kRaised];
    EXPECT_EQ(low.r, std::uint8_t(double(base.r) + 0.12 * (double(accent.r) - double(base.r))));
    EXPECT_EQ(heat_cell_colour(dark, nan, 1, 5), fade(dark[kStrongText], dark.dark ? 0.075f : 0.06f));
    EXPECT_EQ(heat_cell_text(nan), "");
    EXPECT_EQ(heat_cell_text(std::numeric_limits<double>::infinity()), "\u2014");
    EXPECT_EQ(heat_hover_text("Fast", "5", "Slow", "20", "Net profit", nan),
              "Fast 5 \u00b7 Slow 20\nNet profit: not run\nClick to put the best of these on the chart");
}

TEST(LabHeatMap, LabelStepsAndCellTextFollowTheCellSize) {
    // A plot 600 wide: 60 values give cells of 10, labels every 4th.
    const Rect area{{0, 0}, {672, 426}};
    const HeatLayout l = heat_layout(area, 60, 25);
    ASSERT_TRUE(l.drawn);
    EXPECT_FLOAT_EQ(l.cell_w, 10.0f);
    EXPECT_EQ(l.x_label_step, 4u);
    EXPECT_FLOAT_EQ(l.cell_h, 16.0f);
    EXPECT_EQ(l.y_label_step, 1u);
    // Rows grow upwards from the bottom; cells of more than 6 points are inset.
    const Rect bottom_left = heat_cell_rect(l, 0, 0);
    EXPECT_FLOAT_EQ(bottom_left.max.y, l.plot.max.y - 0.5f);
    EXPECT_FLOAT_EQ(bottom_left.min.x, l.plot.min.x + 0.5f);
    EXPECT_FALSE(heat_layout({{0, 0}, {100, 426}}, 3, 3).drawn);  // a plot under 40 wide
}

TEST(LabBandView, ThinningKeepsAboutTwoPointsAPixelAndTheLast) {
    const auto idx = band_thin_indices(10'000, 500.0f);
    ASSERT_EQ(idx.size(), 1001u);
    EXPECT_EQ(idx[1], 10u);
    EXPECT_EQ(idx[999], 9990u);
    EXPECT_EQ(idx.back(), 9999u);
    EXPECT_EQ(band_thin_indices(100'000, 0.0f), (std::vector<std::size_t>{0, 99'999}));
    EXPECT_EQ(band_thin_indices(3, 500.0f), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(band_thin_indices(0, 500.0f).empty());
}

TEST(LabStill, ModeWordsPickTheFirstMatchingRunKind) {
    const struct {
        const char* text;
        LabMode mode;
    } cases[] = {{"monte", LabMode::MonteCarlo}, {"walkforward", LabMode::WalkForward},
                 {"Walk-For", LabMode::WalkForward}, {"heatmap", LabMode::Optimize},
                 {"", LabMode::Optimize}, {"port", LabMode::Portfolio}};
    for (const auto& c : cases) EXPECT_EQ(lab_mode_from_text(c.text), c.mode) << c.text;
    EXPECT_EQ(lab_export_file_name("BTC/USD: RSI (14)", 0, false), "BTC_USD_ RSI _14_ optimizer.csv");
    EXPECT_EQ(lab_export_file_name("", 2, true), " monte carlo.json");
    EXPECT_FLOAT_EQ(lab_progress_fraction(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(lab_progress_fraction(7, 5), 1.0f);
}

TEST(FundingRates, PerpetualChartsAskOnceAMinutePerSymbol) {
    const Instant t0 = std::chrono::steady_clock::now();
    Chart c;
    c.symbol.id = "BINANCE:BTCUSDT.P";
    EXPECT_TRUE(funding_request_due(c, t0));
    c.funding_asked = std::pair{c.symbol.id, t0};
    EXPECT_FALSE(funding_request_due(c, t0 + std::chrono::seconds(59)));
    EXPECT_TRUE(funding_request_due(c, t0 + std::chrono::seconds(60)));
    EXPECT_FALSE(funding_request_due(c, t0 - std::chrono::seconds(5)));  // a clock that went back
    c.symbol.id = "BINANCE:ETHUSDT.P";  // another symbol: asked at once
    EXPECT_TRUE(funding_request_due(c, t0));
    c.symbol.id = "X:.P";
    c.funding_asked.reset();
    EXPECT_TRUE(funding_request_due(c, t0));
    c.symbol.id = "X:P";
    EXPECT_FALSE(funding_request_due(c, t0));
    c.symbol.id = "NASDAQ:AAPL";
    EXPECT_FALSE(funding_request_due(c, t0));
}

struct LabPanel {
    static void draw(App& app, PanelEnv& env) { lab_tab(app, env, {{0, 380}, {1400, 880}}); }
};
using LabTabFrame = testing_util::PanelFrame<LabPanel>;

std::vector<Bar> hourly_wave(std::size_t n) {
    std::vector<Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100.0 + 10.0 * std::sin(double(i) / 9.0) + double(i % 7);
        bars[i] = {std::int64_t(i) * 3'600'000, c, c + 1, c - 1, c, 10};
    }
    return bars;
}

// Draws frames with the lab's step until `done` holds or a minute passes.
template <class Done>
bool frames_until(LabTabFrame& f, Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        lab_frame_step(*f.h.app);
        f.draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST_F(LabTabFrame, AGridRunOnTheDemoChartEndsInAHeatMapWhoseCellPutsItsInputsOnTheChart) {
    App& app = *h.app;
    draw();
    ASSERT_TRUE(text_rect(painter, kLabNoStrategyOnChart));
    click(kLabAddSample);
    ASSERT_TRUE(chart_scripts_settle(app));
    ASSERT_TRUE(lab_strategy_source(app)) << lab_strategy_source(app).error();
    app.active_slot.chart.bars = hourly_wave(800);
    auto strategy = *lab_strategy_source(app);
    auto& rows = engine::lab_param_rows(app.lab, *strategy.entry);
    ASSERT_GE(rows.size(), 2u);
    rows[0].on = true;
    rows[0].range = engine::IntRange{4, 8, 2};
    rows[1].on = true;
    rows[1].range = engine::IntRange{20, 30, 5};
    app.lab_state.heat_map = true;
    draw();
    ASSERT_TRUE(text_rect(painter, "9 runs of 9 combinations on the chart's 800 bars."));
    click(button_text(icon::text(icon::kReplayPlay), "Run"));
    ASSERT_TRUE(frames_until(*this, [&] { return !lab_busy(app); })) << "the run never ended";
    ASSERT_TRUE(app.lab_state.optimizer) << app.lab_state.status;
    EXPECT_TRUE(app.lab_state.status.starts_with("9 runs in ")) << app.lab_state.status;
    const auto& best = app.lab_state.optimizer->outcome.results.front();
    ASSERT_FALSE(std::isnan(best.score));
    draw();
    ASSERT_TRUE(text_rect(painter, "Heatmap"));
    // The best cell shows the best score; clicking it puts those inputs on the chart.
    const auto cell = text_rect(painter, heat_cell_text(best.score));
    ASSERT_TRUE(cell) << heat_cell_text(best.score);
    click_point(cell->center());
    EXPECT_EQ(app.lab_state.status, kLabApplied);
    const StudyEntry* study = find_study(app.active_slot.chart, strategy.study_id);
    ASSERT_TRUE(study);
    EXPECT_EQ(study->instance.inputs.values.at(rows[0].id), best.values[0]);
    EXPECT_EQ(study->instance.inputs.values.at(rows[1].id), best.values[1]);
    // The export is written on its worker and reported on the status line.
    click("CSV");
    ASSERT_TRUE(frames_until(*this, [&] { return !app.lab_state.export_job.has_value(); }));
    EXPECT_TRUE(app.lab_state.status.starts_with("Saved to ")) << app.lab_state.status;
    EXPECT_TRUE(std::filesystem::exists(h.dir / "exports" / " optimizer.csv"));
    // The agent's summary reads the same result.
    const std::string text = lab_summary_json(app).find("content")->as_array()[0].find("text")->as_string();
    EXPECT_NE(text.find("\"runs\": 9"), std::string::npos) << text;
}

TEST_F(LabTabFrame, TheSymbolsChoiceNamesItsUniverseEvenWhenItsWatchlistIsGone) {
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::Portfolio;
    const struct {
        Universe universe;
        const char* shown;
    } cases[] = {{PresetUniverse{"India large caps"}, "Indian large caps"},
                 {PresetUniverse{"Crypto majors"}, "Crypto majors"},
                 {WatchlistUniverse{987654}, "Watchlist"}};
    for (const auto& c : cases) {
        app.lab.universe = c.universe;
        draw();
        EXPECT_TRUE(text_rect(painter, c.shown)) << c.shown;
    }
    // The Monte Carlo rows show whatever the strategy.
    app.lab.mode = LabMode::MonteCarlo;
    draw();
    EXPECT_TRUE(text_rect(painter, "Ruin at drawdown"));
    EXPECT_TRUE(text_rect(painter, "Shuffle the order"));
}

// Closing the window during a long run stops it rather than waiting for it.
TEST(LabTabClose, ClosingTheApplicationStopsARunningGrid) {
    testing_util::AppHarness h;
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.active_slot.chart.bars = hourly_wave(3000);
    auto strategy = lab_strategy_source(app);
    ASSERT_TRUE(strategy);
    auto& rows = engine::lab_param_rows(app.lab, *strategy->entry);
    rows[0].on = true;
    rows[0].range = engine::IntRange{2, 200, 1};
    rows[1].on = true;
    rows[1].range = engine::IntRange{5, 250, 1};
    start_lab_run(app);
    ASSERT_TRUE(app.lab_state.job) << app.lab_state.status;
    auto progress = app.lab_state.job->progress;
    h.app.reset();  // waits for its workers
    EXPECT_TRUE(progress->stopped());
    EXPECT_LT(progress->done.load(), progress->total.load());
}

// An unreadable saved setup is kept aside and told once; the defaults are
// used, and the first run saves the setup the form shows.
TEST_F(LabTabFrame, AnUnreadableSavedSetupIsKeptAsideAndTold) {
    App& app = *h.app;
    app.lab_state.setup_loaded = false;
    ASSERT_TRUE(core::put_setting(app.workspace, engine::kLabSetting, "{\"mode\":"));
    read_lab_setup(app);
    ASSERT_FALSE(app.notes.list.empty());
    EXPECT_EQ(app.notes.list.front().title, "Strategy Lab");
    EXPECT_EQ(core::get_setting(app.workspace, engine::kLabSettingAside).value(), std::optional<std::string>("{\"mode\":"));
    EXPECT_EQ(app.lab, lab_setup_default());
    read_lab_setup(app);  // once per run of the program
    EXPECT_EQ(app.notes.list.size(), 1u);
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::MonteCarlo;  // no trades yet: refused, nothing saved
    start_lab_run(app);
    EXPECT_EQ(app.lab_state.status, kLabNoTrades);
    app.lab.mode = LabMode::Optimize;
    app.lab.min_trades = 7;
    start_lab_run(app);  // nothing ticked: refused, still nothing saved
    EXPECT_EQ(app.lab_state.status, kLabTickInputs);
    auto strategy = lab_strategy_source(app);
    ASSERT_TRUE(strategy);
    engine::lab_param_rows(app.lab, *strategy->entry)[0].on = true;
    start_lab_run(app);
    const auto saved = core::get_setting(app.workspace, engine::kLabSetting).value();
    ASSERT_TRUE(saved);
    EXPECT_EQ(engine::read_lab_setup_text(*saved).value().min_trades, 7u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (lab_busy(app) && std::chrono::steady_clock::now() < deadline) {
        take_lab_result(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(lab_busy(app));
}

// A portfolio run over the demo source: the hub's replies in the lab's id
// range are taken in, foreign and repeated replies dropped, and the run
// starts once every symbol has answered.
TEST_F(LabTabFrame, APortfolioRunLoadsItsSymbolsThroughTheHubAndCombinesThem) {
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::Portfolio;
    app.lab.universe = PresetUniverse{"Crypto majors"};
    app.lab.port_bars = 300;
    start_lab_run(app);
    ASSERT_TRUE(app.lab_state.loading) << app.lab_state.status;
    const std::size_t n = app.lab_state.loading->symbols.size();
    EXPECT_EQ(app.lab_state.status, fmt::format("Loading {} symbols\u2026", n));
    const std::uint64_t base = app.lab_state.loading->base_id;
    // A reply outside the loading's block, or for a symbol it didn't ask for, is dropped.
    data::ev::History foreign;
    foreign.request_id = base + 10'000;
    foreign.symbol_id = app.lab_state.loading->symbols[0].id;
    portfolio_history_arrived(app, foreign);
    data::ev::History stranger;
    stranger.request_id = base;
    stranger.symbol_id = "NOWHERE:XYZ";
    portfolio_history_arrived(app, stranger);
    EXPECT_TRUE(app.lab_state.loading->received.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (lab_busy(app) && std::chrono::steady_clock::now() < deadline) {
        app.dispatch_hub_events();
        lab_frame_step(app);
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(lab_busy(app)) << app.lab_state.status;
    ASSERT_TRUE(app.lab_state.portfolio) << app.lab_state.status;
    EXPECT_EQ(app.lab_state.portfolio->legs.size() + app.lab_state.portfolio_failed.size(), n);
    EXPECT_TRUE(app.lab_state.status.starts_with(fmt::format("{} symbols in ", app.lab_state.portfolio->legs.size())))
        << app.lab_state.status;
    draw();
    EXPECT_TRUE(text_rect(painter, "Buy and hold %"));
    // Stop while loading ends the loading at once.
    start_lab_run(app);
    ASSERT_TRUE(app.lab_state.loading);
    stop_lab_run(app);
    EXPECT_FALSE(lab_busy(app));
    EXPECT_EQ(app.lab_state.status, kLabStopped);
}

}  // namespace
}  // namespace orv::app
