// A portfolio run's legs (one strategy run per symbol) combined into one
// result: a row per symbol, the summed equity on a common time line, figures
// of that curve and of all trades, and the correlation between the legs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/broker.hpp"
#include "engine/lab/optimizer.hpp"

namespace orv::engine {

struct PortfolioLegRun {
    std::string ticker;
    std::vector<Bar> bars;
    Broker broker;
};

struct PortfolioLeg {
    std::string symbol;
    double capital = 0;
    TrialMetrics summary;
    double buy_hold_pct = 0;
};

struct PortfolioResult {
    std::vector<PortfolioLeg> legs;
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
    std::vector<std::vector<double>> correlation;
};

PortfolioResult combine_portfolio(std::span<const PortfolioLegRun> legs);

// The number of different symbol ids in a universe (the same symbol listed
// twice is one leg, not two).
std::size_t distinct_symbol_count(std::span<const std::string> ids);

}  // namespace orv::engine
