// The lab's results as the JSON documents the export writes, pretty printed
// with non-finite numbers as null: Monte Carlo and portfolio results member by
// member in their own order, optimizer and walk-forward results built as
// value trees whose keys print sorted.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"

namespace orv::engine {

std::string monte_carlo_json(const McResults& results);
std::string portfolio_json(const PortfolioResult& result);
std::string optimizer_json(const OptimizeSetup& setup, const OptimizeOutcome& outcome);
std::string walk_forward_json(const WfResults& results);

// What the agent reads of the lab: the current mode's label and status and
// a compact summary of that mode's stored result (null when there is none),
// printed pretty with keys in byte order.
struct LabSummarySource {
    LabMode mode = LabMode::Optimize;
    std::string_view status;
    const OptimizeSetup* optimizer_setup = nullptr;  // with optimizer_outcome
    const OptimizeOutcome* optimizer_outcome = nullptr;
    const WfResults* walk_forward = nullptr;
    const McResults* monte_carlo = nullptr;
    const PortfolioResult* portfolio = nullptr;
    std::span<const std::string> portfolio_errors;
};
std::string lab_summary_text(const LabSummarySource& source);

}  // namespace orv::engine
