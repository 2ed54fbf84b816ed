// The "Depth of market" widget: the active symbol's order book as a price
// ladder, asks above and bids below the last price, asked of the hub about
// once a second. A click in the Buy or Sell column places a paper limit or
// stop order at that level.
#pragma once

#include "app/side/side_state.hpp"
#include "app/ui/painter.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::data {
struct HubHandles;
}
namespace orv::data::ev {
struct OrderBook;
}
namespace orv::engine {
struct Account;
}

namespace orv::app {

struct Chart;
struct HubEventsState;
struct PanelEnv;

// What the ladder reads and asks with: the active chart (its symbol, its own
// last price), the hub and its answers, the paper account a click places an
// order on and the paper status line that tells how it went. The currency of
// a symbol and the saving of the accounts belong to the paper room; the
// caller fills them in.
struct DomContext {
    DomState& dom;
    const Chart& chart;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    engine::Account& paper_account;
    std::string& paper_status;
    std::function<std::string(std::string_view symbol)> symbol_currency;
    std::function<void()> save_paper;
};

// Decimal places of a tick size, 0 to 10.
int dom_decimals(double tick);
// Levels shown a side for an available height: half the rows, at least 2.
int dom_levels_per_side(float height);
// A Buy at or under the last price, or a Sell at or over it, rests as a limit; otherwise a stop.
bool dom_is_limit(bool buy, double price, double last);
// "Buy Limit 1 at 101.25".
std::string dom_order_text(bool buy, bool limit, double qty, double price, int decimals);

void take_order_book(DomState& s, const data::ev::OrderBook& reply);

void dom_widget(const DomContext& cx, PanelEnv& env, Rect area);

}  // namespace orv::app
