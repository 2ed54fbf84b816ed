// Combining the legs of a portfolio run.
#include "engine/lab/portfolio.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <unordered_set>

#include "engine/report.hpp"

namespace orv::engine {

namespace {

constexpr double kPortNaN = std::numeric_limits<double>::quiet_NaN();

double correlation_of(std::span<const double> a, std::span<const double> b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (n < 3) return kPortNaN;
    double ma = 0, mb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        ma += a[k];
        mb += b[k];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double cov = 0, va = 0, vb = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double da = a[k] - ma, db = b[k] - mb;
        cov += da * db;
        va += da * da;
        vb += db * db;
    }
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : kPortNaN;
}

// The deepest fall in percent of the highest value before it, the peak
// starting below every value. A fall from a peak at or below zero has no
// percent: when the curve fell only from such peaks the figure is not
// defined, rather than 0 beside a fall in money. A curve without a fall in
// money (`money_drawdown`, which also leaves out what rounding explains) has
// none in percent either.
double deepest_fall_pct(std::span<const double> values, double money_drawdown) {
    if (!(money_drawdown > 0)) return 0.0;
    double peak = -std::numeric_limits<double>::infinity();
    double deepest = 0.0;
    bool unmeasured = false;
    for (const double x : values) {
        if (!std::isnan(x) && x >= peak) peak = x;
        if (peak > 0) {
            const double fall = (peak - x) / peak * 100.0;
            if (fall > deepest) deepest = fall;
        } else if (x < peak) {
            unmeasured = true;
        }
    }
    return deepest == 0.0 && unmeasured ? kPortNaN : deepest;
}

// A figure is a finite number or not defined.
void undefined_unless_finite(std::initializer_list<double*> figures) {
    for (double* v : figures)
        if (!std::isfinite(*v)) *v = kPortNaN;
}

}  // namespace

PortfolioResult combine_portfolio(std::span<const PortfolioLegRun> legs) {
    PortfolioResult res;
    std::vector<std::int64_t> times;
    for (const auto& leg : legs)
        for (const auto& b : leg.bars) times.push_back(b.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const std::size_t nt = times.size();

    std::vector<double> combined(nt, 0.0);
    std::vector<std::vector<double>> changes(legs.size());
    // The trade figures, the money drawdown and the monthly ratios are those
    // of one account that holds every leg's closed trades and the combined
    // equity over the common time line.
    Broker account;
    double buy_hold_sum = 0;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const auto& leg = legs[i];
        const double capital = leg.broker.props.initial_capital;
        const std::size_t m = std::min(leg.bars.size(), leg.broker.equity.size());
        res.initial_capital += capital;

        std::vector<double> aligned(nt);
        std::size_t cursor = 0;
        double current = capital;
        for (std::size_t k = 0; k < nt; ++k) {
            bool moved = false;
            while (cursor < m && leg.bars[cursor].time <= times[k]) {
                ++cursor;
                moved = true;
            }
            if (moved) current = leg.broker.equity[cursor - 1];
            aligned[k] = current;
            combined[k] += current;
        }
        if (nt >= 2) {
            changes[i].resize(nt - 1);
            for (std::size_t k = 0; k + 1 < nt; ++k) changes[i][k] = aligned[k + 1] - aligned[k];
        }
        account.closed_trades.insert(account.closed_trades.end(), leg.broker.closed_trades.begin(),
                                     leg.broker.closed_trades.end());

        PortfolioLeg row;
        row.symbol = leg.ticker;
        row.capital = capital;
        row.summary = trial_metrics(compute_strategy_report(leg.broker, std::span<const Bar>(leg.bars).first(m)));
        if (m >= 1 && leg.bars[0].open > 0) row.buy_hold_pct = (leg.bars[m - 1].close / leg.bars[0].open - 1) * 100;
        buy_hold_sum += row.buy_hold_pct;
        res.legs.push_back(std::move(row));
    }
    res.equity.reserve(nt);
    for (std::size_t k = 0; k < nt; ++k) res.equity.emplace_back(times[k], combined[k]);

    account.props.initial_capital = res.initial_capital;
    account.equity = combined;
    // Only the times count: no position is held, and the legs' own buy-and-hold stands apart.
    std::vector<Bar> line(nt);
    for (std::size_t k = 0; k < nt; ++k) line[k].time = times[k];
    const TrialMetrics totals = trial_metrics(compute_strategy_report(account, line));
    // The profit is the equity's, open positions included: a leg's row counts
    // its closed trades, so with a position still open the two differ.
    const double final_equity = nt > 0 ? combined.back() : res.initial_capital;
    res.net_profit = final_equity - res.initial_capital;
    res.net_profit_pct = res.initial_capital > 0 ? res.net_profit / res.initial_capital * 100.0 : 0.0;
    res.total_trades = totals.total_trades;
    res.percent_profitable = totals.percent_profitable;
    res.profit_factor = totals.profit_factor;
    res.max_drawdown = totals.max_drawdown;
    res.max_drawdown_pct = deepest_fall_pct(combined, totals.max_drawdown);
    // Without a time line there are no monthly returns to take a ratio of.
    res.sharpe = nt > 0 ? totals.sharpe : kPortNaN;
    res.sortino = nt > 0 ? totals.sortino : kPortNaN;
    res.cagr = totals.cagr;
    res.buy_hold_pct = legs.empty() ? 0.0 : buy_hold_sum / static_cast<double>(legs.size());
    undefined_unless_finite({&res.net_profit, &res.net_profit_pct, &res.percent_profitable, &res.profit_factor,
                             &res.max_drawdown, &res.max_drawdown_pct, &res.sharpe, &res.sortino, &res.cagr,
                             &res.buy_hold_pct});

    res.correlation.assign(legs.size(), std::vector<double>(legs.size(), 1.0));
    for (std::size_t i = 0; i < legs.size(); ++i)
        for (std::size_t j = 0; j < legs.size(); ++j)
            if (i != j) res.correlation[i][j] = correlation_of(changes[i], changes[j]);
    return res;
}

std::size_t distinct_symbol_count(std::span<const std::string> ids) {
    return std::unordered_set<std::string>(ids.begin(), ids.end()).size();
}

}  // namespace orv::engine
