#include "engine/lab/portfolio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

constexpr std::int64_t kDay = 86'400'000;

PortfolioLegRun leg(std::string ticker, std::vector<std::int64_t> days, double capital, std::vector<double> equity,
                    std::vector<double> profits, double first_open, double last_close) {
    PortfolioLegRun l;
    l.ticker = std::move(ticker);
    for (auto d : days) {
        Bar b;
        b.time = d * kDay;
        b.open = b.close = first_open;
        l.bars.push_back(b);
    }
    if (!l.bars.empty()) l.bars.back().close = last_close;
    l.broker.props.initial_capital = capital;
    l.broker.equity = std::move(equity);
    for (double p : profits) {
        ClosedTrade t;
        t.profit = p;
        l.broker.closed_trades.push_back(t);
    }
    return l;
}

TEST(Portfolio, TwoLegsByHand) {
    const std::vector<PortfolioLegRun> legs{
        leg("AAA", {0, 1, 2, 3}, 1000, {1000, 1010, 1005, 1020}, {10, -5, 15}, 10, 12),
        leg("BBB", {1, 3, 4}, 500, {500, 490, 510}, {-10, 20}, 50, 45),
    };
    const PortfolioResult r = combine_portfolio(legs);
    const std::vector<std::pair<std::int64_t, double>> want{
        {0, 1500}, {kDay, 1510}, {2 * kDay, 1505}, {3 * kDay, 1510}, {4 * kDay, 1530}};
    EXPECT_EQ(r.equity, want);
    EXPECT_EQ(r.initial_capital, 1500);
    EXPECT_EQ(r.net_profit, 30);
    EXPECT_DOUBLE_EQ(r.net_profit_pct, 2);
    EXPECT_EQ(r.total_trades, 5u);
    EXPECT_DOUBLE_EQ(r.percent_profitable, 60);
    EXPECT_DOUBLE_EQ(r.profit_factor, 3);
    EXPECT_DOUBLE_EQ(r.max_drawdown, 5);
    EXPECT_DOUBLE_EQ(r.max_drawdown_pct, 5.0 / 1510.0 * 100.0);
    EXPECT_TRUE(std::isnan(r.sharpe) && std::isnan(r.sortino));  // one month: no monthly return
    EXPECT_DOUBLE_EQ(r.cagr, (std::pow(1530.0 / 1500.0, 365.0 / 4.0) - 1) * 100);
    ASSERT_EQ(r.legs.size(), 2u);
    EXPECT_EQ(r.legs[0].symbol, "AAA");
    EXPECT_EQ(r.legs[1].capital, 500);
    EXPECT_DOUBLE_EQ(r.legs[0].summary.net_profit, 20);
    EXPECT_DOUBLE_EQ(r.legs[0].buy_hold_pct, 20);
    EXPECT_DOUBLE_EQ(r.legs[1].buy_hold_pct, -10);
    EXPECT_DOUBLE_EQ(r.buy_hold_pct, 5);
    // Changes A: 10, -5, 15, 0; B: 0, 0, -10, 20.
    const double corr = -200.0 / std::sqrt(250.0 * 475.0);
    EXPECT_EQ(r.correlation[0][0], 1.0);
    EXPECT_NEAR(r.correlation[0][1], corr, 1e-12);
    EXPECT_NEAR(r.correlation[1][0], corr, 1e-12);
}

// The total profit is the combined equity's, open positions included; a
// leg's row is its own report's, which counts the closed trades.
TEST(Portfolio, TheTotalProfitIsTheEquitysAndARowCountsItsClosedTrades) {
    // The equity ends 50 up while the closed trades made 20: 30 is still open.
    const std::vector<PortfolioLegRun> one{leg("AAPL", {0, 1, 2, 3}, 1000, {1000, 1010, 1020, 1050}, {12, 8}, 10, 12)};
    const auto r = combine_portfolio(one);
    ASSERT_EQ(r.legs.size(), 1u);
    EXPECT_EQ(r.net_profit, 50);
    EXPECT_DOUBLE_EQ(r.net_profit_pct, 5);
    EXPECT_DOUBLE_EQ(r.legs[0].summary.net_profit, 20);
    EXPECT_EQ(r.total_trades, r.legs[0].summary.total_trades);
    EXPECT_DOUBLE_EQ(r.percent_profitable, r.legs[0].summary.percent_profitable);

    // No trade at all, equity 1,000 to 1,100 over 80 days: the profit is 100
    // beside the growth and ratios of the same curve.
    const auto flat =
        combine_portfolio(std::vector<PortfolioLegRun>{leg("F", {0, 40, 80}, 1000, {1000, 1050, 1100}, {}, 10, 12)});
    EXPECT_EQ(flat.net_profit, 100);
    EXPECT_DOUBLE_EQ(flat.net_profit_pct, 10);
    EXPECT_NEAR(flat.cagr, (std::pow(1.1, 365.0 / 80.0) - 1) * 100, 1e-9);

    // A capital of 0: no percent of it.
    const auto none = combine_portfolio(std::vector<PortfolioLegRun>{leg("Z", {0, 1}, 0, {0, 5}, {5}, 10, 12)});
    EXPECT_EQ(none.net_profit, 5);
    EXPECT_EQ(none.net_profit_pct, 0);
    const auto empty = combine_portfolio(std::vector<PortfolioLegRun>{leg("E", {}, 0, {}, {}, 10, 12)});
    EXPECT_EQ(empty.net_profit_pct, 0);
}

// A single leg shares its row's trade figures, money drawdown and ratios;
// the drawdown in percent is the deepest fall in percent of the peak it fell
// from, the peak starting at the first value.
TEST(Portfolio, OneLegSharesItsRowsFiguresAndTheDrawdownInPercentIsTheDeepest) {
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Case {
        std::vector<std::int64_t> days;
        double capital;
        std::vector<double> equity;
        std::vector<double> profits;
        double drawdown_pct;
    } cases[] = {
        {{0, 40, 80}, 1000, {900, 950, 850}, {-50, 50, -100}, 100.0 / 950.0 * 100.0},
        // A fall of 500 from 1,000 is deeper than one of 1,000 from 3,000.
        {{0, 40, 80, 120}, 1000, {1000, 500, 3000, 2000}, {-500, 2500, -1000}, 50.0},
        {{0, 40, 80, 120}, 100, {100, 50, 1000, 900}, {}, 50.0},
        {{0, 1, 2, 3}, 1000, {1000, 1010, 1020, 1050}, {12, 8}, 0.0},
        {{0, 31, 62, 93, 124}, 1000, {1000, 1100, 990, 1200, 1150}, {100, -110, 210, -50}, 10.0},
        // One bar below the capital: the peak is the first value, so no fall.
        {{0}, 500, {499.149}, {}, 0.0},
        // Falls only from peaks below zero: no percent can be told.
        {{0, 1, 2}, 100, {-10, -5, -20}, {}, nan},
        // ... and one from a peak above zero counts.
        {{0, 1, 2, 3}, 100, {-10, -20, 100, 60}, {}, 40.0},
        // A peak of exactly zero is not above zero: the fall from it has no percent.
        {{0, 1, 2, 3}, 100, {0, -10, 100, 60}, {}, 40.0},
        // A value that is no number is no peak and no fall.
        {{0, 1, 2, 3}, 100, {100, nan, 50, 80}, {}, 50.0},
        // A fall the sums' rounding explains is none, in money and in percent.
        {{0, 1}, 100000, {100020.36300000001, 100020.363}, {}, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<PortfolioLegRun> one{leg("L", c.days, c.capital, c.equity, c.profits, 10, 12)};
        const PortfolioResult r = combine_portfolio(one);
        ASSERT_EQ(r.legs.size(), 1u);
        const TrialMetrics& row = r.legs[0].summary;
        if (std::isnan(c.drawdown_pct)) EXPECT_TRUE(std::isnan(r.max_drawdown_pct)) << c.equity[0];
        else if (c.drawdown_pct == 0) EXPECT_EQ(r.max_drawdown_pct, 0) << c.equity[0];
        else EXPECT_NEAR(r.max_drawdown_pct, c.drawdown_pct, 1e-9) << c.equity[0];
        EXPECT_EQ(r.net_profit, c.equity.back() - c.capital) << c.equity[0];
        EXPECT_TRUE(same(r.max_drawdown, row.max_drawdown)) << c.equity[0];
        EXPECT_EQ(r.total_trades, row.total_trades) << c.equity[0];
        EXPECT_TRUE(same(r.percent_profitable, row.percent_profitable)) << c.equity[0];
        EXPECT_TRUE(same(r.profit_factor, row.profit_factor)) << c.equity[0];
        EXPECT_TRUE(same(r.sharpe, row.sharpe)) << c.equity[0] << " " << r.sharpe << " " << row.sharpe;
        EXPECT_TRUE(same(r.sortino, row.sortino)) << c.equity[0] << " " << r.sortino << " " << row.sortino;
        EXPECT_TRUE(same(r.cagr, row.cagr)) << c.equity[0] << " " << r.cagr << " " << row.cagr;
    }
}

// Without a single bar there is no time line and no monthly return to take a ratio of.
TEST(Portfolio, AnEmptyTimeLineHasNoRatios) {
    const auto r = combine_portfolio(std::vector<PortfolioLegRun>{leg("E", {}, 1000, {}, {}, 10, 12)});
    EXPECT_TRUE(r.equity.empty());
    EXPECT_EQ(r.net_profit, 0);
    EXPECT_TRUE(std::isnan(r.sharpe));
    EXPECT_TRUE(std::isnan(r.sortino));
    EXPECT_EQ(r.cagr, 0);
    EXPECT_EQ(r.max_drawdown, 0);
    EXPECT_EQ(r.max_drawdown_pct, 0);
}

// Tripled in an hour: a year's growth at that pace overflows, and is no figure.
TEST(Portfolio, AGrowthThatOverflowsIsNotDefined) {
    PortfolioLegRun fast = leg("F", {0, 0}, 100, {100, 300}, {}, 10, 12);
    fast.bars[1].time = 3'600'000;
    const auto r = combine_portfolio(std::vector<PortfolioLegRun>{fast});
    EXPECT_TRUE(std::isnan(r.cagr)) << r.cagr;
    EXPECT_EQ(r.net_profit, 200);
}

TEST(Portfolio, EdgeCases) {
    // One leg whose equity never moves: 1 × 1 matrix, no losing trade.
    const std::vector<PortfolioLegRun> one{leg("X", {0, 1, 2, 3}, 100, {100, 100, 100, 100}, {5}, 0, 1)};
    const auto r1 = combine_portfolio(one);
    EXPECT_EQ(r1.correlation, (std::vector<std::vector<double>>{{1.0}}));
    EXPECT_TRUE(std::isnan(r1.profit_factor));
    EXPECT_EQ(r1.legs[0].buy_hold_pct, 0.0);  // first open at 0

    // A leg of one bar still has its buy-and-hold, from its open to its close.
    const auto single = combine_portfolio(std::vector<PortfolioLegRun>{leg("S", {0}, 100, {100}, {}, 10, 12)});
    EXPECT_DOUBLE_EQ(single.legs[0].buy_hold_pct, 20);

    // Three times: two changes per leg, so no correlation.
    const std::vector<PortfolioLegRun> three{leg("A", {0, 1, 2}, 100, {100, 101, 99}, {}, 1, 1),
                                             leg("B", {0, 1, 2}, 100, {100, 98, 103}, {}, 1, 1)};
    const auto r3 = combine_portfolio(three);
    EXPECT_TRUE(std::isnan(r3.correlation[0][1]));
    EXPECT_EQ(r3.percent_profitable, 0.0);
    // Four times: three changes each (1, -2, 3 and -2, 5, -2) give a number.
    const std::vector<PortfolioLegRun> four{leg("A", {0, 1, 2, 3}, 100, {100, 101, 99, 102}, {}, 1, 1),
                                            leg("B", {0, 1, 2, 3}, 100, {100, 98, 103, 101}, {}, 1, 1)};
    const auto r4 = combine_portfolio(four);
    EXPECT_NEAR(r4.correlation[0][1], -168.0 / std::sqrt(114.0 * 294.0), 1e-12);
    EXPECT_NEAR(r4.correlation[1][0], -168.0 / std::sqrt(114.0 * 294.0), 1e-12);

    // 1,000,000 to 1,210,000 over 730 days: 10 % a year; monthly returns over many months.
    std::vector<std::int64_t> days;
    std::vector<double> eq;
    for (int d = 0; d <= 730; ++d) {
        days.push_back(d);
        eq.push_back(1'000'000.0 + 210'000.0 * d / 730.0 + (d % 45 == 0 ? -3000.0 : 0.0));
    }
    eq.back() = 1'210'000;
    const std::vector<PortfolioLegRun> grow{leg("G", days, 1'000'000, eq, {}, 1, 1)};
    const auto rg = combine_portfolio(grow);
    EXPECT_NEAR(rg.cagr, 10.0, 1e-9);
    EXPECT_FALSE(std::isnan(rg.sharpe));
    EXPECT_FALSE(std::isnan(rg.sortino));
}

TEST(Portfolio, DistinctSymbols) {
    const std::vector<std::string> ids{"BINANCE:BTCUSDT", "BINANCE:ETHUSDT", "BINANCE:BTCUSDT"};
    EXPECT_EQ(distinct_symbol_count(ids), 2u);
}

}  // namespace
}  // namespace orv::engine
