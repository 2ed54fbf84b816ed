// A lab run on its own thread ("lab"): the one message it sends when it ends,
// the job the interface keeps while it runs, and the status line the
// interface shows for the message.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/thread.hpp"
#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/optimizer.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"

namespace orv::engine {

struct OptimizeDone {
    OptimizeSetup setup;
    OptimizeOutcome outcome;
};
// A portfolio run's result and the tickers of the symbols that couldn't run.
struct PortfolioDone {
    PortfolioResult result;
    std::vector<std::string> couldnt_run;
};
using LabOutcome = std::variant<OptimizeDone, WfResults, McResults, PortfolioDone>;

// The one message of a run: its outcome, or the text the user reads.
struct LabDone {
    LabMode kind = LabMode::Optimize;
    std::expected<LabOutcome, std::string> result;
};

struct LabJob {
    base::Receiver<LabDone> done;
    std::chrono::steady_clock::time_point started;
    std::shared_ptr<LabProgress> progress;
    base::NamedThread::End thread_end;  // the run's thread, which its owner outlives
};

using LabBody = std::move_only_function<std::expected<LabOutcome, std::string>(LabProgress&)>;

// Starts `body` on a thread named "lab"; it sends one `LabDone` of `kind`
// (a body that throws sends the Optimize kind with "Something went wrong in
// the run.") and then calls `repaint`. The error is "Couldn't start the run."
// when no thread can be made.
std::expected<LabJob, std::string> start_lab_job(LabMode kind, LabBody body, std::function<void()> repaint);

// The optimiser's run: plans its total, then searches all the bars.
LabBody optimize_body(OptimizeSetup setup, std::shared_ptr<const std::vector<Bar>> bars, TrialEvaluator evaluate);
LabBody walk_forward_body(OptimizeSetup setup, WfSetup wf, std::shared_ptr<const std::vector<Bar>> bars, BrokerRun run);
LabBody monte_carlo_body(std::vector<double> profits, McSetup setup, double initial_capital);

// "3.2 s" under ten seconds, "42 s" from ten on.
std::string lab_elapsed_text(double seconds);
// The status line for a finished run; `stopped` is whether stop was pressed.
// Errors are shown as they are.
std::string lab_status_text(const LabDone& done, double seconds, bool stopped);

}  // namespace orv::engine
