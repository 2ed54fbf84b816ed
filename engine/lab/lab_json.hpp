// The lab's results as the JSON documents the export writes: pretty printed,
// members in the records' own order, non-finite numbers as null.
#pragma once

#include <string>

#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/portfolio.hpp"

namespace orv::engine {

std::string monte_carlo_json(const McResults& results);
std::string portfolio_json(const PortfolioResult& result);

}  // namespace orv::engine
