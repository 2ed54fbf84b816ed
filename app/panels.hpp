// The window's layout: the seven panels in their fixed order (top bar, icon
// rail, sidebar, bottom panel, chart toolbar, drawing toolbar, chart grid),
// their sizes and slides, and the rounded outlines of the panels that read
// as cards. Each panel is one entry called from here.
#pragma once

#include "app/bottom_state.hpp"
#include "app/shell/top_bar.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <span>
#include <vector>

namespace orv::app {

class App;
struct AlertListActions;
struct WatchlistPanelContext;
struct AgentContext;
struct AgentPanelState;
struct DialogHostContext;
struct PanelEnv;
struct WindowFrame;

inline constexpr float kIconRailWidth = 46.0f;
inline constexpr float kBottomStripHeight = 32.0f;
inline constexpr float kDrawingToolbarWidth = 48.0f;
inline constexpr float kCardRadius = 9.0f;

struct PanelInputs {
    Vec2 window{};
    bool sidebar_open = false;
    float sidebar_width = 300.0f;
    bool tab_open = false;
    float bottom_height = 280.0f;
    bool maximized = false;
    bool overview_open = false;
    bool settings_open = false;
    // Animation values of the sidebar, the bottom panel and the drawing toolbar.
    float s = 0.0f, b = 0.0f, d = 0.0f;
};

struct PanelGeometry {
    bool overview_only = false;
    bool bottom_full = false;
    bool bottom_hidden = false;
    float h_open = 0.0f;  // the bottom panel's open content height
    Rect top_bar, icon_rail;
    std::optional<Rect> sidebar, bottom, chart_toolbar, drawing_toolbar;
    // The sidebar's card starts this far below its top whatever the bottom
    // panel does: maximising the panel does not move the watchlist.
    float sidebar_top_margin = 5.0f;
    Rect chart_grid;        // the centre panel
    Rect chart_grid_inner;  // inside its margins
};

PanelGeometry panel_geometry(const PanelInputs& in);

// The rounded corners and outline of every card larger than 18 x 18.
void paint_card_outlines(Painter& painter, const ThemePalette& palette, const std::vector<Rect>& cards);

void layout_panels(core::StoreWrite can_write, App& app, WindowFrame& frame);
// The watchlist panel's view of the application.
WatchlistPanelContext watchlist_panel_context(App& app);
// The alerts list's and log's buttons: the dialog opened, an alert paused,
// resumed or deleted.
void apply_alert_list_actions(core::StoreWrite can_write, App& app, const AlertListActions& actions);
// The top bar over the application: its context, its actions carried out in
// order, and the bar drawn with the menus its buttons drop.
TopBarContext top_bar_context(App& app);
void apply_top_bar_actions(App& app, std::span<const TopBarAction> actions);
void top_bar_with_menus(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area);
// The body of a sidebar widget, drawn by its feature.
void sidebar_widget_body(core::StoreWrite can_write, App& app, PanelEnv& env, Widget kind, Rect area);
// The icon rail with what its foot asks carried out.
void icon_rail(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area);
// The chart toolbar with what it asks carried out.
void chart_toolbar(App& app, PanelEnv& env, Rect area);
// The modal dialog host over the window: the open dialog and its body, drawn by its feature.
DialogHostContext dialog_host_context(App& app);
// The agent panel's state, made on first use, and its context over the window.
AgentPanelState& agent_panel(App& app);
AgentContext agent_context(App& app);
// The bottom panel's tab views: each tab's own feature draws into its region
// below the header rows the host owns.
void bottom_tab_view(core::StoreWrite can_write, App& app, PanelEnv& env, BottomTab tab, Rect region);

}  // namespace orv::app
