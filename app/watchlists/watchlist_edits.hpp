// Changes to the watchlists that other features ask for; each keeps the
// stored lists in step with the ones in memory.
#pragma once

#include "app/watchlists/watchlists_state.hpp"

namespace orv::app {

class App;

// Puts the symbol at the end of the list's first group (before the second
// section header, else last); false when the list already holds its id.
bool add_symbol_to_first_group(std::vector<WatchlistItem>& items, const core::Symbol& symbol);

// The active chart's symbol into the active list's first group, then stored.
void add_chart_symbol_to_watchlist(App& app);

}  // namespace orv::app
