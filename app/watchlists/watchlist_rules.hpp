// Rules over the watchlists that other parts of the window use: they read
// the lists and change nothing.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"
#include "core/symbol.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

// Copies of the symbol items, in order, sections left out.
std::vector<core::Symbol> watchlist_symbols(std::span<const WatchlistItem> items);
bool watchlist_has_symbol(std::span<const WatchlistItem> items, std::string_view symbol_id);

// Every symbol of every watchlist in order, section rows left out.
std::vector<core::Symbol> all_watchlist_symbols(std::span<const Watchlist> lists);

}  // namespace orv::app
