#include "app/dialogs/symbol/symbol_choice.hpp"

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/chart_slots.hpp"
#include "app/layout_ops.hpp"
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kRecentSymbolsKey = "recent_symbols";

}  // namespace

const std::vector<core::Symbol>& recent_symbols_list(App& app) {
    std::optional<std::vector<core::Symbol>>& cached = app.dialogs.recent_symbols;
    if (!cached) {
        auto stored = core::get_setting(app.workspace, kRecentSymbolsKey);
        cached = stored && *stored ? read_recent_symbols(**stored) : std::vector<core::Symbol>{};
    }
    return *cached;
}

void carry_out_symbol_choice(App& app, const core::Symbol& symbol, SymbolTarget target) {
    std::vector<core::Symbol> recent = push_recent_symbol(recent_symbols_list(app), symbol);
    // Lost, the recent list is only shorter next start; this run keeps it in memory.
    (void)core::put_setting(app.workspace, kRecentSymbolsKey, recent_symbols_json(recent));
    app.dialogs.recent_symbols = std::move(recent);
    switch (target) {
        case SymbolTarget::CompareSameScale: chart_add_compare(app, symbol, CompareMode::Percent); break;
        case SymbolTarget::CompareNewScale: chart_add_compare(app, symbol, CompareMode::Scale); break;
        case SymbolTarget::CompareNewPane: chart_add_compare(app, symbol, CompareMode::Pane); break;
        case SymbolTarget::OpenOnChart: set_symbol_in_layout(app, symbol); break;
        case SymbolTarget::AddToWatchlist: watchlist_add_symbol(app, symbol); break;
    }
}

}  // namespace orv::app
