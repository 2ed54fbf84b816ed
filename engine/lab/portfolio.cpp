// Combining the legs of a portfolio run.
#include "engine/lab/portfolio.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/report.hpp"

namespace orv::engine {

namespace {

constexpr double kPortNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMonthlyRiskFree = 0.02 / 12.0;
constexpr double kDayMs = 86'400'000.0;

// Year and month of an instant in UTC, as one comparable number.
std::int64_t utc_month(std::int64_t ms) {
    using namespace std::chrono;
    const auto day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd(day);
    return static_cast<std::int64_t>(static_cast<int>(ymd.year())) * 12 + static_cast<unsigned>(ymd.month());
}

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
    std::uint64_t winners = 0;
    double gross_profit = 0, gross_loss = 0, buy_hold_sum = 0, net_profit = 0;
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

        PortfolioLeg row;
        row.symbol = leg.ticker;
        row.capital = capital;
        // The trade figures are the report's, summed over the legs, so a leg's
        // row and the totals never count a trade two ways.
        const StrategyReport report = compute_strategy_report(leg.broker, std::span<const Bar>(leg.bars).first(m));
        row.summary = trial_metrics(report);
        net_profit += report.all.net_profit;
        res.total_trades += report.all.total_trades;
        winners += report.all.winners;
        gross_profit += report.all.gross_profit;
        gross_loss += report.all.gross_loss;
        if (m >= 1 && leg.bars[0].open > 0) row.buy_hold_pct = (leg.bars[m - 1].close / leg.bars[0].open - 1) * 100;
        buy_hold_sum += row.buy_hold_pct;
        res.legs.push_back(std::move(row));

    }
    res.equity.reserve(nt);
    for (std::size_t k = 0; k < nt; ++k) res.equity.emplace_back(times[k], combined[k]);

    res.percent_profitable =
        res.total_trades ? static_cast<double>(winners) / static_cast<double>(res.total_trades) * 100.0 : 0.0;
    res.profit_factor = gross_loss > 0 ? gross_profit / gross_loss : kPortNaN;
    const double final_equity = nt ? combined.back() : res.initial_capital;
    res.net_profit = net_profit;
    res.net_profit_pct = res.initial_capital > 0 ? res.net_profit / res.initial_capital * 100.0 : 0.0;
    res.max_drawdown = equity_drawdown_runup(combined, true).largest;
    double peak = -std::numeric_limits<double>::infinity();
    for (double x : combined) {
        if (!std::isnan(x) && x >= peak) peak = x;
        if (peak > 0) {
            const double dd = (peak - x) / peak * 100.0;
            if (dd > res.max_drawdown_pct) res.max_drawdown_pct = dd;
        }
    }

    std::vector<double> month_ends;
    for (std::size_t k = 0; k < nt; ++k) {
        if (k > 0 && utc_month(times[k]) == utc_month(times[k - 1])) month_ends.back() = combined[k];
        else month_ends.push_back(combined[k]);
    }
    std::vector<double> returns;
    for (std::size_t j = 0; j + 1 < month_ends.size(); ++j)
        returns.push_back(month_ends[j] == 0 ? 0.0 : month_ends[j + 1] / month_ends[j] - 1);
    res.sharpe = res.sortino = kPortNaN;
    if (returns.size() >= 2) {
        const double r = static_cast<double>(returns.size());
        double mean = 0;
        for (double x : returns) mean += x;
        mean /= r;
        double var = 0, down = 0;
        for (double x : returns) {
            var += (x - mean) * (x - mean);
            const double d = std::min(x - kMonthlyRiskFree, 0.0);
            down += d * d;
        }
        var /= r;
        down /= r;
        if (var > 0) res.sharpe = (mean - kMonthlyRiskFree) / std::sqrt(var);
        if (down > 0) res.sortino = (mean - kMonthlyRiskFree) / std::sqrt(down);
    }
    const double span_days = nt ? static_cast<double>(times.back() - times.front()) / kDayMs : 0.0;
    res.cagr = res.initial_capital > 0 && final_equity > 0 && span_days > 0
                   ? (std::pow(final_equity / res.initial_capital, 365.0 / span_days) - 1) * 100.0
                   : 0.0;
    res.buy_hold_pct = legs.empty() ? 0.0 : buy_hold_sum / static_cast<double>(legs.size());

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
