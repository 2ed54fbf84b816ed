// What the symbol search does with a symbol: the recent-symbols list, the
// chosen symbol carried out by the dialog's target, and the watchlist toggle.
#pragma once

#include "app/dialogs/symbol/symbol_state.hpp"
#include "core/symbol.hpp"

#include <vector>

namespace orv::app {

class App;

// The cached recent symbols, read from the workspace on first use.
const std::vector<core::Symbol>& recent_symbols_list(App& app);
// Records the choice in the recent symbols, then opens, compares or adds it.
void carry_out_symbol_choice(App& app, const core::Symbol& symbol, SymbolTarget target);
// Whether the active watchlist holds the symbol.
bool active_watchlist_has(const App& app, std::string_view symbol_id);
// Removes every entry of the symbol from the active watchlist, or adds it.
void toggle_watchlist_symbol(App& app, const core::Symbol& symbol);
// Adds the symbol to the active watchlist (once) and saves the watchlists.
void watchlist_add_from_dialog(App& app, const core::Symbol& symbol);

}  // namespace orv::app
