// The portfolio's combination held to a second account of its rules, written
// step by step as the lab's combination is described (the time line, the
// aligned and combined equity, the trade figures, the drawdowns, the monthly
// ratios, growth, buy-and-hold and the correlation), over generated legs of
// different dates and lengths, without trades, with a capital of 0 and with
// negative equity; and the figures traders expect of any run: finite or not
// defined, no negative drawdown, none for a curve that never falls.
#include "engine/lab/portfolio.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/generated_lists.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace orv::engine {
namespace {

namespace portfolio_model {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kFirstDay = 19'723;  // 2024-01-01

struct Figures {
    std::vector<std::pair<std::int64_t, double>> equity;
    double initial_capital = 0;
    double net_profit = 0;
    double net_profit_pct = 0;
    std::uint64_t total_trades = 0;
    double percent_profitable = 0;
    double profit_factor = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    double sharpe = 0;
    double sortino = 0;
    double cagr = 0;
    double buy_hold_pct = 0;
    std::vector<double> leg_buy_hold;
    std::vector<std::vector<double>> correlation;
};

// Year × 12 + month of a UTC instant.
long month_of(std::int64_t ms) {
    using namespace std::chrono;
    const year_month_day d{floor<days>(sys_time<milliseconds>(milliseconds(ms)))};
    return long(int(d.year())) * 12 + long(unsigned(d.month()));
}

double not_defined_unless_finite(double v) { return std::isfinite(v) ? v : kNaN; }

Figures combine(const std::vector<PortfolioLegRun>& legs) {
    Figures f;
    // 1. Every bar's time of every leg, once each, ascending.
    std::set<std::int64_t> line;
    for (const auto& leg : legs)
        for (const auto& bar : leg.bars) line.insert(bar.time);
    const std::vector<std::int64_t> times(line.begin(), line.end());

    // 2. and 3. Each leg's equity at every time, and their sum.
    std::vector<std::vector<double>> aligned;
    for (const auto& leg : legs) {
        const std::size_t m = std::min(leg.bars.size(), leg.broker.equity.size());
        std::vector<double> a;
        for (const std::int64_t t : times) {
            // The equity at the last of the leg's first m bars at or before t.
            double value = leg.broker.props.initial_capital;
            for (std::size_t k = 0; k < m; ++k)
                if (leg.bars[k].time <= t) value = leg.broker.equity[k];
            a.push_back(value);
        }
        aligned.push_back(std::move(a));
    }
    std::vector<double> c(times.size(), 0.0);
    for (std::size_t k = 0; k < times.size(); ++k) {
        for (const auto& a : aligned) c[k] += a[k];
        f.equity.emplace_back(times[k], c[k]);
    }

    // 4.
    for (const auto& leg : legs) f.initial_capital += leg.broker.props.initial_capital;

    // 5. (the rows' buy-and-hold) and 15.
    double buy_hold_sum = 0;
    for (const auto& leg : legs) {
        const std::size_t m = std::min(leg.bars.size(), leg.broker.equity.size());
        double bh = 0;
        if (m >= 1 && leg.bars[0].open > 0) bh = (leg.bars[m - 1].close / leg.bars[0].open - 1) * 100;
        f.leg_buy_hold.push_back(bh);
        buy_hold_sum += bh;
    }
    f.buy_hold_pct = legs.empty() ? 0 : buy_hold_sum / double(legs.size());

    // 6.
    double gross_profit = 0, gross_loss = 0;
    std::uint64_t winners = 0;
    for (const auto& leg : legs)
        for (const auto& t : leg.broker.closed_trades) {
            ++f.total_trades;
            if (t.profit > 0) {
                ++winners;
                gross_profit += t.profit;
            }
            if (t.profit < 0) gross_loss += t.profit;
        }
    f.percent_profitable = f.total_trades == 0 ? 0 : double(winners) / double(f.total_trades) * 100;
    f.profit_factor = gross_loss < 0 ? gross_profit / -gross_loss : kNaN;

    // 7. and 8.
    const double final_equity = c.empty() ? f.initial_capital : c.back();
    f.net_profit = final_equity - f.initial_capital;
    f.net_profit_pct = f.initial_capital > 0 ? f.net_profit / f.initial_capital * 100 : 0;

    // 9. The largest fall below the running peak, the first value the first peak.
    for (std::size_t k = 0; k < c.size(); ++k)
        for (std::size_t j = 0; j <= k; ++j) f.max_drawdown = std::max(f.max_drawdown, c[j] - c[k]);

    // 10. The deepest fall in percent of its peak; a fall from a peak at or
    // below 0 has no percent, so a curve that fell only from such peaks has
    // no figure (rather than the 0 of no fall at all).
    bool fell_below_a_peak_without_percent = false;
    f.max_drawdown_pct = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        double peak = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j <= k; ++j) peak = std::max(peak, c[j]);
        if (peak > 0) f.max_drawdown_pct = std::max(f.max_drawdown_pct, (peak - c[k]) / peak * 100);
        else if (c[k] < peak) fell_below_a_peak_without_percent = true;
    }
    if (f.max_drawdown == 0) f.max_drawdown_pct = 0;
    else if (f.max_drawdown_pct == 0 && fell_below_a_peak_without_percent) f.max_drawdown_pct = kNaN;

    // 11. to 13.
    std::vector<double> month_ends;
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (k > 0 && month_of(times[k]) == month_of(times[k - 1])) month_ends.back() = c[k];
        else month_ends.push_back(c[k]);
    }
    std::vector<double> r;
    for (std::size_t j = 0; j + 1 < month_ends.size(); ++j)
        r.push_back(month_ends[j] == 0 ? 0 : month_ends[j + 1] / month_ends[j] - 1);
    const double rf = 0.02 / 12;
    if (r.size() < 2) {
        f.sharpe = f.sortino = kNaN;
    } else {
        const double n = double(r.size());
        double mean = 0, variance = 0, downside = 0;
        for (double x : r) mean += x;
        mean /= n;
        for (double x : r) {
            variance += (x - mean) * (x - mean);
            downside += std::min(x - rf, 0.0) * std::min(x - rf, 0.0);
        }
        variance /= n;
        downside /= n;
        f.sharpe = variance > 0 ? (mean - rf) / std::sqrt(variance) : kNaN;
        f.sortino = downside > 0 ? (mean - rf) / std::sqrt(downside) : kNaN;
    }

    // 14.
    const double days = times.empty() ? 0 : double(times.back() - times.front()) / double(kDayMs);
    f.cagr = f.initial_capital > 0 && final_equity > 0 && days > 0
                 ? (std::pow(final_equity / f.initial_capital, 365 / days) - 1) * 100
                 : 0;

    // 16.
    const std::size_t n = legs.size();
    f.correlation.assign(n, std::vector<double>(n, 1.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            const std::size_t changes = times.size() < 2 ? 0 : times.size() - 1;
            if (changes < 3) {
                f.correlation[i][j] = kNaN;
                continue;
            }
            std::vector<double> di, dj;
            for (std::size_t k = 0; k < changes; ++k) {
                di.push_back(aligned[i][k + 1] - aligned[i][k]);
                dj.push_back(aligned[j][k + 1] - aligned[j][k]);
            }
            double mi = 0, mj = 0;
            for (std::size_t k = 0; k < changes; ++k) {
                mi += di[k] / double(changes);
                mj += dj[k] / double(changes);
            }
            double cov = 0, vi = 0, vj = 0;
            for (std::size_t k = 0; k < changes; ++k) {
                cov += (di[k] - mi) * (dj[k] - mj);
                vi += (di[k] - mi) * (di[k] - mi);
                vj += (dj[k] - mj) * (dj[k] - mj);
            }
            f.correlation[i][j] = vi > 0 && vj > 0 ? cov / std::sqrt(vi * vj) : kNaN;
        }

    for (double* v : {&f.net_profit, &f.net_profit_pct, &f.percent_profitable, &f.profit_factor, &f.max_drawdown,
                      &f.max_drawdown_pct, &f.sharpe, &f.sortino, &f.cagr, &f.buy_hold_pct})
        *v = not_defined_unless_finite(*v);
    return f;
}

// Equal, both not defined, or within the rounding of a sum taken in another order.
bool near(double model, double ours) {
    if (std::isnan(model) || std::isnan(ours)) return std::isnan(model) && std::isnan(ours);
    return std::abs(model - ours) <= 1e-9 * std::max({1.0, std::abs(model), std::abs(ours)});
}

// Money as eighths, so that every sum is exact and no fall is the rounding's.
rc::Gen<double> gen_money(int lowest, int highest) {
    return rc::gen::map(rc::gen::inRange(lowest * 8, highest * 8 + 1), [](int v) { return double(v) / 8.0; });
}

rc::Gen<PortfolioLegRun> gen_leg(bool rounding_free) {
    return rc::gen::exec([rounding_free] {
        PortfolioLegRun leg;
        leg.ticker = "T";
        // Over about eight months, so that a few month ends fall inside, or
        // over hours, where a year's growth overflows; times often shared
        // with the other legs.
        const bool hours = *orv::test::gen_any_of(4) == 0;
        const std::int64_t step = hours ? 3'600'000 : kDayMs;
        const auto steps =
            *rc::gen::container<std::set<int>>(*rc::gen::inRange(0, 14), rc::gen::inRange(0, hours ? 24 : 240));
        for (const int d : steps) {
            Bar b;
            b.time = kFirstDay * kDayMs + d * step + (hours ? 0 : *rc::gen::element<std::int64_t>(0, 3'600'000));
            b.open = *rc::gen::element(0.0, 10.0, 12.5, 80.0);
            b.close = *rc::gen::element(0.0, 9.0, 12.5, 100.0);
            leg.bars.push_back(b);
        }
        const double capital = *rc::gen::element(0.0, 100.0, 1'000.0, 25'000.0);
        leg.broker.props.initial_capital = capital;
        // Its curve as long as the bars, or shorter, or longer than them;
        // around its capital, several times it, at 0 or below, flat or not.
        const std::size_t length = std::size_t(std::max(0, int(leg.bars.size()) + *rc::gen::element(0, 0, -1, -3, 2)));
        const double centre = *rc::gen::element(capital, 3.0 * capital, 0.0, -2'000.0);
        const int spread = *rc::gen::element(0, 50, 2'000);
        for (std::size_t k = 0; k < length; ++k)
            leg.broker.equity.push_back(centre + (rounding_free
                                                      ? *gen_money(-spread, spread)
                                                      : *rc::gen::inRange(-spread * 997, spread * 997 + 1) / 997.0));
        for (const double p : *orv::test::gen_list(5, gen_money(-500, 500))) {
            ClosedTrade t;
            t.profit = p;
            leg.broker.closed_trades.push_back(t);
        }
        return leg;
    });
}

}  // namespace portfolio_model

RC_GTEST_PROP(PortfolioModel, EveryCombinedFigureIsTheModelsOverGeneratedLegs, ()) {
    using namespace portfolio_model;
    const auto legs = *rc::gen::nonEmpty(orv::test::gen_list(4, gen_leg(true)));
    const Figures want = combine(legs);
    const PortfolioResult got = combine_portfolio(legs);
    RC_ASSERT(got.equity == want.equity);
    RC_ASSERT(got.initial_capital == want.initial_capital);
    RC_ASSERT(got.total_trades == want.total_trades);
    const std::pair<const char*, std::pair<double, double>> figures[] = {
        {"net_profit", {want.net_profit, got.net_profit}},
        {"net_profit_pct", {want.net_profit_pct, got.net_profit_pct}},
        {"percent_profitable", {want.percent_profitable, got.percent_profitable}},
        {"profit_factor", {want.profit_factor, got.profit_factor}},
        {"max_drawdown", {want.max_drawdown, got.max_drawdown}},
        {"max_drawdown_pct", {want.max_drawdown_pct, got.max_drawdown_pct}},
        {"sharpe", {want.sharpe, got.sharpe}},
        {"sortino", {want.sortino, got.sortino}},
        {"cagr", {want.cagr, got.cagr}},
        {"buy_hold_pct", {want.buy_hold_pct, got.buy_hold_pct}},
    };
    for (const auto& [name, v] : figures)
        if (!near(v.first, v.second)) RC_FAIL(fmt::format("{}: the model's {} against {}", name, v.first, v.second));
    RC_ASSERT(got.legs.size() == legs.size());
    for (std::size_t i = 0; i < legs.size(); ++i) {
        RC_ASSERT(got.legs[i].capital == legs[i].broker.props.initial_capital);
        RC_ASSERT(near(want.leg_buy_hold[i], got.legs[i].buy_hold_pct));
        for (std::size_t j = 0; j < legs.size(); ++j) RC_ASSERT(near(want.correlation[i][j], got.correlation[i][j]));
    }
}

RC_GTEST_PROP(PortfolioModel, FiguresAreFiniteOrNotDefinedAndACurveThatNeverFallsHasNoDrawdown, ()) {
    using namespace portfolio_model;
    auto legs = *rc::gen::nonEmpty(orv::test::gen_list(4, gen_leg(false)));
    const bool rising = *rc::gen::arbitrary<bool>();
    if (rising)
        for (auto& leg : legs) {
            // Every leg from its capital up: the sum never falls, however it rounds.
            std::ranges::sort(leg.broker.equity);
            for (double& e : leg.broker.equity) e = std::max(e, leg.broker.props.initial_capital);
        }
    const PortfolioResult got = combine_portfolio(legs);
    for (const double v : {got.net_profit, got.net_profit_pct, got.percent_profitable, got.profit_factor,
                           got.max_drawdown, got.max_drawdown_pct, got.sharpe, got.sortino, got.cagr, got.buy_hold_pct})
        RC_ASSERT(std::isfinite(v) || std::isnan(v));
    RC_ASSERT(!(got.max_drawdown < 0));
    RC_ASSERT(!(got.max_drawdown_pct < 0));
    // A fall in money and one in percent go together.
    if (got.max_drawdown == 0) RC_ASSERT(got.max_drawdown_pct == 0);
    if (got.max_drawdown_pct > 0) RC_ASSERT(got.max_drawdown > 0);
    if (rising) {
        RC_ASSERT(got.max_drawdown == 0);
        RC_ASSERT(got.max_drawdown_pct == 0);
    }
}

}  // namespace
}  // namespace orv::engine
