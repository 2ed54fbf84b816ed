// What the symbol search does with a symbol: the recent-symbols list, and the
// chosen symbol, which the dialog hands back for the window to open, compare
// or add as its target says.
#pragma once

#include "app/dialogs/symbol/symbol_state.hpp"
#include "core/symbol.hpp"
#include "core/store_write.hpp"

#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct DialogsState;

// The cached recent symbols, read from the workspace on first use.
const std::vector<core::Symbol>& recent_symbols_list(DialogsState& dialogs, core::Workspace& workspace);
// Puts the symbol first in the recent symbols, in memory and in the workspace.
void remember_recent_symbol(core::StoreWrite can_write, DialogsState& dialogs, core::Workspace& workspace,
                            const core::Symbol& symbol);

// A symbol the user chose and what for; the window carries it out.
struct SymbolChoice {
    core::Symbol symbol;
    SymbolTarget target = SymbolTarget::OpenOnChart;
};

}  // namespace orv::app
