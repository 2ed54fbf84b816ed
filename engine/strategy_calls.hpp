// The rules the strategy built-ins of every script kind share on top of the
// broker's order operations, so Pine and the script host place the same orders.
#pragma once

#include "engine/broker.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::engine {

// strategy.exit: places the bracket, keeping the trailing state of the pending
// exit it replaces.
void place_exit(Broker& broker, BrokerOrder exit_order);

// strategy.close: a close order for the entries of `entry_id`, placed only
// while such an entry is open. The percent is clamped to 0..100 (NaN: 100).
// Returns whether an order was placed.
bool place_close(Broker& broker, std::string entry_id, double qty_percent, std::optional<double> qty,
                 std::string comment, bool immediately);

// strategy.close_all: a close order for every entry, placed only while one is open.
bool place_close_all(Broker& broker, std::string comment, bool immediately);

// strategy.risk.allow_entry_in: "strategy.direction.long" / ".short", else all.
AllowedDirection allowed_direction_from_text(std::string_view text);

}  // namespace orv::engine
