// The walk-forward steps, their out-of-sample runs and the stitched curve.
#include "engine/lab/walk_forward.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace orv::engine {

namespace {

constexpr double kWfNaN = std::numeric_limits<double>::quiet_NaN();

// Largest fall from the running peak; NaN values neither raise the peak nor
// count as a fall.
struct DrawdownWalk {
    std::optional<double> peak;
    double max = 0;
    void add(double v) {
        if (std::isnan(v)) return;
        if (!peak || v > *peak) peak = v;
        max = std::max(max, *peak - v);
    }
};

}  // namespace

base::Result<std::vector<WfSpan>> walk_forward_windows(std::uint64_t bars, const WfSetup& wf) {
    if (wf.in_sample == 0 || wf.out_sample == 0 || wf.in_sample >= bars)
        return base::fail(
            fmt::format("Not enough bars: each step needs {} in-sample bars and some after them, and there are {}.",
                        wf.in_sample, bars));
    std::vector<WfSpan> out;
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t start = k * wf.out_sample;
        // The in-sample end is below the bar count (checked above and by the
        // stop below); the out-of-sample end is counted from it, never summed
        // past the largest number.
        const std::uint64_t in_to = wf.in_sample + start;
        out.push_back(WfSpan{wf.anchored ? 0 : start, in_to, in_to + std::min(wf.out_sample, bars - in_to)});
        // Stops at the last stretch, before any sum can pass the bar count.
        if (bars - wf.in_sample - start <= wf.out_sample) break;
    }
    return out;
}

base::Result<WfResults> walk_forward(const OptimizeSetup& setup, const WfSetup& wf, std::span<const Bar> bars,
                                     const BrokerRun& run, LabProgress& progress) {
    auto spans = walk_forward_windows(bars.size(), wf);
    if (!spans) return std::unexpected(spans.error());
    if (setup.params.empty()) return base::fail("Pick at least one input to optimize.");
    const std::uint64_t per_window = planned_evaluations(setup);
    if (per_window == 0 && count_combinations(setup.params) > kMaxGridCombinations)
        return base::fail(fmt::format(
            "That's {} combinations per window, more than the grid's {}. Narrow the ranges or use Random or "
            "Bayesian.",
            count_combinations(setup.params), kMaxGridCombinations));
    progress.total.fetch_add(per_window * spans->size(), std::memory_order_relaxed);

    const TrialEvaluator evaluate = report_evaluator(run);
    WfResults res;
    res.setup = setup;
    std::optional<double> stitched;
    double in_net = 0;
    std::uint64_t in_bars = 0, out_bars = 0, trades = 0, winners = 0;
    bool cancelled = false;
    for (const WfSpan& span : *spans) {
        if (progress.stopped()) {
            cancelled = true;
            break;
        }
        const auto in_slice = bars.subspan(span.in_from, span.in_to - span.in_from);
        auto outcome = optimizer_core(setup, in_slice, evaluate, progress);
        if (!outcome) return std::unexpected(outcome.error());
        const TrialFailures in_failed = trial_failures(outcome->results);
        res.failures.add(in_failed.first, in_failed.count);

        WfWindow w;
        w.span = span;
        w.in_time = {bars[span.in_from].time, bars[span.in_to - 1].time};
        w.out_time = {bars[span.in_to].time, bars[span.out_to - 1].time};
        w.in_score = kWfNaN;
        bool ran = false;
        // A search whose every run failed found nothing to carry out of sample.
        w.failed = !outcome->results.empty() && in_failed.count == outcome->results.size();
        if (!outcome->results.empty() && !std::isnan(outcome->results.front().score)) {
            const TrialResult& best = outcome->results.front();
            w.values = best.values;
            w.in_sample = best.metrics;
            w.in_score = best.score;
            // A run that blows up counts as a failed out-of-sample run.
            std::expected<Broker, std::string> broker = std::unexpected(std::string(kLabRunCrashed));
            try {
                broker = run(best.values, bars.subspan(span.in_from, span.out_to - span.in_from));
            } catch (...) {}
            if (!broker) {
                res.failures.add(broker.error());
                w.failed = true;
            } else {
                ran = true;
                const auto& eq = broker->equity;
                const std::uint64_t n_in = span.in_to - span.in_from;
                const std::uint64_t last = std::min<std::uint64_t>(eq.size(), span.out_to - span.in_from);
                if (!stitched) {
                    stitched = broker->props.initial_capital;
                    res.summary.initial_capital = *stitched;
                }
                DrawdownWalk dd;
                for (std::uint64_t i = n_in; i < last; ++i) {
                    *stitched += eq[i] - eq[i - 1];
                    dd.add(*stitched);
                    res.equity.emplace_back(bars[span.in_from + i].time, *stitched);
                }
                if (last > n_in && n_in > 0) w.out_net = eq[last - 1] - eq[n_in - 1];
                for (const auto& t : broker->closed_trades)
                    if (t.exit_bar_index >= n_in) {
                        ++w.out_trades;
                        if (t.profit > 0) ++w.out_winners;
                    }
                trades += w.out_trades;
                winners += w.out_winners;
                w.out_max_drawdown = dd.max;
                out_bars += span.out_to - span.in_to;
                in_bars += n_in;
                in_net += best.metrics.net_profit;
            }
        }
        // A window that traded nothing stays flat; one that failed has no
        // figures to draw, and a flat stretch would read as a result.
        if (!ran && stitched && !w.failed)
            for (std::uint64_t i = span.in_to; i < span.out_to; ++i) res.equity.emplace_back(bars[i].time, *stitched);
        res.windows.push_back(std::move(w));
    }

    WfSummary& s = res.summary;
    std::uint64_t with_values = 0, profitable = 0;
    for (const auto& w : res.windows) {
        s.out_net += w.out_net;
        if (w.failed) {
            ++s.failed_windows;
        } else if (w.values) {
            ++with_values;
            if (w.out_net > 0) ++profitable;
        }
    }
    s.out_trades = trades;
    s.out_percent_profitable = trades ? static_cast<double>(winners) / static_cast<double>(trades) * 100.0 : 0.0;
    DrawdownWalk dd;
    dd.add(s.initial_capital);
    for (const auto& [time, v] : res.equity) dd.add(v);
    s.out_max_drawdown = dd.max;
    s.efficiency = in_net > 0 && in_bars && out_bars
                       ? (s.out_net / static_cast<double>(out_bars)) / (in_net / static_cast<double>(in_bars)) * 100.0
                       : kWfNaN;
    s.profitable_windows =
        with_values ? static_cast<double>(profitable) / static_cast<double>(with_values) * 100.0 : 0.0;
    s.cancelled = cancelled || progress.stopped();
    return res;
}

}  // namespace orv::engine
