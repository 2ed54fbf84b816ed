// What the lab's result views say where a figure or a picture is not what it
// seems: a heat map over an axis of too many values (why there is none, and
// how to get one), and a portfolio's total beside rows that count only their
// closed trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/lab/heat_map_view.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_state.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/lab/results_view.hpp"
#include "engine/lab/portfolio.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_util::chart_scripts_settle;
using testing_util::text_rect;

struct LabWordsPanel {
    static void draw(App& app, PanelEnv& env) {
        (void)lab_tab(store_write_for_tests(), lab_context(app), env, {{0, 380}, {1400, 880}});
    }
};
using LabWordsFrame = testing_util::PanelFrame<LabWordsPanel>;

// The lab in `mode` with its sample strategy on a chart whose scripts settled.
::testing::AssertionResult lab_with_its_sample(App& app, LabMode mode) {
    if (!add_lab_sample_strategy(app)) return ::testing::AssertionFailure() << "the sample strategy was not added";
    if (!chart_scripts_settle(app)) return ::testing::AssertionFailure() << "the chart's scripts did not settle";
    app.lab.mode = mode;
    return ::testing::AssertionSuccess();
}

// Whether a text drawn holds `part` (a wrapped note is drawn a line at a time).
bool drawn_with(const RecordingPainter& painter, std::string_view part) {
    return std::ranges::any_of(painter.shapes(), [&](const RecordingPainter::Shape& s) {
        return s.kind == RecordingPainter::Kind::Text && s.text.find(part) != std::string::npos;
    });
}

engine::TrialResult trial(std::int64_t fast, std::int64_t slow, std::int64_t length, double score) {
    engine::TrialResult t;
    t.values = {fast, slow, length};
    t.score = score;
    return t;
}

TEST_F(LabWordsFrame, AHeatMapOverTooManyValuesSaysWhyThereIsNoneAndAnotherInputGivesOne) {
    App& app = *h.app;
    ASSERT_TRUE(lab_with_its_sample(app, LabMode::Optimize));
    engine::OptimizeDone done;
    done.setup.params = {{engine::IntRange{1, 5'000, 1}, "fast", "Fast"},
                         {engine::IntRange{10, 20, 10}, "slow", "Slow"},
                         {engine::IntRange{2, 4, 1}, "length", "Length"}};
    done.outcome.results = {trial(3, 10, 2, 40.5), trial(7, 20, 4, 12.25), trial(9, 20, 3, -3.5)};
    app.lab_state.optimizer = std::move(done);
    ++app.lab_state.optimizer_generation;
    app.lab_state.heat_map = true;
    app.lab_state.heat_x = 0;
    app.lab_state.heat_y = 1;
    draw();
    EXPECT_TRUE(drawn_with(painter, "The heat map shows at most 2,000 values along an axis, and Fast has 5,000."));
    EXPECT_TRUE(drawn_with(painter, "choose another input"));
    EXPECT_FALSE(text_rect(painter, heat_cell_text(40.5))) << "no cell is drawn";
    // Another input across: the map of Length and Slow.
    app.lab_state.heat_x = 2;
    draw();
    EXPECT_FALSE(drawn_with(painter, "The heat map shows at most"));
    EXPECT_TRUE(text_rect(painter, heat_cell_text(40.5))) << "the best cell shows its score";
}

TEST_F(LabWordsFrame, APortfolioTotalThatCountsOpenPositionsSaysWhatEachFigureCounts) {
    App& app = *h.app;
    ASSERT_TRUE(lab_with_its_sample(app, LabMode::Portfolio));
    // One leg whose equity ends 50 up while its closed trades made 20.
    engine::PortfolioLegRun leg;
    leg.ticker = "AAPL";
    for (int d = 0; d < 4; ++d) {
        Bar b;
        b.time = std::int64_t(d) * 86'400'000;
        b.open = b.close = 10;
        leg.bars.push_back(b);
    }
    leg.broker.props.initial_capital = 1000;
    leg.broker.equity = {1000, 1010, 1020, 1050};
    for (double p : {12.0, 8.0}) {
        engine::ClosedTrade t;
        t.profit = p;
        leg.broker.closed_trades.push_back(t);
    }
    app.lab_state.portfolio = engine::combine_portfolio(std::vector<engine::PortfolioLegRun>{leg});
    draw();
    EXPECT_TRUE(text_rect(painter, "Total P&L"));
    EXPECT_TRUE(text_rect(painter, kLabPortfolioCounts)) << "the total and the row differ without a word";
    // All closed: the total is the row's, and nothing needs saying.
    leg.broker.equity.back() = 1020;
    app.lab_state.portfolio = engine::combine_portfolio(std::vector<engine::PortfolioLegRun>{leg});
    draw();
    EXPECT_TRUE(text_rect(painter, "Total P&L"));
    EXPECT_FALSE(text_rect(painter, kLabPortfolioCounts));
    // No bar at all: the ratios are not defined, and shown so.
    leg.bars.clear();
    leg.broker.equity.clear();
    leg.broker.closed_trades.clear();
    app.lab_state.portfolio = engine::combine_portfolio(std::vector<engine::PortfolioLegRun>{leg});
    ASSERT_TRUE(std::isnan(app.lab_state.portfolio->sharpe));
    const auto tiles = lab_portfolio_tiles(*app.lab_state.portfolio, "USD", app.theme.theme);
    EXPECT_EQ(tiles[4].caption, "Sharpe");
    EXPECT_EQ(tiles[4].value, "\u2014");
}

}  // namespace
}  // namespace orv::app
