// Replays of the trade list, their percentiles and equity bands.
#include "engine/lab/monte_carlo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/tasks.hpp"
#include "engine/lab/param_range.hpp"

namespace orv::engine {

namespace {

constexpr double kMcNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kSeedMultiplier = 1000003;
// Replays between two looks at the stop flag inside one pool task.
constexpr std::size_t kMcGrain = 64;

double percentile_at(const std::vector<double>& sorted, double f) {
    const double pos = f * static_cast<double>(sorted.size() - 1);
    const auto i = static_cast<std::size_t>(std::floor(pos));
    if (i + 1 < sorted.size()) return sorted[i] + (sorted[i + 1] - sorted[i]) * (pos - static_cast<double>(i));
    return sorted[i];
}

void sort_values(std::vector<double>& v) {
    std::stable_sort(v.begin(), v.end(), [](double a, double b) { return a < b; });
}

base::Error stopped_error() { return base::Error("Stopped."); }

}  // namespace

std::uint64_t mc_run_count(std::uint64_t asked) { return std::min(std::max(asked, kMcMinRuns), kMcMaxRuns); }

std::uint64_t mc_curves_kept(std::uint64_t runs, std::uint64_t trades) {
    const std::uint64_t per = trades + 1 > kMcCurveBudget ? 0 : kMcCurveBudget / (trades + 1);
    return std::min(runs, std::max<std::uint64_t>(100, per));
}

Percentiles percentiles_of(std::vector<double> values) {
    if (values.empty()) return {kMcNaN, kMcNaN, kMcNaN, kMcNaN, kMcNaN};
    sort_values(values);
    return {percentile_at(values, 0.05), percentile_at(values, 0.25), percentile_at(values, 0.5),
            percentile_at(values, 0.75), percentile_at(values, 0.95)};
}

McRun mc_single_run(const McContext& ctx, std::uint64_t r) {
    const std::size_t n = ctx.profits.size();
    std::uint64_t state = (r + ctx.setup.seed * kSeedMultiplier) ^ kGoldenGamma;
    std::vector<double> seq;
    if (ctx.setup.method == McMethod::Bootstrap) {
        seq.resize(n);
        for (std::size_t i = 0; i < n; ++i) seq[i] = ctx.profits[index_below(splitmix_next(state), n)];
    } else {
        seq.assign(ctx.profits.begin(), ctx.profits.end());
        for (std::size_t i = n; i-- > 1;) std::swap(seq[i], seq[index_below(splitmix_next(state), i + 1)]);
    }
    McRun out;
    const bool keep = r < ctx.keep_curves;
    if (keep) {
        out.curve.reserve(n + 1);
        out.curve.push_back(ctx.initial_capital);
    }
    double equity = ctx.initial_capital, peak = ctx.initial_capital;
    std::uint64_t streak = 0;
    for (double p : seq) {
        equity += p;
        if (keep) out.curve.push_back(equity);
        streak = p < 0 ? streak + 1 : 0;
        out.longest_losing_streak = std::max(out.longest_losing_streak, streak);
        if (equity > peak) peak = equity;  // a NaN equity moves nothing
        const double dd = peak - equity;
        if (dd > out.max_drawdown) out.max_drawdown = dd;
        if (peak > 0) {
            const double pct = dd / peak * 100.0;
            if (pct > out.max_drawdown_pct) out.max_drawdown_pct = pct;
        }
    }
    out.net = equity - ctx.initial_capital;
    return out;
}

base::Result<McResults> monte_carlo(std::span<const double> profits, const McSetup& setup, double initial_capital,
                                    const LabProgress& progress) {
    if (profits.size() < 2) return base::fail("Monte Carlo needs at least two closed trades.");
    const std::uint64_t n = profits.size();
    McResults res;
    res.runs = mc_run_count(setup.runs);
    res.trades = n;
    res.initial_capital = initial_capital;
    const McContext ctx{setup, profits, initial_capital, mc_curves_kept(res.runs, n)};

    double equity = initial_capital, peak = initial_capital;
    for (double p : profits) {
        equity += p;
        if (equity > peak) peak = equity;
        res.actual_max_drawdown = std::max(res.actual_max_drawdown, peak - equity);
    }
    res.actual_net = equity - initial_capital;

    std::vector<McRun> runs(res.runs);
    base::parallel_for(tbb::blocked_range<std::uint64_t>(0, res.runs, kMcGrain), [&](const auto& range) {
        if (progress.stopped()) return;
        for (std::uint64_t r = range.begin(); r != range.end(); ++r) runs[r] = mc_single_run(ctx, r);
    });
    if (progress.stopped()) return std::unexpected(stopped_error());

    res.bands.resize(n + 1);
    base::parallel_for(tbb::blocked_range<std::uint64_t>(0, n + 1, 16), [&](const auto& range) {
        std::vector<double> column(ctx.keep_curves);
        for (std::uint64_t k = range.begin(); k != range.end(); ++k) {
            if (progress.stopped()) return;
            for (std::uint64_t r = 0; r < ctx.keep_curves; ++r) column[r] = runs[r].curve[k];
            sort_values(column);
            res.bands[k] = {percentile_at(column, 0.05), percentile_at(column, 0.5), percentile_at(column, 0.95)};
        }
    });
    if (progress.stopped()) return std::unexpected(stopped_error());

    std::vector<double> nets, dds, pcts, streaks;
    nets.reserve(res.runs);
    dds.reserve(res.runs);
    pcts.reserve(res.runs);
    streaks.reserve(res.runs);
    std::uint64_t losses = 0, ruins = 0;
    for (const auto& run : runs) {
        nets.push_back(run.net);
        dds.push_back(run.max_drawdown);
        pcts.push_back(run.max_drawdown_pct);
        streaks.push_back(static_cast<double>(run.longest_losing_streak));
        if (run.net < 0) ++losses;
        if (run.max_drawdown_pct >= setup.ruin_pct) ++ruins;
    }
    res.finals = nets;
    res.net_profit = percentiles_of(std::move(nets));
    res.max_drawdown = percentiles_of(std::move(dds));
    res.max_drawdown_pct = percentiles_of(std::move(pcts));
    res.longest_losing_streak = percentiles_of(std::move(streaks));
    const double total = static_cast<double>(res.runs);
    res.prob_loss = static_cast<double>(losses) / total * 100.0;
    res.prob_ruin = static_cast<double>(ruins) / total * 100.0;
    if (progress.stopped()) return std::unexpected(stopped_error());
    return res;
}

}  // namespace orv::engine
