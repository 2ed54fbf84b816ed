// The strategy.* built-ins: orders handed to the running strategy's broker,
// cancellations and settings, and the read-outs of its position and trades.
// Every member but strategy.closedtrades.first_index needs a broker.
#pragma once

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

// Whether the name is one of the order built-ins or read-outs handled here.
bool is_strategy_builtin(std::string_view name);

// One call: `broker` is null in a script declared with indicator(); `close` is the
// current bar's close, at which open profits are valued.
PineResult<Value> strategy_call(std::string_view name, engine::Broker* broker, std::span<const Value> args,
                                double close);

}  // namespace orv::pine
