// Running an operation on any chart of the layout: the chart is moved into the
// active slot for the operation and moved back afterwards. Also what the
// application reads across all its charts: closes into live quotes, the
// latest price of a symbol.
#pragma once

#include "app/hub_events_state.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;
struct Chart;

// Runs `op` with the chart at `index` in the active slot; the charts are put
// back before a failure of `op` is passed on. An index without a chart is skipped.
void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op);

// The strategy tester over the layout: the active chart, then every other one.
void run_strategy_testers(App& app, std::int64_t now_ms);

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
// Hub events first, then the chart closes (none in demo mode).
std::vector<QuoteUpdate> sync_chart_closes_to_quotes(App& app);

// The latest price of a symbol: the active chart's own close for its symbol,
// else the live quote; none rather than a made-up price.
std::optional<double> latest_price(const Chart& active, const HubEventsState& state, std::string_view symbol_id);
std::optional<double> latest_price(const App& app, std::string_view symbol_id);

}  // namespace orv::app
