// The strategy.* built-ins: orders handed to the running strategy's broker,
// cancellations and settings, and the read-outs of its position and trades.
// Every member but strategy.closedtrades.first_index needs a broker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/broker.hpp"
#include "pine/error.hpp"
#include "pine/value.hpp"

namespace orv::pine {

inline constexpr std::string_view kStrategyGateError =
    "strategy.* needs strategy(\u2026) instead of indicator(\u2026) at the top.";

// Every name these built-ins answer to.
inline constexpr std::array<std::string_view, 64> kStrategyBuiltins = {
    "strategy.entry",
    "strategy.order",
    "strategy.exit",
    "strategy.close",
    "strategy.close_all",
    "strategy.cancel",
    "strategy.cancel_all",
    "strategy.risk.allow_entry_in",
    "strategy.default_entry_qty",
    "strategy.position_size",
    "strategy.position_avg_price",
    "strategy.position_entry_name",
    "strategy.equity",
    "strategy.initial_capital",
    "strategy.netprofit",
    "strategy.netprofit_percent",
    "strategy.openprofit",
    "strategy.openprofit_percent",
    "strategy.grossprofit",
    "strategy.grossloss",
    "strategy.closedtrades",
    "strategy.opentrades",
    "strategy.wintrades",
    "strategy.losstrades",
    "strategy.eventrades",
    "strategy.max_drawdown",
    "strategy.max_runup",
    "strategy.max_contracts_held_all",
    "strategy.max_contracts_held_long",
    "strategy.max_contracts_held_short",
    "strategy.avg_trade",
    "strategy.avg_winning_trade",
    "strategy.avg_losing_trade",
    "strategy.avg_trade_percent",
    "strategy.closedtrades.first_index",
    "strategy.closedtrades.entry_price",
    "strategy.closedtrades.exit_price",
    "strategy.closedtrades.entry_bar_index",
    "strategy.closedtrades.exit_bar_index",
    "strategy.closedtrades.entry_time",
    "strategy.closedtrades.exit_time",
    "strategy.closedtrades.entry_id",
    "strategy.closedtrades.exit_id",
    "strategy.closedtrades.entry_comment",
    "strategy.closedtrades.exit_comment",
    "strategy.closedtrades.profit",
    "strategy.closedtrades.profit_percent",
    "strategy.closedtrades.commission",
    "strategy.closedtrades.size",
    "strategy.closedtrades.max_runup",
    "strategy.closedtrades.max_drawdown",
    "strategy.closedtrades.max_runup_percent",
    "strategy.closedtrades.max_drawdown_percent",
    "strategy.opentrades.entry_price",
    "strategy.opentrades.entry_bar_index",
    "strategy.opentrades.entry_time",
    "strategy.opentrades.entry_id",
    "strategy.opentrades.entry_comment",
    "strategy.opentrades.size",
    "strategy.opentrades.profit",
    "strategy.opentrades.profit_percent",
    "strategy.opentrades.commission",
    "strategy.opentrades.max_runup",
    "strategy.opentrades.max_drawdown",
};

// Whether the name is one of the order built-ins or read-outs handled here.
bool is_strategy_builtin(std::string_view name);

// One call: `broker` is null in a script declared with indicator(); `close` is the
// current bar's close, at which open profits are valued. `text_room` is what the
// script's memory budget has left: an order whose ids and comments need more
// (counted as the budget counts the broker's texts) is refused with the
// budget's message.
PineResult<Value> strategy_call(std::string_view name, engine::Broker* broker, std::span<const Value> args,
                                double close, std::uint64_t text_room = UINT64_MAX);

}  // namespace orv::pine
