// What the symbol search does with a symbol: the recent-symbols list, the
// chosen symbol carried out by the dialog's target.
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

}  // namespace orv::app
