// The day's prices brought into the map's tiles between full overview
// requests: each tile moves to its new price, its longer-period changes and
// market cap follow, and its extended-hours quote is replaced. The tiles and
// the live quotes are kept in agreement both ways.
#pragma once

#include "data/overview/records.hpp"

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv::data {
struct DayPriceMap;
}

namespace orv::app {

struct LiveQuote;
using OverviewMarkets = std::map<data::MarketScope, std::shared_ptr<const data::OverviewData>>;

// A copy of `data` with every item that has a row in `prices` (by its quote symbol) re-based.
std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices);

// A live price of a symbol moves its tile in every market that shows it, so
// the map's hover card says what the watchlist and the chart say.
void apply_live_price(OverviewMarkets& markets, std::string_view symbol_id, double last, double previous_close);

// The sidebar's quote rows take a published price (symbol id, last, previous close).
using QuoteRowUpdate = std::function<void(std::string_view symbol_id, double last, double previous_close)>;

// After new tiles of `market` arrived: a tile of a symbol the quote watch
// streams (`watched`) takes that symbol's live quote, which is the newer
// price; every other tile with a price and a usable day change becomes a live
// quote itself (its previous close worked back from the change), handed to
// the sidebar's rows too, so the watchlists, the symbol search and the charts
// show the map's prices for the symbols nobody streams.
void apply_overview_quotes(OverviewMarkets& markets, data::MarketScope market, std::span<const std::string> watched,
                           std::unordered_map<std::string, LiveQuote>& live_quotes, const QuoteRowUpdate& update_row);

}  // namespace orv::app
