// The strategy report: the figures of one finished run, computed from its
// broker and the bars it ran on. Pure; any thread may call it.
#pragma once

#include "engine/broker.hpp"

#include "base/json_write.hpp"

#include <cstdint>
#include <span>

namespace orv::engine {

// Statistics of one group of closed trades. Percent values are multiplied by
// 100; NaN marks a figure that is not defined.
struct TradeStats {
    double net_profit = 0;
    double gross_profit = 0;
    double gross_loss = 0;
    double profit_factor = 0;
    double commission = 0;
    std::uint64_t total_trades = 0;
    std::uint64_t winners = 0;
    std::uint64_t losers = 0;
    std::uint64_t even = 0;
    double percent_profitable = 0;
    double avg_trade = 0;
    double avg_trade_pct = 0;
    double avg_win = 0;
    double avg_loss = 0;
    double win_loss_ratio = 0;
    double largest_win = 0;
    double largest_win_pct_of_gross = 0;
    double largest_loss = 0;
    double largest_loss_pct_of_gross = 0;
    double avg_bars = 0;
    double avg_bars_win = 0;
    double avg_bars_loss = 0;
    double max_contracts = 0;
};

struct StrategyReport {
    double initial_capital = 0;
    TradeStats all;
    TradeStats long_;
    TradeStats short_;
    double open_pnl = 0;
    std::uint64_t open_trades = 0;
    double buy_hold_pnl = 0;
    double buy_hold_pct = 0;
    double outperformance = 0;
    double sharpe = 0;
    double sortino = 0;
    double cagr = 0;
    double return_on_capital = 0;
    double account_size_required = 0;
    double return_on_account_size = 0;
    double net_profit_pct_of_largest_loss = 0;
    double avg_margin_used = 0;
    double max_margin_used = 0;
    double margin_efficiency = 0;
    std::uint64_t margin_calls = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    double max_drawdown_intrabar = 0;
    double max_drawdown_intrabar_pct = 0;
    double avg_drawdown = 0;
    double avg_drawdown_bars = 0;
    double max_runup = 0;
    double max_runup_pct = 0;
    double max_runup_intrabar = 0;
    double max_runup_intrabar_pct = 0;
    double avg_runup = 0;
    double avg_runup_bars = 0;
    double return_of_max_drawdown = 0;
    double liquidated_volume = 0;
    double largest_liquidated_volume = 0;
};

StrategyReport compute_strategy_report(const Broker& broker, std::span<const Bar> bars);

// Episodes of falls (or rises) of an equity series.
struct EpisodeStats {
    double largest = 0;      // largest depth
    double mean_depth = 0;   // mean depth of the recorded episodes
    double mean_length = 0;  // mean length in values
};
// A move the sums' rounding explains (`money_slack` of the capital or the
// reference) is none: it neither opens nor deepens an episode.
EpisodeStats equity_drawdown_runup(std::span<const double> equity, bool falls, double capital = 0.0);

// The JSON form: fields in order as keys, counts as integers, non-finite
// numbers as null, a negative zero as -0.0.
void write_strategy_report(base::json::Writer& writer, const StrategyReport& report);
std::string strategy_report_to_json(const StrategyReport& report);

}  // namespace orv::engine
