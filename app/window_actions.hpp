// Window-level actions the bars, the keys and the menus share.
#pragma once

#include "app/snapshot/snapshot_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <string_view>

namespace orv::app {

class App;
struct PanelEnv;

// Opens the settings window on the page, closes it when it shows that page,
// switches pages otherwise.
void toggle_settings_page(App& app, std::uint8_t page);
void close_settings_page(App& app);
// Opens the bottom panel on `tab`, as a click on that tab of the strip does when closed.
void open_bottom_tab(App& app, BottomTab tab);
// The window goes full screen or back at the end of the frame.
void request_fullscreen_toggle(App& app);
// Shows the market map (closing the settings window) or hides it.
void open_market_overview(App& app, bool open);
// The index editor's body over the window's states, for the dialog host.
struct DialogEnv;
struct IndexForm;
bool index_editor_body(core::StoreWrite can_write, IndexForm& form, App& app, DialogEnv& env);
// The market map drawn over the window's states; a tile clicked opens in the layout.
struct OverviewMapContext;
OverviewMapContext overview_map_context(App& app);
void overview_map_panel(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area);
// Asks the window for a picture of itself; the snapshot step takes it in.
void request_window_screenshot(App& app, SnapshotTarget target);
// The symbol search for the active chart (or for a comparison) with a query.
void open_symbol_search(App& app, std::string_view query, bool compare);
void open_indicator_picker(App& app);
// The chart's replay button: a chart without replay starts picking its start
// bar, a pick not yet made is cancelled, a running replay stops.
void toggle_chart_replay(App& app);

// A script put on the active chart, and a held Python script let run there.
bool add_chart_script(App& app, std::string_view path);
void trust_chart_python_script(core::StoreWrite can_write, App& app, std::string_view path);

}  // namespace orv::app
