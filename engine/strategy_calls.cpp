// Shared strategy built-in rules.
#include "engine/strategy_calls.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::engine {

void place_exit(Broker& broker, BrokerOrder exit_order) {
    exit_order.kind = OrderKind::Exit;
    // Has to come before the order is moved into resolve_order_qty, while the pending exit it
    // replaces can still be found.
    carry_trailing_state(broker, exit_order);
    resolve_order_qty(broker, std::move(exit_order));
}

bool place_close(Broker& broker, std::string entry_id, double qty_percent, std::optional<double> qty,
                 std::string comment, bool immediately) {
    // Asked first, because the next statement moves entry_id away.
    if (!has_open_entry(broker, entry_id)) return false;
    BrokerOrder order = new_broker_order(std::move(entry_id), OrderKind::Close, true);
    // std::clamp would pass a NaN through, so it is replaced beforehand; 150 becomes 100 and -5
    // becomes 0.
    order.qty_percent = std::isnan(qty_percent) ? 100.0 : std::clamp(qty_percent, 0.0, 100.0);
    order.qty = qty;
    order.comment = std::move(comment);
    order.immediately = immediately;
    resolve_order_qty(broker, std::move(order));
    return true;
}

bool place_close_all(Broker& broker, std::string comment, bool immediately) {
    if (broker.entries.empty()) return false;
    // The empty id ties the order to no single entry; the quantity fields stay as new_broker_order
    // set them.
    BrokerOrder order = new_broker_order("", OrderKind::Close, true);
    order.comment = std::move(comment);
    order.immediately = immediately;
    resolve_order_qty(broker, std::move(order));
    return true;
}

AllowedDirection allowed_direction_from_text(std::string_view text) {
    // Matches the whole text exactly; an empty or unknown text allows both directions.
    if (text == "strategy.direction.short") return AllowedDirection::Short;
    if (text == "strategy.direction.long") return AllowedDirection::Long;
    return AllowedDirection::All;
}

}  // namespace orv::engine
