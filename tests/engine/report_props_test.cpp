// What every trader expects of the report and the margin call, whatever the
// run: every figure is a finite number or not defined; the drawdown and
// run-up inside the bars are never less than at the closes; a curve that
// never falls has no drawdown (its rounding aside); a margin call is made
// only for a shortfall rounding cannot explain and closes a quantity that
// can be traded.
#include "engine/broker.hpp"
#include "engine/lab/optimizer.hpp"
#include "engine/report.hpp"

#include "tests/engine/broker_plan.hpp"
#include "tests/support/generated_lists.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orv::engine::report_props {

// Every figure of a report, by name.
std::vector<std::pair<std::string, double>> figures(const StrategyReport& r) {
    std::vector<std::pair<std::string, double>> out = {
        {"open_pnl", r.open_pnl},
        {"buy_hold_pnl", r.buy_hold_pnl},
        {"buy_hold_pct", r.buy_hold_pct},
        {"outperformance", r.outperformance},
        {"sharpe", r.sharpe},
        {"sortino", r.sortino},
        {"cagr", r.cagr},
        {"return_on_capital", r.return_on_capital},
        {"account_size_required", r.account_size_required},
        {"return_on_account_size", r.return_on_account_size},
        {"net_profit_pct_of_largest_loss", r.net_profit_pct_of_largest_loss},
        {"avg_margin_used", r.avg_margin_used},
        {"max_margin_used", r.max_margin_used},
        {"margin_efficiency", r.margin_efficiency},
        {"max_drawdown", r.max_drawdown},
        {"max_drawdown_pct", r.max_drawdown_pct},
        {"max_drawdown_intrabar", r.max_drawdown_intrabar},
        {"max_drawdown_intrabar_pct", r.max_drawdown_intrabar_pct},
        {"avg_drawdown", r.avg_drawdown},
        {"avg_drawdown_bars", r.avg_drawdown_bars},
        {"max_runup", r.max_runup},
        {"max_runup_pct", r.max_runup_pct},
        {"max_runup_intrabar", r.max_runup_intrabar},
        {"max_runup_intrabar_pct", r.max_runup_intrabar_pct},
        {"avg_runup", r.avg_runup},
        {"avg_runup_bars", r.avg_runup_bars},
        {"return_of_max_drawdown", r.return_of_max_drawdown},
        {"liquidated_volume", r.liquidated_volume},
        {"largest_liquidated_volume", r.largest_liquidated_volume},
    };
    for (const auto& [side, s] :
         {std::pair{"all", &r.all}, std::pair{"long", &r.long_}, std::pair{"short", &r.short_}}) {
        const std::string n = side;
        for (const auto& [name, v] : std::vector<std::pair<const char*, double>>{
                 {"net_profit", s->net_profit},
                 {"gross_profit", s->gross_profit},
                 {"gross_loss", s->gross_loss},
                 {"profit_factor", s->profit_factor},
                 {"commission", s->commission},
                 {"percent_profitable", s->percent_profitable},
                 {"avg_trade", s->avg_trade},
                 {"avg_trade_pct", s->avg_trade_pct},
                 {"avg_win", s->avg_win},
                 {"avg_loss", s->avg_loss},
                 {"win_loss_ratio", s->win_loss_ratio},
                 {"largest_win", s->largest_win},
                 {"largest_win_pct_of_gross", s->largest_win_pct_of_gross},
                 {"largest_loss", s->largest_loss},
                 {"largest_loss_pct_of_gross", s->largest_loss_pct_of_gross},
                 {"avg_bars", s->avg_bars},
                 {"avg_bars_win", s->avg_bars_win},
                 {"avg_bars_loss", s->avg_bars_loss},
                 {"max_contracts", s->max_contracts},
             })
            out.emplace_back(n + "." + name, v);
    }
    return out;
}

// Whether the values never fall by more than the sums' rounding, from `start`.
bool never_falls(double start, const std::vector<double>& values, double capital) {
    double peak = start;
    for (double v : values) {
        if (std::isnan(v)) continue;
        if (v < peak - money_slack(std::max(std::abs(capital), std::abs(peak)))) return false;
        peak = std::max(peak, v);
    }
    return true;
}

void check_expected_figures(const Broker& b, const std::vector<Bar>& bars) {
    const StrategyReport r = compute_strategy_report(b, bars);
    for (const auto& [name, v] : figures(r))
        if (std::isinf(v)) RC_FAIL(fmt::format("{} is {}: a figure is a number or not defined", name, v));
    if (r.max_drawdown_intrabar < r.max_drawdown)
        RC_FAIL(fmt::format("drawdown inside the bars {} is below the one at the closes {}", r.max_drawdown_intrabar,
                            r.max_drawdown));
    if (r.max_runup_intrabar < r.max_runup)
        RC_FAIL(fmt::format("run-up inside the bars {} is below the one at the closes {}", r.max_runup_intrabar,
                            r.max_runup));
    const std::size_t n = std::min(bars.size(), b.equity.size());
    const std::vector<double> closes(b.equity.begin(), b.equity.begin() + std::ptrdiff_t(n));
    const double cap = b.props.initial_capital;
    if (n > 0 && never_falls(cap, closes, cap)) {
        RC_ASSERT(r.max_drawdown == 0.0);
        RC_ASSERT(r.max_drawdown_pct == 0.0);
        RC_ASSERT(r.avg_drawdown == 0.0);
        RC_ASSERT(r.avg_drawdown_bars == 0.0);
        RC_ASSERT(std::isnan(r.return_of_max_drawdown));
    }
    // A margin call closes a quantity that can be traded: a whole number of
    // steps, and more than the position's own rounding.
    const double step = b.props.qty_step;
    for (double q : b.margin_calls) {
        RC_ASSERT(q > 1e-12);
        if (step > 0) {
            const double steps = q / step;
            RC_ASSERT(std::abs(steps - std::round(steps)) < 1e-6);
            RC_ASSERT(steps > 0.5);
        }
    }
}

RC_GTEST_PROP(ReportProperties, GeneratedRunsGiveFiguresTradersExpect, ()) {
    using namespace broker_plan;
    const Plan plan = *gen_plan();
    const std::vector<Bar> bars = bars_of(plan);
    const Broker b = run_plan(plan, bars, [](const Broker&, std::size_t) {});
    if (!bars.empty()) check_expected_figures(b, bars);
}

// Bars that only rise: each opens at its low, at or above the high before.
// A long sized to all its equity, entered and left at market again and
// again, never loses, so its equity never falls, inside the bars or at the
// closes, however its sums round; one minute apart, its growth per year is
// too large for a number.
RC_GTEST_PROP(ReportProperties, ACurveThatNeverFallsHasNoDrawdown, ()) {
    const double capital = 100000 + *rc::gen::inRange(0, 100000) / 100.0;
    const std::vector<int> rises = *::orv::test::gen_list(100, rc::gen::inRange(0, 400));
    const std::vector<bool> flips = *::orv::test::gen_list(100, rc::gen::arbitrary<bool>());
    StrategyProps props;
    props.initial_capital = capital;
    props.default_qty_type = QtyType::PercentOfEquity;
    props.default_qty_value = 100;
    props.margin_long = 100;
    props.qty_step = 0;
    std::vector<Bar> bars;
    double price = 37.17;
    for (std::size_t i = 0; i < rises.size(); ++i) {
        const double open = price;
        const double close = open + rises[i] / 100.0;
        const double high = close + (rises[i] % 7) / 100.0;
        bars.push_back(Bar{1'704'067'200'000 + std::int64_t(i) * 60'000, open, high, open, close, 0});
        price = high;
    }
    Broker b = new_broker(props);
    bool holding = false;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        const bool flip = i < flips.size() && flips[i];
        if (flip && !holding) resolve_order_qty(b, new_broker_order("L", OrderKind::Entry, true));
        if (flip && holding) resolve_order_qty(b, new_broker_order("", OrderKind::Close, true));
        if (flip) holding = !holding;
        broker_fill_on_close(b, bars[i]);
    }
    if (bars.empty()) return;
    const StrategyReport r = compute_strategy_report(b, bars);
    RC_ASSERT(b.margin_calls.empty());
    RC_ASSERT(r.max_drawdown == 0.0);
    RC_ASSERT(r.max_drawdown_pct == 0.0);
    RC_ASSERT(r.max_drawdown_intrabar == 0.0);
    RC_ASSERT(r.avg_drawdown == 0.0);
    RC_ASSERT(r.avg_drawdown_bars == 0.0);
    RC_ASSERT(std::isnan(r.return_of_max_drawdown));
    RC_ASSERT(b.max_drawdown == 0.0);
    RC_ASSERT(!std::isinf(r.cagr));
    check_expected_figures(b, bars);
}

// A position sized to take all free equity (100 % of equity at margin 100,
// 200 % at 50, 400 % at 25, no quantity step), or a hair more as the entry's
// margin test allows, is not called at its own fill, nor, held at margin
// 100, at any later price: the shortfall is rounding.
RC_GTEST_PROP(BrokerMarginCalls, AnAllEquityPositionIsNotCalledForRounding, ()) {
    const int kind = *rc::gen::inRange(0, 3);
    const double percent = kind == 0 ? 100 : kind == 1 ? 200 : 400;
    const double margin = kind == 0 ? 100 : kind == 1 ? 50 : 25;
    StrategyProps props;
    props.initial_capital = *rc::gen::inRange(1'000'000, 1'000'000'000) / 100.0;
    props.default_qty_type = QtyType::PercentOfEquity;
    props.default_qty_value = percent;
    props.margin_long = margin;
    props.margin_short = margin;
    props.qty_step = 0;
    const bool is_long = kind == 0 ? true : *rc::gen::arbitrary<bool>();
    const double entry = *rc::gen::inRange(100, 20000) / 100.0;
    // Sized by the broker, or a hair above all the equity, as far as the
    // entry's own margin test allows.
    const int above = *rc::gen::inRange(0, 10);
    const std::vector<int> later = *::orv::test::gen_list(20, rc::gen::inRange(50, 400));
    std::vector<Bar> bars = {Bar{0, entry, entry, entry, entry, 0}, Bar{60'000, entry, entry, entry, entry, 0}};
    for (std::size_t i = 0; i < later.size(); ++i) {
        const double p = std::round(entry * later[i]) / 100.0;
        bars.push_back(Bar{std::int64_t(i + 2) * 60'000, p, p, p, p, 0});
    }
    Broker b = new_broker(props);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        if (i == 0) {
            BrokerOrder o = new_broker_order("L", OrderKind::Entry, is_long);
            if (above > 0) o.qty = props.initial_capital * percent / 100.0 / entry * (1 + above * 1e-10);
            resolve_order_qty(b, std::move(o));
        }
        broker_fill_on_close(b, bars[i]);
        if (i == 1) {
            RC_ASSERT(b.entries.size() == 1u);
            if (!b.margin_calls.empty())
                RC_FAIL(fmt::format("called for {} of {} at its own fill", b.margin_calls[0], b.entries[0].size));
        }
        // Held at full margin, the free equity is the cash left, at any price.
        if (margin == 100 && !b.margin_calls.empty())
            RC_FAIL(fmt::format("a long at margin 100 called for {} at {}", b.margin_calls[0], bars[i].close));
    }
    check_expected_figures(b, bars);
}

// A trial whose growth per year is too large for a number has none: it is
// not defined, and the lab never ranks it first.
TEST(ReportGrowth, TooLargeForANumberIsNotDefinedAndRanksLast) {
    Broker b;
    b.props.initial_capital = 1000;
    std::vector<Bar> bars;
    for (int i = 0; i < 100; ++i) {
        bars.push_back(Bar{1'704'067'200'000 + i * 60'000LL, 100, 100, 100, 100, 0});
        b.equity.push_back(1000 + 5 * i);
        b.position.push_back(0);
    }
    const StrategyReport r = compute_strategy_report(b, bars);
    EXPECT_TRUE(std::isnan(r.cagr)) << r.cagr;

    OptimizeSetup setup;
    setup.objective = Objective::Cagr;
    setup.min_trades = 0;
    std::vector<TrialResult> trials(2);
    trials[0].metrics = trial_metrics(r);
    trials[0].score = score_trial(trials[0].metrics, setup);
    trials[1].metrics.cagr = 12.5;
    trials[1].score = score_trial(trials[1].metrics, setup);
    rank_trials(trials);
    EXPECT_EQ(trials[0].metrics.cagr, 12.5);
    EXPECT_TRUE(std::isnan(trials[1].metrics.cagr));
}

}  // namespace orv::engine::report_props
