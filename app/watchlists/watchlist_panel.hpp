// The watchlist widget of the right sidebar: the list's header, the switcher
// between lists, the column titles and the rows with live prices. Rows and
// menus record what the user asked for; it is applied after the drawing.
#pragma once

#include "app/ui/memory.hpp"
#include "app/ui/painter.hpp"
#include "app/open_requests.hpp"
#include "app/watchlists/watchlist_actions.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

struct Chart;
struct ChartSlot;
struct HubEventsState;
struct LogoState;
struct PanelEnv;
struct MenuBody;

// What the panel reads and asks with besides the lists: the live quotes and
// the charts of the layout (a row's price, its staleness, the current
// symbol), the symbols' logos, the shell's menu request ("watchlist" opens
// the list menu) and the requests the "Add symbol" button posts.
struct WatchlistPanelContext {
    WatchlistsContext store;
    const HubEventsState& hub_state;
    const Chart& chart;
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    LogoState& logos;
    std::optional<std::string>& menu_request;
    OpenRequests& open_requests;
    bool demo_mode = false;
};

// What the user asked of the lists while the panel drew; the lists change,
// and are stored, only in apply_watchlist_panel_actions, after the drawing.
namespace watch_panel_action {
struct RenameList {
    std::string name;
};
struct AddSection {};
struct RemoveList {};
struct NewList {};
struct PickList {
    std::size_t index = 0;
};
struct Sort {
    int column = 0;  // 0 the symbol, 1 the last price, 2 the change
};
}  // namespace watch_panel_action
using WatchlistPanelAction =
    std::variant<watch_panel_action::RenameList, watch_panel_action::AddSection, watch_panel_action::RemoveList,
                 watch_panel_action::NewList, watch_panel_action::PickList, watch_panel_action::Sort, WatchlistAction>;

// What the panel hands back: the symbols the user opened, in order, which the
// caller loads into the layout, whether the open dialog is to close first
// ("Add symbol" asks for the symbol search in its place), and the changes
// asked of the lists, in the order asked.
struct WatchlistPanelOut {
    std::vector<core::Symbol> opened;
    bool close_dialog = false;
    std::vector<WatchlistPanelAction> actions;
};

// Draws the panel; it changes no list and stores nothing.
WatchlistPanelOut watchlist_panel(const WatchlistPanelContext& cx, PanelEnv& env, Rect area);
// Makes the changes the panel handed back, in order, and stores the lists once.
void apply_watchlist_panel_actions(core::StoreWrite can_write, const WatchlistPanelContext& cx, UiMemory& memory,
                                   std::span<const WatchlistPanelAction> actions);

// The list menu of the header: "Rename", "Add section", "New list" and
// "Delete list" become requests the panel hands back as actions. "Delete
// list" asks with a second click before it requests.
struct WatchlistHeaderRequests {
    bool rename = false;
    bool add_section = false;
    bool new_list = false;
    bool remove = false;
};
void watchlist_list_menu(const WatchlistsContext& cx, MenuBody& m, WatchlistHeaderRequests& req);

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
