// The Hotlists widget: the day's gainers, losers or most traded symbols of
// one market, asked of the hub every minute while open (every 15 s after a
// failure), kept current by live prices, opening a symbol when clicked.
#pragma once

#include "app/side/side_state.hpp"
#include "app/ui/painter.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::core {
struct Symbol;
}
namespace orv::data {
struct HubHandles;
}
namespace orv::data::ev {
struct Movers;
}

namespace orv::app {

struct HubEventsState;
struct PanelEnv;
struct LiveQuote;

// What the widget reads and asks with: the hub and its answers, and the
// symbols the quote watch already covers; a listed symbol outside it sets
// `rebuild_quote_watch`.
struct HotlistsContext {
    HotlistsState& hotlists;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    const std::vector<std::string>& watched_quote_ids;
    bool& rebuild_quote_watch;
};

// Whether the widget asks the hub in this frame.
bool hotlists_due(const HotlistsState& s, SideInstant now);
// Marks the request sent: a new selection shows loading, a refresh keeps the rows.
void hotlists_mark_requested(HotlistsState& s, SideInstant now);
void hotlists_choose_market(HotlistsState& s, std::uint8_t market);

// "+1.25%", "-0.40%", "0.00%"; "—" when missing.
std::string quote_change_text(double change);
// Five decimals below 1, two otherwise; "—" when missing.
std::string quote_last_text(double last);

// One price applied to every row of that exact symbol id.
void update_quote_row(HotlistsState& s, std::string_view symbol_id, double last, double prev_close);
// A movers reply taken into the widget, with the live prices already held.
void take_movers_reply(HotlistsState& s, const data::ev::Movers& reply,
                       const std::unordered_map<std::string, LiveQuote>& live);

// Draws the widget; the symbol clicked, which the caller opens in the layout.
std::optional<core::Symbol> hotlists_widget(HotlistsContext cx, PanelEnv& env, Rect area);

}  // namespace orv::app
