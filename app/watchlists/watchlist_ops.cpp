#include "app/watchlists/watchlist_ops.hpp"

#include "app/app.hpp"
#include "app/notes/save_notice.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/watchlists/watchlists_store.hpp"

#include <algorithm>

namespace orv::app {

std::vector<core::Symbol> watchlist_symbols(std::span<const WatchlistItem> items) {
    std::vector<core::Symbol> out;
    out.reserve(items.size());
    for (const WatchlistItem& item : items)
        if (const auto* s = std::get_if<core::Symbol>(&item)) out.push_back(*s);
    return out;
}

bool watchlist_has_symbol(std::span<const WatchlistItem> items, std::string_view symbol_id) {
    return std::ranges::any_of(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol_id;
    });
}

std::size_t chart_symbol_insert_at(std::span<const WatchlistItem> items) {
    std::size_t i = !items.empty() && std::holds_alternative<WatchlistSection>(items.front()) ? 1 : 0;
    for (; i < items.size(); ++i)
        if (std::holds_alternative<WatchlistSection>(items[i])) return i;
    return items.size();
}

Watchlist next_watchlist(std::span<const Watchlist> lists) {
    std::int64_t top = 0;
    for (const Watchlist& l : lists) top = std::max(top, l.id);
    return Watchlist{top + 1, "List " + std::to_string(lists.size() + 1), {}};
}

void store_watchlists(App& app) {
    // A failure is logged and told once; the lists in memory stay the truth.
    note_save(app.notes, "watchlists", watchlists_store_write(app.workspace, app.watchlists));
    refresh_watchlist_quotes(app);
}

bool active_watchlist_has(const App& app, std::string_view symbol_id) {
    const WatchlistsState& w = app.watchlists;
    return w.active < w.lists.size() && watchlist_has_symbol(w.lists[w.active].items, symbol_id);
}

void watchlist_add_symbol(App& app, const core::Symbol& symbol) {
    WatchlistsState& w = app.watchlists;
    // Without an active watchlist there is nothing to add to.
    if (w.active >= w.lists.size() || active_watchlist_has(app, symbol.id)) return;
    w.lists[w.active].items.emplace_back(symbol);
    store_watchlists(app);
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
    store_watchlists(app);
}

void new_watchlist(App& app) {
    WatchlistsState& w = app.watchlists;
    w.lists.push_back(next_watchlist(w.lists));
    w.active = w.lists.size() - 1;
    store_watchlists(app);
}

void add_chart_symbol_to_watchlist(App& app) {
    WatchlistsState& w = app.watchlists;
    if (w.active >= w.lists.size()) return;
    const core::Symbol& s = app.active_slot.chart.symbol;
    auto& items = w.lists[w.active].items;
    if (watchlist_has_symbol(items, s.id)) return;
    items.insert(items.begin() + std::ptrdiff_t(chart_symbol_insert_at(items)), WatchlistItem{s});
    store_watchlists(app);
}

void insert_watchlist_section_before(App& app, std::string_view id_ending, std::string_view title) {
    if (app.watchlists.active >= app.watchlists.lists.size()) return;
    std::vector<WatchlistItem>& items = app.watchlists.lists[app.watchlists.active].items;
    const auto at = std::ranges::find_if(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id.ends_with(id_ending);
    });
    if (at != items.end()) items.insert(at, WatchlistSection{std::string(title), false});
}

}  // namespace orv::app
