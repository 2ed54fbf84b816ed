// Walk-forward: the optimiser searches each in-sample window, its best inputs
// run on the bars after it, and those out-of-sample stretches are joined into
// one equity curve and one summary.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/lab/optimizer.hpp"

namespace orv::engine {

struct WfSetup {
    std::uint64_t in_sample = 500;
    std::uint64_t out_sample = 100;
    bool anchored = false;
};

// Bar positions of one step: in-sample [in_from, in_to), out-of-sample [in_to, out_to).
struct WfSpan {
    std::uint64_t in_from = 0, in_to = 0, out_to = 0;
    friend bool operator==(const WfSpan&, const WfSpan&) = default;
};

struct WfWindow {
    WfSpan span;
    std::pair<std::int64_t, std::int64_t> in_time{0, 0};
    std::pair<std::int64_t, std::int64_t> out_time{0, 0};
    std::optional<std::vector<InputValue>> values;
    TrialMetrics in_sample;
    double in_score = 0;
    double out_net = 0;
    std::uint64_t out_trades = 0;
    std::uint64_t out_winners = 0;
    double out_max_drawdown = 0;
    // Its out-of-sample run failed, or every run of its search did: it has
    // no out-of-sample figures and no stretch of the stitched curve.
    bool failed = false;
};

struct WfSummary {
    double initial_capital = 0;
    double out_net = 0;
    std::uint64_t out_trades = 0;
    double out_percent_profitable = 0;
    double out_max_drawdown = 0;
    double efficiency = 0;
    double profitable_windows = 0;  // of the windows with values that did not fail
    std::uint64_t failed_windows = 0;
    bool cancelled = false;
};

struct WfResults {
    OptimizeSetup setup;
    std::vector<WfWindow> windows;
    std::vector<std::pair<std::int64_t, double>> equity;  // bar open time, stitched equity
    WfSummary summary;
    // The runs that failed, in-sample and out-of-sample, with the first one's words.
    TrialFailures failures;
};

// The steps over `bars` bars, or the "Not enough bars" refusal.
base::Result<std::vector<WfSpan>> walk_forward_windows(std::uint64_t bars, const WfSetup& wf);

base::Result<WfResults> walk_forward(const OptimizeSetup& setup, const WfSetup& wf, std::span<const Bar> bars,
                                     const BrokerRun& run, LabProgress& progress);

}  // namespace orv::engine
