// The symbol search dialog's body over its narrow context; what the user asks
// beyond the dialog (a watchlist star, the chosen symbol) comes back in
// SymbolSearchOut for the window to carry out after the frame's body.
#pragma once

#include "app/dialogs/symbol/symbol_choice.hpp"
#include "app/dialogs/symbol/symbol_state.hpp"
#include "core/store_write.hpp"

#include <optional>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct DialogEnv;
struct DialogsState;
struct HubEventsState;
struct LogoState;
struct WatchlistsState;

struct SymbolSearchContext {
    // The recent symbols and the newest search serial.
    DialogsState& dialogs;
    core::Workspace& workspace;
    // Searches and quote peeks go out here; their answers come back in hub_state.
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    const WatchlistsState& watchlists;
    const LogoState& logos;
};

struct SymbolSearchOut {
    std::optional<core::Symbol> toggle_star;  // on the active watchlist, added or taken off
    std::optional<SymbolChoice> chosen;       // already first in the recent symbols
};

// True when the dialog closed itself (a symbol chosen).
bool symbol_search_body(core::StoreWrite can_write, SymbolDialog& d, const SymbolSearchContext& cx, DialogEnv& env,
                        SymbolSearchOut& out);

}  // namespace orv::app
