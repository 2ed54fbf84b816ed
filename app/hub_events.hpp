// The one place that drains the data hub's events: each kind is routed by
// kind and request id to the module that owns it.
#pragma once

#include "app/hub_events_state.hpp"
#include "data/hub_messages.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;

// What the router may touch: the charts in routing order (the active chart
// first, then the layout's other charts), the router's state and the clocks.
struct HotlistsState;

struct HubTargets {
    std::vector<Chart*> charts;
    HubEventsState* state = nullptr;
    bool demo = false;
    std::int64_t now_ms = 0;
    Instant now{};
    HotlistsState* hotlists = nullptr;  // the movers rows every quote keeps current
    // The symbols of the quote watch: their map tiles take the live quotes, the other tiles give theirs.
    const std::vector<std::string>* quote_ids = nullptr;
};

void route_hub_event(HubTargets& targets, data::HubEvent event);

// A live price the frame took from a chart's own close: the map tiles of that
// symbol and its sidebar rows move to it, as they do for a quote from the hub.
void spread_live_price(HubTargets& targets, std::string_view symbol_id, double last, double prev_close);

// Drains the hub's channel without blocking and routes every event, in order.
void apply_hub_events(App& app);

// The charts of the application in routing order.
std::vector<Chart*> charts_in_order(App& app);

}  // namespace orv::app
