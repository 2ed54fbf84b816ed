// The watchlist widget of the right sidebar: the list's header, the switcher
// between lists, the column titles and the rows with live prices. Rows and
// menus record what the user asked for; the panel applies it after drawing.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"
#include "app/watchlists/watchlist_actions.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

class App;
struct PanelEnv;
struct MenuBody;

void watchlist_panel(App& app, PanelEnv& env, Rect area);

// The list menu of the header: "Rename", "Add section" and "Delete list"
// become requests the panel carries out after the header; "New list" acts at
// once. "Delete list" asks with a second click before it requests.
struct WatchlistHeaderRequests {
    bool rename = false;
    bool add_section = false;
    bool remove = false;
};
void watchlist_list_menu(App& app, MenuBody& m, WatchlistHeaderRequests& req);

// The menus a secondary click opens on a section header and on a symbol row;
// a choice appends its action (or opens the section's rename field).
WidgetId watchlist_row_menu_id(std::size_t item_index);
void watchlist_section_menu(MenuBody& m, std::vector<WatchlistAction>& actions, std::size_t index,
                            const WatchlistSection& section);
void watchlist_row_menu(MenuBody& m, std::vector<WatchlistAction>& actions, std::span<const WatchlistItem> items,
                        std::size_t index, const core::Symbol& s);

// A row's price stops counting as current five minutes after its last
// quote (or the last bars of a chart showing it) while its market is open.
struct StaleInputs {
    bool demo = false;
    bool quoted = false;  // the symbol has a live quote
    std::optional<std::chrono::steady_clock::duration> quote_age;
    std::span<const std::optional<std::chrono::steady_clock::duration>> chart_ages;
    bool market_open_now = false;
    bool market_open_five_minutes_ago = false;
};
// The age the row's tooltip reports when it is stale; none when it is fresh.
std::optional<std::chrono::steady_clock::duration> stale_price_age(const StaleInputs& in);

}  // namespace orv::app
