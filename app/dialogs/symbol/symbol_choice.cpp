/*
 * Keeps the recent symbols in the dialogs' state as a cache over one workspace setting, filled on
 * first use and replaced with each remembered symbol.
 */
#include "app/dialogs/symbol/symbol_choice.hpp"

#include "app/dialogs/dialogs_state.hpp"
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kRecentSymbolsKey = "recent_symbols";

}  // namespace

const std::vector<core::Symbol>& recent_symbols_list(DialogsState& dialogs, core::Workspace& workspace) {
    std::optional<std::vector<core::Symbol>>& cached = dialogs.recent_symbols;
    // An absent or unreadable setting caches an empty list, so the store isn't asked again.
    if (!cached) {
        auto stored = core::get_setting(workspace, kRecentSymbolsKey);
        cached = stored && *stored ? read_recent_symbols(**stored) : std::vector<core::Symbol>{};
    }
    return *cached;
}

void remember_recent_symbol(core::StoreWrite can_write, DialogsState& dialogs, core::Workspace& workspace,
                            const core::Symbol& symbol) {
    std::vector<core::Symbol> recent = push_recent_symbol(recent_symbols_list(dialogs, workspace), symbol);
    // Lost, the recent list is only shorter next start; this run keeps it in memory.
    (void)core::put_setting(can_write, workspace, kRecentSymbolsKey, recent_symbols_json(recent));
    // Replaces the list that references from recent_symbols_list look at, so don't hold their
    // elements across this call.
    dialogs.recent_symbols = std::move(recent);
}

}  // namespace orv::app
