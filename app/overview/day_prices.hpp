// The day's prices brought into the map's tiles between full overview
// requests: each tile moves to its new price, its longer-period changes and
// market cap follow, and its extended-hours quote is replaced.
#pragma once

#include "data/overview/records.hpp"

#include <map>
#include <memory>
#include <string_view>

namespace orv::data {
struct DayPriceMap;
}

namespace orv::app {

// A copy of `data` with every item that has a row in `prices` (by its quote symbol) re-based.
std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices);

// A live price of a symbol moves its tile in every market that shows it, so
// the map's hover card says what the watchlist and the chart say.
void apply_live_price(std::map<data::MarketScope, std::shared_ptr<const data::OverviewData>>& markets,
                      std::string_view symbol_id, double last, double previous_close);

}  // namespace orv::app
