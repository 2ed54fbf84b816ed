// Changes to the watchlists from anywhere in the window: each one is written
// to the workspace at once, so none lives only in memory.
#pragma once

#include "core/symbol.hpp"

#include <string_view>

namespace orv::app {

class App;

// Whether the active watchlist holds the symbol.
bool active_watchlist_has(const App& app, std::string_view symbol_id);
// Adds the symbol to the active watchlist (once) and saves the watchlists.
void watchlist_add_symbol(App& app, const core::Symbol& symbol);
// Removes every entry of the symbol from the active watchlist, or adds it.
void toggle_watchlist_symbol(App& app, const core::Symbol& symbol);
// Writes every watchlist; a failure becomes a notice.
void save_watchlists(App& app);

}  // namespace orv::app
