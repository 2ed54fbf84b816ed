#include "app/watchlists/watchlist_edit.hpp"

#include "app/app.hpp"
#include "app/notes/save_notice.hpp"
#include "app/watchlists/watchlists_store.hpp"

#include <algorithm>

namespace orv::app {

bool active_watchlist_has(const App& app, std::string_view symbol_id) {
    const WatchlistsState& w = app.watchlists;
    if (w.active >= w.lists.size()) return false;
    return std::ranges::any_of(w.lists[w.active].items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol_id;
    });
}

void watchlist_add_symbol(App& app, const core::Symbol& symbol) {
    WatchlistsState& w = app.watchlists;
    // Without an active watchlist there is nothing to add to.
    if (w.active >= w.lists.size()) return;
    if (active_watchlist_has(app, symbol.id)) return;
    w.lists[w.active].items.emplace_back(symbol);
    save_watchlists(app);
}

void toggle_watchlist_symbol(App& app, const core::Symbol& symbol) {
    if (!active_watchlist_has(app, symbol.id)) {
        watchlist_add_symbol(app, symbol);
        return;
    }
    auto& items = app.watchlists.lists[app.watchlists.active].items;
    std::erase_if(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol.id;
    });
    save_watchlists(app);
}

void save_watchlists(App& app) {
    note_save(app.notes, "watchlists", watchlists_store_write(app.workspace, app.watchlists));
}

}  // namespace orv::app
