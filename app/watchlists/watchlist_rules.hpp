// Rules over the watchlists that other parts of the window use: they read
// the lists and change nothing.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"
#include "core/symbol.hpp"

#include <span>
#include <vector>

namespace orv::app {

// Every symbol of every watchlist in order, section rows left out.
std::vector<core::Symbol> all_watchlist_symbols(std::span<const Watchlist> lists);

}  // namespace orv::app
