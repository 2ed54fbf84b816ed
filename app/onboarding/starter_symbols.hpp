// The five markets of the first-run question and the seven well-known
// symbols each one starts with.
#pragma once

#include "app/onboarding/onboarding_state.hpp"
#include "core/symbol.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr MarketChoice kAllMarkets[] = {MarketChoice::Crypto, MarketChoice::UsMarkets,
                                               MarketChoice::IndianMarkets, MarketChoice::Forex,
                                               MarketChoice::Commodities};

std::string_view market_display_name(MarketChoice market);
// The market's glyph of the icon font.
char32_t market_icon(MarketChoice market);

// A starter record: the texts as given, no minimum quantity, and the time
// zone of the id's exchange.
core::Symbol make_starter_symbol(std::string_view id, std::string_view description, core::AssetClass kind,
                                 std::string_view currency, double tick_size);
// A fresh list of the market's starters, in the order the cards show them.
std::vector<core::Symbol> starter_symbols(MarketChoice market);
core::Symbol first_starter_symbol(MarketChoice market);
// True when no starter list of `markets` holds `id` (exact comparison).
bool not_in_starter_symbols(std::span<const MarketChoice> markets, std::string_view id);
// Every symbol of the starter lists of the chosen markets, market by market.
std::vector<core::Symbol> market_starter_symbols(std::span<const MarketChoice> markets);

}  // namespace orv::app
