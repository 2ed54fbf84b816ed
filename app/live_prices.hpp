// The prices the window reads across its charts and the hub's live quotes:
// each chart's newest close folded into the quotes, the latest price of a
// symbol. The alerts, the paper account and the order book ask for the latest
// price; the App's own operations call these over all its charts.
#pragma once

#include "app/hub_events_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct Chart;

// A chart close that moved a live quote.
struct QuoteUpdate {
    std::string symbol_id;
    double last = 0;
    double prev_close = 0;
    friend bool operator==(const QuoteUpdate&, const QuoteUpdate&) = default;
};

// Each chart's newest close into the live quotes of symbols the hub doesn't
// quote; only existing entries change. Returns the changes in chart order.
std::vector<QuoteUpdate> chart_closes_into_quotes(std::span<Chart* const> charts, HubEventsState& state);

// The latest price of a symbol: the active chart's own close for its symbol,
// else the live quote; none rather than a made-up price.
std::optional<double> latest_price(const Chart& active, const HubEventsState& state, std::string_view symbol_id);

}  // namespace orv::app
