// Lab runs on their own thread, and the status line of their message.
#include "engine/lab/lab_job.hpp"

#include <fmt/format.h>

#include "base/thread.hpp"

namespace orv::engine {

std::expected<LabJob, std::string> start_lab_job(LabMode kind, LabBody body, std::function<void()> repaint) {
    auto [tx, rx] = base::make_channel<LabDone>();
    auto progress = std::make_shared<LabProgress>();
    base::NamedThread::End thread_end;
    try {
        base::NamedThread thread("lab", [kind, body = std::move(body), tx = std::move(tx), progress,
                                         repaint = std::move(repaint)]() mutable {
            LabDone done{kind, std::unexpected(std::string())};
            try {
                done.result = body(*progress);
            } catch (...) {
                done = LabDone{LabMode::Optimize, std::unexpected(std::string("Something went wrong in the run."))};
            }
            tx.send(std::move(done));  // the interface may be gone; nothing to do then
            if (repaint) repaint();
        });
        thread_end = thread.end();
        thread.detach();
    } catch (const std::exception&) {
        return std::unexpected(std::string("Couldn't start the run."));
    }
    return LabJob{std::move(rx), std::chrono::steady_clock::now(), std::move(progress), std::move(thread_end)};
}

LabBody optimize_body(OptimizeSetup setup, std::shared_ptr<const std::vector<Bar>> bars, TrialEvaluator evaluate) {
    return [setup = std::move(setup), bars = std::move(bars),
            evaluate = std::move(evaluate)](LabProgress& progress) -> std::expected<LabOutcome, std::string> {
        progress.total.fetch_add(planned_evaluations(setup), std::memory_order_relaxed);
        auto out = optimizer_core(setup, *bars, evaluate, progress);
        if (!out) return std::unexpected(out.error().message);
        return OptimizeDone{setup, std::move(*out)};
    };
}

LabBody walk_forward_body(OptimizeSetup setup, WfSetup wf, std::shared_ptr<const std::vector<Bar>> bars,
                          BrokerRun run) {
    return [setup = std::move(setup), wf, bars = std::move(bars),
            run = std::move(run)](LabProgress& progress) -> std::expected<LabOutcome, std::string> {
        auto out = walk_forward(setup, wf, *bars, run, progress);
        if (!out) return std::unexpected(out.error().message);
        return std::move(*out);
    };
}

LabBody monte_carlo_body(std::vector<double> profits, McSetup setup, double initial_capital) {
    return [profits = std::move(profits), setup,
            initial_capital](LabProgress& progress) -> std::expected<LabOutcome, std::string> {
        auto out = monte_carlo(profits, setup, initial_capital, progress);
        if (!out) return std::unexpected(out.error().message);
        return std::move(*out);
    };
}

std::string lab_elapsed_text(double seconds) {
    // Rounded first, so 9.96 s reads "10.0 s" rather than switching forms.
    if (seconds < 10) return fmt::format("{:.1f} s", seconds);
    return fmt::format("{:.0f} s", seconds);
}

namespace {

// A line's end that tells the failed runs once, with the first one's own words.
std::string failed_runs_text(const TrialFailures& failed) {
    if (failed.count == 0) return ".";
    return fmt::format("; {} failed: {}", failed.count, failed.first);
}

}  // namespace

std::string lab_status_text(const LabDone& done, double seconds, bool stopped) {
    if (!done.result) return done.result.error();
    const std::string t = lab_elapsed_text(seconds);
    const std::string prefix = stopped ? "Stopped. " : "";
    return std::visit(
        [&](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, OptimizeDone>)
                return fmt::format("{}{} runs in {}{}", prefix, r.outcome.results.size(), t,
                                   failed_runs_text(trial_failures(r.outcome.results)));
            else if constexpr (std::is_same_v<R, WfResults>)
                return fmt::format("{}{} windows in {}{}", prefix, r.windows.size(), t, failed_runs_text(r.failures));
            else if constexpr (std::is_same_v<R, McResults>) return fmt::format("{} runs in {}.", r.runs, t);
            else if (r.couldnt_run.empty()) return fmt::format("{} symbols in {}.", r.result.legs.size(), t);
            else
                return fmt::format("{} symbols in {}; {} couldn't run.", r.result.legs.size(), t, r.couldnt_run.size());
        },
        *done.result);
}

}  // namespace orv::engine
