// Changes to the watchlists that other features ask for: each one is made in
// memory and then every list is stored again (which also re-sends the quote
// watch). The pure list edits beside them are what the tests check.
#pragma once

#include "app/watchlists/watchlists_state.hpp"
#include "core/store_write.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct NotesState;

// What a change to the lists works with besides them: the notices a failure
// is told in, the workspace they are written to (not while another window
// holds it), and sending the quote watch again, which follows the shown list.
struct WatchlistsContext {
    WatchlistsState& watchlists;
    NotesState& notes;
    core::Workspace& workspace;
    bool other_window_open = false;
    std::function<void()> refresh_quotes;
};

// Where the chart's symbol goes: at the end of the first group (before the
// first section header after a leading one), or at the end.
std::size_t chart_symbol_insert_at(std::span<const WatchlistItem> items);

// The number of a list named "List <number>" (plain decimal digits), else none.
std::optional<std::uint64_t> list_name_number(std::string_view name);
// The next list's id (largest of the lists and the kept unreadable rows plus
// one, 1 with none; when the largest is the largest id there is, the first
// free id from 1, never a wrapped one) and name: "List N+1" for N lists, or
// the number after the highest "List <number>" there is when that is higher.
Watchlist next_watchlist(std::span<const Watchlist> lists, std::span<const WatchlistRow> kept = {});
// Tells once, when the lists are loaded, that stored lists did not read (they stay as they were).
void note_unreadable_watchlists(const WatchlistsState& watchlists, NotesState& notes);

// Writes every list, keeps "watchlist_id" and re-sends the quote watch. A
// failure is told once (until a write works again); the lists in memory stay.
void store_watchlists(core::StoreWrite can_write, const WatchlistsContext& cx);

// Whether the active watchlist holds the symbol.
bool active_watchlist_has(const WatchlistsState& watchlists, std::string_view symbol_id);
// Adds the symbol at the end of the active watchlist (once) and stores the lists.
void watchlist_add_symbol(core::StoreWrite can_write, const WatchlistsContext& cx, const core::Symbol& symbol);
// Removes every entry of the symbol from the active watchlist, or adds it.
void toggle_watchlist_symbol(core::StoreWrite can_write, const WatchlistsContext& cx, const core::Symbol& symbol);

// Makes, activates and stores a new empty list; the caller opens its rename.
void new_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx);
// Alt+W: the active chart's symbol into the active list's first group.
void add_chart_symbol_to_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx,
                                   const core::Symbol& chart_symbol);
// A section header before the active list's first symbol whose id ends with
// `id_ending`; nothing without one. The lists are not stored.
void insert_watchlist_section_before(WatchlistsState& watchlists, std::string_view id_ending, std::string_view title);

// Edits asked for by name from outside the panel (the agent's tools); each
// stores the lists. An index or id that names no list does nothing.
// Appends a list with that name and no items, makes it the shown one; its id.
std::int64_t create_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::string name);
void show_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index);
void rename_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index, std::string name);
// Never removes the last list. The shown list stays shown when an earlier one
// goes; removing the shown list shows the one that took its place.
bool delete_watchlist(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index);
void add_watchlist_section(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index,
                           std::string title);
// Removes the symbol rows whose id or ticker is one of `upper_keys`
// (upper-cased); how many went.
std::size_t remove_watchlist_symbols(core::StoreWrite can_write, const WatchlistsContext& cx, std::size_t index,
                                     std::span<const std::string> upper_keys);
// Appends each symbol the list (found by id) does not hold yet, then stores.
void add_watchlist_symbols(core::StoreWrite can_write, const WatchlistsContext& cx, std::int64_t list_id,
                           std::span<const core::Symbol> symbols);

}  // namespace orv::app
