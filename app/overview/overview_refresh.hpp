// Keeping the shown market overview fresh without user action: the overview
// again when the market trades and the data has aged (or a failure has
// cooled down), the tiles' day prices every 30 s while it trades, and the
// next wake-up of the frame.
#pragma once

#include "app/hub_events_state.hpp"
#include "data/scopes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::data {
struct OverviewItem;
}

namespace orv::app {

// What the overview view keeps besides the answers themselves.
struct OverviewRefreshState {
    data::MarketScope market = data::MarketScope::Us;
    std::uint64_t request_counter = 0;  // ids of overview and day-price requests
    std::map<data::MarketScope, Instant> overview_sent_at;
};

struct OverviewRefreshPlan {
    bool request_overview = false;
    // Set: stamp the day-prices time; a non-empty list also goes to the hub.
    std::optional<std::vector<std::string>> day_prices;
    double repaint_after_s = 1.0;  // never below 1 s
};

// Whether the market counts as trading at `now_ms`, and whether it was open
// at some time between `since_ms` and `now_ms`.
bool overview_market_trading(data::MarketScope market, std::int64_t now_ms);
bool overview_market_open_between(data::MarketScope market, std::int64_t since_ms, std::int64_t now_ms);

// The symbols the tiles' prices are asked for, in tile order: each tile's
// quote symbol, tiles without one left out.
std::vector<std::string> overview_row_symbols(std::span<const data::OverviewItem> rows);

OverviewRefreshPlan plan_overview_refresh(const HubEventsState& hub, data::MarketScope market, std::int64_t now_ms,
                                          Instant now);

// Sends the overview request for a market unless one went out less than 90 s ago.
void request_market_overview(OverviewRefreshState& state, HubEventsState& hub,
                             const std::optional<data::HubHandles>& handles, data::MarketScope market, Instant now);

}  // namespace orv::app
