// The lab's CSV tables and the agent's summary, as golden text.
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/lab_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

// Sets just the metrics the tables need to tell rows apart; the rest keep their defaults, which
// show up as the runs of zeros in the expected text.
TrialResult trial(std::vector<InputValue> v, double score, double net, std::uint64_t trades) {
    TrialResult t;
    t.values = std::move(v);
    t.score = score;
    t.metrics.net_profit = net;
    t.metrics.total_trades = trades;
    return t;
}

TEST(LabCsv, OptimizerTableGuardsTitlesAndValuesAndLeavesNaNScoresEmpty) {
    OptimizeSetup setup;
    setup.objective = Objective::Sharpe;
    // The first title starts with an equals sign and must get a leading apostrophe, so that a
    // spreadsheet shows it as text and doesn't run it as a formula. The second holds a comma and
    // must be quoted to stay one column.
    setup.params = {{IntRange{1, 3, 1}, "len", "=HYPERLINK(x)"}, {ChoiceRange{{"-5 apples", "-5"}}, "s", "a,b"}};
    OptimizeOutcome out;
    // A value that starts with a minus sign is guarded only when it isn't a number: "-5 apples"
    // gets the apostrophe, "-5" stays as it is.
    out.results = {trial({std::int64_t{2}, std::string("-5 apples")}, 1.5, 1000.0, 4),
                   trial({std::int64_t{3}, std::string("-5")}, std::numeric_limits<double>::quiet_NaN(), -0.5, 0)};
    // Rank is the place in the results, counted from 1. The NaN score leaves nothing between its
    // commas, so the later columns don't shift.
    EXPECT_EQ(optimizer_csv(setup, out),
              "Rank,'=HYPERLINK(x),\"a,b\",Score (Sharpe ratio),Net profit,Net profit %,Total trades,Percent "
              "profitable,Profit factor,Max drawdown,Max drawdown %,Sharpe,Sortino,CAGR %,Avg trade\n"
              "1,2,'-5 apples,1.5,1000,0,4,0,0,0,0,0,0,0,0\n"
              "2,3,-5,,-0.5,0,0,0,0,0,0,0,0,0,0\n");
    out.results.clear();
    const std::string header_only = optimizer_csv(setup, out);
    // One newline means the header row alone, so an empty run still gives a table with its
    // columns.
    EXPECT_EQ(std::count(header_only.begin(), header_only.end(), '\n'), 1);
}

TEST(LabCsv, MonteCarloAndPortfolioTables) {
    McResults mc;
    mc.runs = 100;
    mc.trades = 3;
    // The five numbers fill the percentile columns in this order, from the 5th to the 95th.
    mc.net_profit = {1, 2, 3, 4, 5};
    mc.prob_loss = 12.5;
    // The first band is row 0, the equity before any trade, so the rows run one past the number of
    // trades they cover.
    mc.bands = {{1000, 1000, 1000}, {990, 1010, 1030.5}};
    EXPECT_EQ(monte_carlo_csv(mc),
              "Measure,5th percentile,25th percentile,Median,75th percentile,95th percentile\n"
              "Net profit,1,2,3,4,5\nMax drawdown,0,0,0,0,0\nMax drawdown %,0,0,0,0,0\n"
              "Longest losing streak,0,0,0,0,0\n\nRuns,100\nTrades,3\nChance of a loss %,12.5\nChance of ruin %,0\n"
              "\nTrade,Equity 5th,Equity median,Equity 95th\n0,1000,1000,1000\n1,990,1010,1030.5\n");
    PortfolioResult p;
    // Symbols go through the same guard as titles: the leg's row must begin with an apostrophe.
    p.legs = {{"=BAD", 1000, {}, 5}};
    p.initial_capital = 1000;
    p.cagr = 2;
    p.buy_hold_pct = 7;
    p.equity = {{0, 1000.0}};
    const std::string csv = portfolio_csv(p);
    EXPECT_NE(csv.find("\n'=BAD,1000,"), std::string::npos);
    // The empty field between the growth rate of 2 and the buy-and-hold figure of 7 is a column
    // the portfolio row leaves blank.
    EXPECT_NE(csv.find("\nPortfolio,1000,0,0,0,0,0,0,0,0,0,2,,7\n"), std::string::npos);
    EXPECT_TRUE(csv.ends_with("\nTime,Equity\n1970-01-01T00:00:00Z,1000\n"));
}

TEST(LabSummary, BestTenSortedInputsAndNullWithoutResults) {
    OptimizeSetup setup;
    // Two inputs share the title Length. The summary keys inputs by title, so one of the two has
    // to give way.
    setup.params = {{IntRange{}, "s", "Source"}, {IntRange{}, "l", "Length"}, {IntRange{}, "l2", "Length"}};
    OptimizeOutcome out;
    for (int i = 0; i < 12; ++i)
        out.results.push_back(trial({std::int64_t{i}, std::int64_t{10 + i}, std::int64_t{20 + i}},
                                    i == 0 ? std::numeric_limits<double>::quiet_NaN() : double(i), 0, 0));
    LabSummarySource src;
    src.status = "12 runs in 1.0 s.";
    // The source holds addresses, so setup and out must live until the last call to
    // lab_summary_text.
    src.optimizer_setup = &setup;
    src.optimizer_outcome = &out;
    const std::string text = lab_summary_text(src);
    // All 12 results are counted, though the list of the best stops at rank 10.
    EXPECT_NE(text.find("\"runs\": 12"), std::string::npos);
    EXPECT_NE(text.find("\"rank\": 10"), std::string::npos);
    EXPECT_EQ(text.find("\"rank\": 11"), std::string::npos);
    EXPECT_NE(text.find("\"score\": null"), std::string::npos);
    // Length before Source, and the second Length's value wins.
    EXPECT_NE(text.find("\"inputs\": {\n        \"Length\": \"20\",\n        \"Source\": \"0\"\n      }"),
              std::string::npos)
        << text;
    // No portfolio result was set. The optimizer's pointers are still there but belong to another
    // mode, so results is null while the status is still written.
    src.mode = LabMode::Portfolio;
    EXPECT_EQ(lab_summary_text(src),
              "{\n  \"mode\": \"Portfolio\",\n  \"results\": null,\n  \"status\": \"12 runs in 1.0 s.\"\n}");
}

}  // namespace
}  // namespace orv::engine
