// The lab's results as the CSV tables the export writes: one table per run
// kind, lines ending in a line feed, text cells from the user or a symbol
// guarded against spreadsheet formulas.
#pragma once

#include <string>
#include <string_view>

#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"

namespace orv::engine {

// "Net profit", "Profit factor", ... as the lab shows an objective.
std::string_view objective_label(Objective objective);

std::string optimizer_csv(const OptimizeSetup& setup, const OptimizeOutcome& outcome);
std::string walk_forward_csv(const WfResults& results);
std::string monte_carlo_csv(const McResults& results);
std::string portfolio_csv(const PortfolioResult& result);

}  // namespace orv::engine
