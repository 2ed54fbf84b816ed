// Keeping the market map's rows and the live quotes in agreement: new rows of
// a market take the live quotes of the shown watchlist's symbols and publish
// every other row as a live quote; a new live price moves every row of its
// symbol in every market.
#pragma once

#include "app/hub_events_state.hpp"
#include "data/overview.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::app {

struct OverviewMarket {
    std::vector<data::OverviewQuote> rows;
    bool size_is_volume = false;  // the size figure is a traded volume, not a market value
};
using OverviewQuotes = std::unordered_map<std::uint8_t, OverviewMarket>;

// The sidebar's quote rows take a published price (symbol id, last, previous close).
using QuoteRowUpdate = std::function<void(std::string_view, double, double)>;

void apply_overview_quotes(OverviewQuotes& markets, std::uint8_t market,
                           const std::vector<std::string>& watchlist_quote_symbols,
                           std::unordered_map<std::string, LiveQuote>& live_quotes, const QuoteRowUpdate& update_row);
void apply_live_price(OverviewQuotes& markets, std::string_view symbol_id, double last, double previous_close);

}  // namespace orv::app
