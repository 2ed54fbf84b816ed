/*
 * Checks the figures that compute_strategy_report derives from a broker's closed trades, equity
 * curve, positions and margin calls together with the price bars. Most tests fill a Broker by
 * hand, with one equity and one position value for each bar, so that the expected figures can be
 * worked out on paper; the last test sends orders through the engine instead. Case tables run in
 * loops that put the case's name into a failure message. Throughout, three outcomes are kept
 * apart: zero, negative zero, and NaN for a figure that is not defined.
 */
#include "engine/report.hpp"

#include "tests/engine/scenario.hpp"
#include "tests/engine/worked_run.hpp"

#include <gtest/gtest.h>
#include "base/json_value.hpp"

#include <cmath>
#include <functional>
#include <limits>

namespace orv::engine::test {
namespace {

// One expected figure. The getter returns a double, so counts are cast in their lambdas and share
// the table with amounts. An expected NaN means that the figure must be undefined.
struct Figure {
    const char* name;
    std::function<double(const StrategyReport&)> get;
    double expected;
};

void expect_figure(const StrategyReport& r, const Figure& f) {
    SCOPED_TRACE(f.name);
    const double v = f.get(r);
    // NaN is unequal even to itself, so an undefined figure needs its own branch. The other branch
    // takes -0.0 and 0.0 as equal; a test that cares about the sign must look at std::signbit.
    if (std::isnan(f.expected)) {
        EXPECT_TRUE(std::isnan(v)) << v;
    } else {
        EXPECT_DOUBLE_EQ(v, f.expected);
    }
}

const double kNaN = std::nan("");

TEST(StrategyReport, WorkedRunGivesItsFigures) {
    const Worked w;
    // The figures hang together. Gross loss is held as a positive 4 while the average and largest
    // loss are -4, so net profit is 34 - 4 = 30 and the profit factor 34 / 4 = 8.5. The win/loss
    // ratio is 17 / 4 = 4.25, and outperformance is 30 - 312.5 = -282.5. The account size adds the
    // intrabar drawdown to the largest margin, 102 + 26 = 128. The growth per year compounds a
    // gain of 3 % over three days, 1.03^(365/3) - 1, in percent.
    const Figure figures[] = {
        {"all net profit", [](auto& r) { return r.all.net_profit; }, 30},
        {"all gross profit", [](auto& r) { return r.all.gross_profit; }, 34},
        {"all gross loss", [](auto& r) { return r.all.gross_loss; }, 4},
        {"all profit factor", [](auto& r) { return r.all.profit_factor; }, 8.5},
        {"all commission", [](auto& r) { return r.all.commission; }, 3},
        {"all trades", [](auto& r) { return double(r.all.total_trades); }, 4},
        {"all winners", [](auto& r) { return double(r.all.winners); }, 2},
        {"all losers", [](auto& r) { return double(r.all.losers); }, 1},
        {"all even", [](auto& r) { return double(r.all.even); }, 1},
        {"all percent profitable", [](auto& r) { return r.all.percent_profitable; }, 50},
        {"all avg trade", [](auto& r) { return r.all.avg_trade; }, 7.5},
        {"all avg trade pct", [](auto& r) { return r.all.avg_trade_pct; }, 3.75},
        {"all avg win", [](auto& r) { return r.all.avg_win; }, 17},
        {"all avg loss", [](auto& r) { return r.all.avg_loss; }, -4},
        {"all win/loss ratio", [](auto& r) { return r.all.win_loss_ratio; }, 4.25},
        {"all largest win", [](auto& r) { return r.all.largest_win; }, 22},
        {"all largest win pct", [](auto& r) { return r.all.largest_win_pct_of_gross; }, 22.0 / 34 * 100},
        {"all largest loss", [](auto& r) { return r.all.largest_loss; }, -4},
        {"all largest loss pct", [](auto& r) { return r.all.largest_loss_pct_of_gross; }, 100},
        {"all avg bars", [](auto& r) { return r.all.avg_bars; }, 1.5},
        {"all avg bars win", [](auto& r) { return r.all.avg_bars_win; }, 2.5},
        {"all avg bars loss", [](auto& r) { return r.all.avg_bars_loss; }, 1},
        {"all max contracts", [](auto& r) { return r.all.max_contracts; }, 2},
        {"long net profit", [](auto& r) { return r.long_.net_profit; }, 12},
        {"long profit factor without losers", [](auto& r) { return r.long_.profit_factor; }, kNaN},
        {"long win/loss ratio without losers", [](auto& r) { return r.long_.win_loss_ratio; }, kNaN},
        {"long largest loss pct without losers", [](auto& r) { return r.long_.largest_loss_pct_of_gross; }, 0},
        {"long max contracts", [](auto& r) { return r.long_.max_contracts; }, 2},
        {"short net profit", [](auto& r) { return r.short_.net_profit; }, 18},
        {"short max contracts is positive", [](auto& r) { return r.short_.max_contracts; }, 1},
        {"open pnl", [](auto& r) { return r.open_pnl; }, 10},
        {"open trades", [](auto& r) { return double(r.open_trades); }, 1},
        {"buy and hold pct", [](auto& r) { return r.buy_hold_pct; }, 31.25},
        {"buy and hold pnl", [](auto& r) { return r.buy_hold_pnl; }, 312.5},
        {"outperformance", [](auto& r) { return r.outperformance; }, -282.5},
        {"sharpe within one month", [](auto& r) { return r.sharpe; }, kNaN},
        {"sortino within one month", [](auto& r) { return r.sortino; }, kNaN},
        {"cagr", [](auto& r) { return r.cagr; }, 3546.3834704853875},
        {"return on capital", [](auto& r) { return r.return_on_capital; }, 3},
        {"max drawdown", [](auto& r) { return r.max_drawdown; }, 20},
        {"max drawdown pct", [](auto& r) { return r.max_drawdown_pct; }, 20.0 / 1010 * 100},
        {"avg drawdown", [](auto& r) { return r.avg_drawdown; }, 20},
        {"avg drawdown bars", [](auto& r) { return r.avg_drawdown_bars; }, 2},
        {"max runup", [](auto& r) { return r.max_runup; }, 40},
        {"max runup pct", [](auto& r) { return r.max_runup_pct; }, 40.0 / 990 * 100},
        {"avg runup", [](auto& r) { return r.avg_runup; }, 25},
        {"avg runup bars", [](auto& r) { return r.avg_runup_bars; }, 2},
        // From bar 1's high (1,012) to bar 2's low (986), and from that low to bar 3 (1,030).
        {"intrabar drawdown", [](auto& r) { return r.max_drawdown_intrabar; }, 26},
        {"intrabar drawdown pct", [](auto& r) { return r.max_drawdown_intrabar_pct; }, 26.0 / 1012 * 100},
        {"intrabar runup", [](auto& r) { return r.max_runup_intrabar; }, 44},
        {"intrabar runup pct", [](auto& r) { return r.max_runup_intrabar_pct; }, 44.0 / 986 * 100},
        {"return of max drawdown", [](auto& r) { return r.return_of_max_drawdown; }, 1.5},
        {"avg margin used", [](auto& r) { return r.avg_margin_used; }, 100},
        {"max margin used", [](auto& r) { return r.max_margin_used; }, 102},
        {"margin efficiency", [](auto& r) { return r.margin_efficiency; }, 30.0 / 102 * 100},
        {"account size required", [](auto& r) { return r.account_size_required; }, 128},
        {"return on account size", [](auto& r) { return r.return_on_account_size; }, 30 / 128.0 * 100},
        {"net profit pct of largest loss", [](auto& r) { return r.net_profit_pct_of_largest_loss; }, 750},
        {"margin calls", [](auto& r) { return double(r.margin_calls); }, 2},
        {"liquidated volume", [](auto& r) { return r.liquidated_volume; }, 8},
        {"largest liquidated volume", [](auto& r) { return r.largest_liquidated_volume; }, 5},
    };
    for (const auto& f : figures) expect_figure(w.report, f);
}

// Without bars or trades nothing may turn into NaN except the ratios that divide by a gross or
// average loss. The sign of each zero matters because the JSON form prints it.
TEST(StrategyReport, EmptyRunKeepsSignedZerosAndUndefinedRatios) {
    Broker b;
    b.props.initial_capital = 1000;
    b.margin_calls = {4};  // not counted without bars
    const StrategyReport r = compute_strategy_report(b, {});
    struct Zero {
        const char* name;
        double value;
        bool negative;
    };
    // Net profit, gross profit, commission and open profit come out as -0.0; gross loss, the
    // averages, the extremes and the risk figures are +0.0. Code that starts one of these sums
    // from the other zero changes the printed report and fails here.
    const Zero zeros[] = {
        {"net profit", r.all.net_profit, true},
        {"gross profit", r.all.gross_profit, true},
        {"commission", r.all.commission, true},
        {"open pnl", r.open_pnl, true},
        {"gross loss", r.all.gross_loss, false},
        {"percent profitable", r.all.percent_profitable, false},
        {"avg trade", r.all.avg_trade, false},
        {"avg win", r.all.avg_win, false},
        {"avg loss", r.all.avg_loss, false},
        {"largest win", r.all.largest_win, false},
        {"largest loss", r.all.largest_loss, false},
        {"avg bars", r.all.avg_bars, false},
        {"sharpe", r.sharpe, false},
        {"sortino", r.sortino, false},
        {"liquidated volume", r.liquidated_volume, false},
        {"max drawdown", r.max_drawdown, false},
    };
    for (const auto& z : zeros) {
        SCOPED_TRACE(z.name);
        EXPECT_EQ(z.value, 0.0);
        // -0.0 == 0.0 holds, so the comparison above cannot see the sign.
        EXPECT_EQ(std::signbit(z.value), z.negative);
    }
    EXPECT_TRUE(std::isnan(r.all.profit_factor));
    EXPECT_TRUE(std::isnan(r.all.win_loss_ratio));
    EXPECT_EQ(r.margin_calls, 0u);
    EXPECT_EQ(r.all.total_trades, 0u);
}

// The counterpart of the empty run, where the same volume is +0.0: once there is a bar, the sum
// over no margin calls is -0.0.
TEST(StrategyReport, LiquidatedVolumeIsNegativeZeroWithBarsButNoMarginCalls) {
    Broker b;
    b.equity = {b.props.initial_capital};
    b.position = {0};
    const StrategyReport r = compute_strategy_report(b, std::vector<Bar>{flat(kJan1, 100)});
    EXPECT_TRUE(std::signbit(r.liquidated_volume));
    EXPECT_EQ(r.account_size_required, 0);  // min(capital, 0) + 0
    // Net profit over a largest margin of zero is given as 0, not as NaN.
    EXPECT_EQ(r.margin_efficiency, 0);
}

// Both ratios are built on monthly returns, each month standing for its last equity value. They
// need at least two returns, hence bars in three different months; with fewer, both are NaN.
TEST(StrategyReport, MonthlySharpeAndSortino) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, double>> bars;  // time, equity
        double sharpe;
        double sortino;
    };
    // In the first case the month ends are 1000, 1100 and 1045, so the returns are 10 % and -5 %
    // with a mean of 2.5 %. The expected values rest on a risk-free rate of 2 % a year, 0.1667 % a
    // month, leaving an excess of 2.3333 %. Sharpe divides it by the deviation, 7.5 %: 0.3111.
    // Sortino divides it by the root of the mean squared shortfall, in which a month without
    // shortfall still counts: sqrt(5.1667^2 / 2) = 3.6534 %, giving 0.6387. Flat equity has excess
    // -0.1667 % and an equal shortfall, hence -1.
    const Case cases[] = {
        {"two returns from month-end equity",
         {{1'704'844'800'000, 990},
          {1'705'708'800'000, 1000},
          {1'707'091'200'000, 1050},
          {1'708'819'200'000, 1100},
          {1'709'424'000'000, 1045}},
         0.3111111111111111,
         0.6386770926846237},
        {"unchanged month-end equity: no variance, sortino -1",
         {{kJan1, 1000}, {kJan1 + 40 * kDay, 1000}, {kJan1 + 70 * kDay, 1000}},
         kNaN,
         -1},
        {"two months give a single return", {{kJan1, 1000}, {kJan1 + 40 * kDay, 1100}}, kNaN, kNaN},
        {"the last dated year keeps its months",
         {{253'371'974'400'000, 1000}, {253'374'652'800'000, 1100}, {253'377'072'000'000, 1045}},
         0.3111111111111111,
         0.6386770926846237},
        {"the first dated year keeps its months",
         {{-377'703'993'600'000, 1000}, {-377'701'315'200'000, 1100}, {-377'698'896'000'000, 1045}},
         0.3111111111111111,
         0.6386770926846237},
        {"the months after the dated years are one month",
         {{316'517'414'400'000, 1000}, {316'520'092'800'000, 1100}, {316'522'598'400'000, 1045}},
         kNaN,
         kNaN},
        {"no return under the risk-free rate: no downside, no sortino",
         {{kJan1, 1000}, {kJan1 + 40 * kDay, 1100}, {kJan1 + 70 * kDay, 1210}},
         kNaN,
         kNaN},
        {"a time outside the dated years counts as a month of its own",
         {{std::numeric_limits<std::int64_t>::min(), 1000}, {kJan1, 1000}, {kJan1 + 40 * kDay, 1000}},
         kNaN,
         -1},
    };
    // Times outside the dated years still need a month to belong to. Three bars beyond the last
    // year share one, which leaves no return at all. The smallest possible time forms a month
    // apart from January and February, which makes three months and two returns of zero.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        std::vector<Bar> bars;
        for (const auto& [t, eq] : c.bars) {
            // The price stays the same, so the equity values alone decide both ratios.
            bars.push_back(flat(t, 100));
            b.equity.push_back(eq);
            b.position.push_back(0);
        }
        const StrategyReport r = compute_strategy_report(b, bars);
        expect_figure(r, {"sharpe", [](auto& x) { return x.sharpe; }, c.sharpe});
        expect_figure(r, {"sortino", [](auto& x) { return x.sortino; }, c.sortino});
    }
}

// The amount and the percentage start from different references, so one cannot be computed from
// the other: 100 over the capital of 1000 would be 10 %, not the 15 % expected here.
TEST(StrategyReport, DrawdownPercentMeasuresFromTheInitialCapital) {
    Broker b;
    b.props.initial_capital = 1000;
    b.equity = {900, 950, 850};
    b.position = {0, 0, 0};
    const std::vector<Bar> bars = {flat(kJan1, 1), flat(kJan1 + kDay, 1), flat(kJan1 + 2 * kDay, 1)};
    const StrategyReport r = compute_strategy_report(b, bars);
    EXPECT_EQ(r.max_drawdown, 100);     // from the first equity value, 950 -> 850
    EXPECT_EQ(r.max_drawdown_pct, 15);  // from the capital, 1000 -> 850
    EXPECT_EQ(r.buy_hold_pnl, 0);       // price unchanged
}

// The percentage belongs to the move with the largest amount, not to the largest percentage, and
// the walk starts at the initial capital. An equal later move must not replace the first, so the
// comparison has to be strict.
TEST(StrategyReport, PercentExtremesTakeTheFirstLargestMoveAndNeedAPositiveBase) {
    struct Case {
        const char* name;
        double capital;
        std::vector<double> equity;
        double drawdown_pct;
        double runup_pct;
    };
    // In the first case the falls 1000 to 900 and 2000 to 1900 are both 100; the first gives 10 %,
    // the second would give 5 %. The rise from 900 to 2000 is 1100 / 900. Without capital, the
    // fall from 0 to -10 and the rise from -10 to 5 have no base above zero and give 0, while the
    // fall from 5 to -10 is 15 / 5 = 300 %.
    const Case cases[] = {
        {"two equal falls: the first one's percent", 1000, {900, 2000, 1900}, 10, 1100.0 / 9},
        {"two equal rises: the first one's percent", 1000, {1100, 500, 600}, 600.0 / 11, 10},
        {"a later, smaller rise leaves the largest", 1000, {1200, 1000, 1050}, 200.0 / 12, 20},
        {"no capital: a fall from zero has no percent", 0, {-10, 5}, 0, 0},
        {"no capital: a rise from zero has no percent", 0, {5, -10}, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        b.props.initial_capital = c.capital;
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < c.equity.size(); ++i) {
            b.equity.push_back(c.equity[i]);
            b.position.push_back(0);
            bars.push_back(flat(kJan1 + std::int64_t(i) * kDay, 1));
        }
        const StrategyReport r = compute_strategy_report(b, bars);
        EXPECT_DOUBLE_EQ(r.max_drawdown_pct, c.drawdown_pct);
        EXPECT_DOUBLE_EQ(r.max_runup_pct, c.runup_pct);
    }
}

// A bar's high and low are compared with the extremes of earlier bars or with the initial capital,
// not with each other, since nothing tells which came first.
TEST(StrategyReport, IntrabarExtremes) {
    // Per bar: the equity at the close, at the high and at the low (none:
    // the closes alone).
    struct Case {
        const char* name;
        double capital;
        std::vector<double> equity, high, low;
        double runup, runup_pct, drawdown, drawdown_pct;
    };
    // In the first case the fall runs from the second bar's high of 1020 to the third bar's low of
    // 990, 30 in all, where the closes show only 5. With a high of 1050 and a low of 950 in one
    // bar, each move is 50 from the capital; pairing the two would give 100. A fall from a peak of
    // zero has percentage NaN here, whereas the percentage at the closes is 0 in that situation.
    const Case cases[] = {
        {"a fall inside a bar, deeper than at the closes",
         1000,
         {1000, 1010, 1005},
         {1000, 1020, 1008},
         {1000, 1001, 990},
         20,
         2,
         30,
         30.0 / 1020 * 100},
        {"open profit given back is a fall", 1000, {1000, 1100, 1050}, {}, {}, 100, 10, 50, 50.0 / 1100 * 100},
        {"a fall from the initial capital on the first bar", 1000, {990}, {995}, {980}, 0, 0, 20, 2},
        {"a bar's own high before its low is not a fall: its order is not known",
         1000,
         {1000},
         {1050},
         {950},
         50,
         5,
         50,
         5},
        {"no capital: a fall from a peak that is not above zero has no percent", 0, {-5, -10}, {}, {}, 0, 0, 10, kNaN},
        {"a move the sums' rounding explains is none",
         100000,
         {100020.36300000001, 100020.363},
         {},
         {},
         100020.36300000001 - 100000,
         (100020.36300000001 - 100000) / 100000 * 100,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        b.props.initial_capital = c.capital;
        b.equity = c.equity;
        b.equity_high = c.high;
        b.equity_low = c.low;
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < c.equity.size(); ++i) {
            b.position.push_back(0);
            bars.push_back(flat(kJan1 + std::int64_t(i) * kDay, 100));
        }
        const StrategyReport r = compute_strategy_report(b, bars);
        expect_figure(r, {"run-up", [](auto& x) { return x.max_runup_intrabar; }, c.runup});
        expect_figure(r, {"run-up pct", [](auto& x) { return x.max_runup_intrabar_pct; }, c.runup_pct});
        expect_figure(r, {"drawdown", [](auto& x) { return x.max_drawdown_intrabar; }, c.drawdown});
        expect_figure(r, {"drawdown pct", [](auto& x) { return x.max_drawdown_intrabar_pct; }, c.drawdown_pct});
        // Never less than the move at the closes.
        EXPECT_GE(r.max_drawdown_intrabar, r.max_drawdown);
        EXPECT_GE(r.max_runup_intrabar, r.max_runup);
    }
}

// The growth figure is (end / capital)^(365 / days) - 1, in percent. A capital, an end value or a
// span that is not above zero gives 0 rather than NaN, because the power would be meaningless or
// its exponent would divide by zero.
TEST(StrategyReport, GrowthPerYearNeedsACapitalAnEndAndASpan) {
    constexpr std::int64_t kYear = 365 * kDay;
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    // A span past the largest number of milliseconds is measured in floating point.
    const double widest_days = (double(hi) - double(lo)) / 86'400'000.0;
    // The last case spans the whole 64-bit range, where last time minus first time would overflow
    // as an integer, so the days must be computed from doubles.
    const struct {
        const char* name;
        double capital;
        std::vector<std::pair<std::int64_t, double>> bars;  // time, equity
        double cagr;
    } cases[] = {
        {"ten percent in a year", 1000, {{kJan1, 1000}, {kJan1 + kYear, 1100}}, 10},
        {"nothing left: no growth figure", 1000, {{kJan1, 1000}, {kJan1 + kYear, 0}}, 0},
        {"less than nothing: no growth figure", 1000, {{kJan1, 1000}, {kJan1 + kYear, -50}}, 0},
        {"no time between the bars", 1000, {{kJan1, 1000}, {kJan1, 1100}}, 0},
        {"no capital", 0, {{kJan1, 0}, {kJan1 + kYear, 1100}}, 0},
        {"the widest span",
         1000,
         {{lo, 1000}, {0, 1000}, {hi, 2000}},
         (std::pow(2.0, 365.0 / widest_days) - 1.0) * 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b;
        b.props.initial_capital = c.capital;
        std::vector<Bar> bars;
        for (const auto& [t, eq] : c.bars) {
            bars.push_back(flat(t, 100));
            b.equity.push_back(eq);
            b.position.push_back(0);
        }
        const StrategyReport r = compute_strategy_report(b, bars);
        // The tolerance is relative for large figures and absolute below 1. The widest span
        // expects only about 1.2e-7 %, taken from a power so close to 1 that most of its digits
        // are lost in the subtraction; a purely relative bound would fail on rounding.
        EXPECT_NEAR(r.cagr, c.cagr, 1e-9 * std::max(1.0, std::fabs(c.cagr)));
    }
}

// A ratio to a drawdown or a loss that never happened is undefined, not zero or infinite.
TEST(StrategyReport, RatiosOverNothingAreUndefined) {
    Broker b;
    b.props.initial_capital = 1000;
    // At 50 % margin a position of 2 at price 100 ties up 2 * 100 * 0.5 = 100. Averaged over all
    // four bars instead of the two that held it, the result would be 50.
    b.props.margin_long = 50;
    b.closed_trades = {trade(true, 20, 0, 0, 0, 0, 0, 0, 1)};
    b.equity = {1000, 1010, 1020, 1020};  // no fall
    b.position = {0, 2, 2, 0};
    const std::vector<Bar> bars = {flat(kJan1, 100), flat(kJan1 + kDay, 100), flat(kJan1 + 2 * kDay, 100),
                                   flat(kJan1 + 3 * kDay, 100)};
    const StrategyReport r = compute_strategy_report(b, bars);
    EXPECT_TRUE(std::isnan(r.return_of_max_drawdown)) << r.return_of_max_drawdown;
    EXPECT_TRUE(std::isnan(r.net_profit_pct_of_largest_loss)) << r.net_profit_pct_of_largest_loss;
    EXPECT_EQ(r.avg_margin_used, 100);  // over the two bars that held margin
    // No capital and no margin: no account size to return on.
    Broker none;
    none.props.initial_capital = 0;
    none.closed_trades = {trade(true, 20, 0, 0, 0, 0, 0, 0, 1)};
    none.equity = {0, 20};
    none.position = {0, 0};
    const StrategyReport z = compute_strategy_report(none, std::vector<Bar>{flat(kJan1, 1), flat(kJan1 + kDay, 1)});
    EXPECT_EQ(z.account_size_required, 0);
    // Here the division by zero gives 0, unlike the ratios above; a change that treats all empty
    // denominators alike breaks one of the two.
    EXPECT_EQ(z.return_on_account_size, 0);
}

TEST(StrategyReport, ABreakEvenShortIsNeitherTheLargestWinNorLoss) {
    Broker b;
    b.props.initial_capital = 1000;
    b.closed_trades = {trade(false, -0.0, 0, 0, 0, 0, 0, 0, 1)};  // a short's zero profit is negative
    // The figures for each side come from the closed trades alone, so no bars are needed.
    const StrategyReport r = compute_strategy_report(b, {});
    // A zero profit is neither above nor below zero, so neither extreme may take it over. If one
    // did, its sign would show up as -0.0 in the JSON form.
    EXPECT_FALSE(std::signbit(r.all.largest_win));
    EXPECT_FALSE(std::signbit(r.all.largest_loss));
}

TEST(StrategyReport, OnlyLosersGiveTheLargestWinNoShareOfTheGrossProfit) {
    Broker b;
    b.props.initial_capital = 1000;
    b.closed_trades = {trade(true, -5, 0, 0, 0, 0, 0, 0, 1)};
    const StrategyReport r = compute_strategy_report(b, {});
    // A gross profit of zero makes this share 0, not NaN. The single loss of 5 is the whole gross
    // loss, hence 100 on the next line.
    EXPECT_EQ(r.all.largest_win_pct_of_gross, 0);
    EXPECT_EQ(r.all.largest_loss_pct_of_gross, 100);
}

// Buy and hold is measured from the first bar's open, here 0, even though that bar closes at 1.
// With no price to buy at, both figures are 0 and outperformance is the net profit of 5.
TEST(StrategyReport, FirstOpenNotAboveZeroGivesNoBuyAndHold) {
    Broker b;
    b.closed_trades = {trade(true, 5, 1, 0, 0, 0, 0, 0, 1)};
    b.equity = {1'000'000, 1'000'005};
    b.position = {0, 0};
    const StrategyReport r =
        compute_strategy_report(b, std::vector<Bar>{bar(kJan1, 0, 1, 0, 1), flat(kJan1 + kDay, 2)});
    EXPECT_EQ(r.buy_hold_pnl, 0);
    EXPECT_EQ(r.buy_hold_pct, 0);
    EXPECT_EQ(r.outperformance, 5);
}

// The flag picks the direction: falls below a running peak, or rises above a running trough. The
// expected values are the largest depth, the mean depth and the mean length in bars.
struct EpisodeCase {
    const char* name;
    std::vector<double> equity;
    bool falls;
    EpisodeStats expected;
};

TEST(StrategyReport, EquityEpisodes) {
    const double nan = std::nan("");
    // A length counts the starting peak or trough and the bars after it, but not the bar that ends
    // the episode. In the first case 100, 90, 95 is 10 deep and 100, 80, 85 is 20 deep, three bars
    // each: largest 20, means 15 and 3. The rises in the same values are 90, 95, 100 and 80, 85:
    // depths 10 and 5, lengths 3 and 2. In the last case the reference stays at 100 while the
    // first step lies within the rounding, and the count starts at that step, so the length is 3.
    const EpisodeCase cases[] = {
        {"falls: two episodes, the last one open at the end", {100, 90, 95, 100, 80, 85}, true, {20, 15, 3}},
        {"rises mirror the walk", {100, 90, 95, 100, 80, 85}, false, {10, 7.5, 2.5}},
        {"touching the old peak ends the episode", {100, 90, 100, 90}, true, {10, 10, 2}},
        {"leading NaN values do not start the reference", {nan, 100, 90}, true, {10, 10, 2}},
        {"a NaN value lengthens the episode", {100, nan, 90, 100}, true, {10, 10, 3}},
        {"no fall, no episode", {100, 101, 102}, true, {0, 0, 0}},
        {"touching the old trough ends a rise", {100, 110, 100, 105}, false, {10, 7.5, 2}},
        {"empty", {}, true, {0, 0, 0}},
        {"a fall the sums' rounding explains is none", {100020.36300000001, 100020.363, 100030}, true, {0, 0, 0}},
        // Each step is within the rounding of 100 (1e-7), their sum is not.
        {"steps within the rounding still add up to a fall",
         {100, 100 - 6e-8, 100 - 12e-8, 100 - 18e-8},
         true,
         {100 - (100 - 18e-8), 100 - (100 - 18e-8), 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EpisodeStats s = equity_drawdown_runup(c.equity, c.falls);
        EXPECT_DOUBLE_EQ(s.largest, c.expected.largest);
        EXPECT_DOUBLE_EQ(s.mean_depth, c.expected.mean_depth);
        EXPECT_DOUBLE_EQ(s.mean_length, c.expected.mean_length);
    }
}

// The text is compared piece by piece because field order and number style are part of the format:
// doubles keep a decimal point, counts have none, and NaN becomes null.
TEST(StrategyReport, JsonFormKeepsFieldOrderAndWritesNull) {
    const Worked w;
    const std::string text = strategy_report_to_json(w.report);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("{\"initial_capital\":1000.0,\"all\":{\"net_profit\":30.0,", 0), 0u) << text;
    EXPECT_NE(text.find("\"even\":1,\"percent_profitable\":50.0,"), std::string::npos);
    EXPECT_NE(text.find("},\"long\":{"), std::string::npos);
    EXPECT_NE(text.find("},\"short\":{"), std::string::npos);
    EXPECT_NE(text.find("\"open_trades\":1,\"buy_hold_pnl\":312.5,"), std::string::npos);
    EXPECT_NE(text.find("\"sharpe\":null,\"sortino\":null,"), std::string::npos);
    EXPECT_NE(text.find("\"largest_liquidated_volume\":5.0}"), std::string::npos);

    const auto parsed = base::json::parse_value(text);
    ASSERT_TRUE(parsed);
    // A field added to the report or to a side must be counted here and on the next line.
    EXPECT_EQ(parsed->as_object().size(), 35u);
    EXPECT_EQ(parsed->find("all")->as_object().size(), 23u);
    EXPECT_TRUE(parsed->find("long")->find("profit_factor")->is_null());

    const std::string empty = strategy_report_to_json(compute_strategy_report(Broker{}, {}));
    // The negative zero of an empty run must survive the conversion to text.
    EXPECT_NE(empty.find("{\"net_profit\":-0.0,"), std::string::npos) << empty;
}

TEST(StrategyReport, ReportOfASimulatedRun) {
    // End to end: one long trade of 2 from 100 to 110 with 1 per contract each way.
    StrategyProps p = plain_props();
    p.initial_capital = 1000;
    p.margin_long = 100;
    p.commission_type = CommissionType::CashPerContract;
    p.commission_value = 1;
    const std::vector<Bar> bars = {flat(kJan1, 100), flat(kJan1 + kDay, 100), bar(kJan1 + 2 * kDay, 100, 112, 98, 111),
                                   flat(kJan1 + 3 * kDay, 110)};
    // The exit ordered on bar 2 fills on bar 3 at 110, not at bar 2's close of 111. The profit is
    // 2 * 10 less a commission of 2 * 1 on each way, 20 - 4 = 16.
    const Broker b = run_orders(p, bars, {{0, buy("L").qty(2)}, {2, close_order("L")}});
    const StrategyReport r = compute_strategy_report(b, bars);
    EXPECT_EQ(r.all.total_trades, 1u);
    EXPECT_EQ(r.all.net_profit, 16);
    EXPECT_EQ(r.all.commission, 4);
    // The equity at bar 2's high of 112 is 2 x 12 above the capital (the
    // commission counts when the trade closes); from there to the close at
    // 110 less 4 of commission is a fall of 8.
    EXPECT_EQ(r.max_runup_intrabar, 24);
    EXPECT_EQ(r.max_drawdown_intrabar, 8);
    EXPECT_GE(r.max_drawdown_intrabar, r.max_drawdown);
    EXPECT_EQ(r.all.max_contracts, 2);
    // Margin is valued at the close, so bar 2 counts with 111 and not with its high of 112.
    EXPECT_EQ(r.max_margin_used, 2 * 111);
}

}  // namespace
}  // namespace orv::engine::test
