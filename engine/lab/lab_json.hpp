// The lab's results as the JSON documents the export writes, pretty printed
// with non-finite numbers as null: Monte Carlo and portfolio results member by
// member in their own order, optimizer and walk-forward results built as
// value trees whose keys print sorted.
#pragma once

#include <string>

#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"

namespace orv::engine {

std::string monte_carlo_json(const McResults& results);
std::string portfolio_json(const PortfolioResult& result);
std::string optimizer_json(const OptimizeSetup& setup, const OptimizeOutcome& outcome);
std::string walk_forward_json(const WfResults& results);

}  // namespace orv::engine
