#include "app/dialogs/symbol/symbol_choice.hpp"

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/chart_slots.hpp"
#include "app/multi/layout_ops.hpp"
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kRecentSymbolsKey = "recent_symbols";

void save_watchlists(App& app) { store_watchlists(app); }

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
        case SymbolTarget::AddToWatchlist: watchlist_add_from_dialog(app, symbol); break;
    }
}

bool active_watchlist_has(const App& app, std::string_view symbol_id) {
    const WatchlistsState& w = app.watchlists;
    if (w.active >= w.lists.size()) return false;
    return std::ranges::any_of(w.lists[w.active].items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol_id;
    });
}

void watchlist_add_from_dialog(App& app, const core::Symbol& symbol) {
    WatchlistsState& w = app.watchlists;
    // Without an active watchlist there is nothing to add to.
    if (w.active >= w.lists.size()) return;
    if (active_watchlist_has(app, symbol.id)) return;
    w.lists[w.active].items.emplace_back(symbol);
    save_watchlists(app);
}

void toggle_watchlist_symbol(App& app, const core::Symbol& symbol) {
    if (!active_watchlist_has(app, symbol.id)) {
        watchlist_add_from_dialog(app, symbol);
        return;
    }
    auto& items = app.watchlists.lists[app.watchlists.active].items;
    std::erase_if(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol.id;
    });
    save_watchlists(app);
}

}  // namespace orv::app
