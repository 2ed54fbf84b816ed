// The "Depth of market" widget: the active symbol's order book as a price
// ladder, asks above and bids below the last price, asked of the hub about
// once a second. A click in the Buy or Sell column places a paper limit or
// stop order at that level.
#pragma once

#include "app/side/side_state.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <string>

namespace orv::data::ev {
struct OrderBook;
}

namespace orv::app {

class App;
struct PanelEnv;

// Decimal places of a tick size, 0 to 10.
int dom_decimals(double tick);
// Levels shown a side for an available height: half the rows, at least 2.
int dom_levels_per_side(float height);
// A Buy at or under the last price, or a Sell at or over it, rests as a limit; otherwise a stop.
bool dom_is_limit(bool buy, double price, double last);
// "Buy Limit 1 at 101.25".
std::string dom_order_text(bool buy, bool limit, double qty, double price, int decimals);

void take_order_book(DomState& s, const data::ev::OrderBook& reply);

void dom_widget(App& app, PanelEnv& env, Rect area);

}  // namespace orv::app
