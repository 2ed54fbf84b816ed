#include "app/watchlists/watchlist_edits.hpp"

#include "app/app.hpp"
#include "app/notes/save_notice.hpp"
#include "app/watchlists/watchlists_store.hpp"

#include <algorithm>

namespace orv::app {

bool add_symbol_to_first_group(std::vector<WatchlistItem>& items, const core::Symbol& symbol) {
    const bool held = std::ranges::any_of(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol.id;
    });
    if (held) return false;
    // A header in front names the first group; the next header ends it.
    auto start = items.begin();
    if (start != items.end() && std::holds_alternative<WatchlistSection>(*start)) ++start;
    const auto at = std::find_if(start, items.end(),
                                 [](const WatchlistItem& item) { return std::holds_alternative<WatchlistSection>(item); });
    items.insert(at, symbol);
    return true;
}

void add_chart_symbol_to_watchlist(App& app) {
    WatchlistsState& w = app.watchlists;
    if (w.active >= w.lists.size()) return;
    if (!add_symbol_to_first_group(w.lists[w.active].items, app.active_slot.chart.symbol)) return;
    note_save(app.notes, "watchlists", watchlists_store_write(app.workspace, w));
}

}  // namespace orv::app
