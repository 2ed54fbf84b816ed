// Changes to the watchlists that other features ask for: each one is made in
// memory and then every list is stored again (which also re-sends the quote
// watch). The pure list edits beside them are what the tests check.
#pragma once

#include "app/watchlists/watchlists_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;

// Copies of the symbol items, in order, sections left out.
std::vector<core::Symbol> watchlist_symbols(std::span<const WatchlistItem> items);
bool watchlist_has_symbol(std::span<const WatchlistItem> items, std::string_view symbol_id);

// Where the chart's symbol goes: at the end of the first group (before the
// first section header after a leading one), or at the end.
std::size_t chart_symbol_insert_at(std::span<const WatchlistItem> items);

// The next list's id (largest plus one, 1 with none) and name ("List N+1").
Watchlist next_watchlist(std::span<const Watchlist> lists);

// Writes every list, keeps "watchlist_id" and re-sends the quote watch. A
// failure is told once (until a write works again); the lists in memory stay.
void store_watchlists(App& app);

// Whether the active watchlist holds the symbol.
bool active_watchlist_has(const App& app, std::string_view symbol_id);
// Adds the symbol at the end of the active watchlist (once) and stores the lists.
void watchlist_add_symbol(App& app, const core::Symbol& symbol);
// Removes every entry of the symbol from the active watchlist, or adds it.
void toggle_watchlist_symbol(App& app, const core::Symbol& symbol);

// Makes, activates and stores a new empty list; the caller opens its rename.
void new_watchlist(App& app);
// Alt+W: the active chart's symbol into the active list's first group.
void add_chart_symbol_to_watchlist(App& app);
// A section header before the active list's first symbol whose id ends with
// `id_ending`; nothing without one. The lists are not stored.
void insert_watchlist_section_before(App& app, std::string_view id_ending, std::string_view title);

}  // namespace orv::app
