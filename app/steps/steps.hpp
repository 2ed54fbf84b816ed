// The steps of a frame, in frame order. Each takes what it reads: the states
// of its feature and the frame, or the whole application when it works across
// all of it (or calls a feature that still takes the App); the table in
// frame.cpp hands them over. Each returns at once when it has nothing to do.
// A step that is a feature's own (alerts, paper trading, the screener, the
// agents' tools) is declared in that feature's header.
#pragma once

#include "core/store_write.hpp"

#include <optional>

namespace orv::core {
struct FolderOverrides;
struct Workspace;
}  // namespace orv::core
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

class App;
class UiContext;
struct Arrangement;
struct ChartImagesState;
struct ChartSlot;
struct DialogsState;
struct DrawingBarState;
struct HubEventsState;
struct LogoState;
struct NotesState;
struct OverviewRefreshState;
struct ShellState;
struct SnapshotState;
struct ThemeState;
struct WindowFrame;

// Every frame.
void workspace_writes_step(App& app);
void theme_fade_step(ThemeState& theme, UiContext& ui);
void scroll_fade_step(const ThemeState& theme, UiContext& ui);
void logo_intake_step(LogoState& logos, WindowFrame& frame);

// Both routes.
void hub_events_step(App& app, WindowFrame& frame);
// The step's work without the quote watch: charts not yet asked for open
// their data sessions; then the hub's events and the charts' closes go into
// the live quotes.
void dispatch_hub_events(App& app);

// The first-run screen.
void first_run_step(core::StoreWrite can_write, App& app, WindowFrame& frame);

// The normal window, in order.
void still_content_step(core::StoreWrite can_write, App& app, WindowFrame& frame);
// Applies the comma-separated scene words of a still picture to the new
// application, in order, once near the end of its opening. The words no scene
// takes, joined again, open the dialog they name; any other text is told on
// standard error.
void apply_still_scene(core::StoreWrite can_write, App& app, const char* still);
// A replay date's bars loaded (with the charts' older loads and resets the
// hub reported), then the layout's replay advanced.
void replay_load_step(App& app, DialogsState& dialogs, HubEventsState& hub, WindowFrame& frame);
void layout_replay_step(App& app, WindowFrame& frame);
void python_notice_step(App& app, WindowFrame& frame);
void strategy_tester_step(App& app);
void funding_rates_step(App& app, WindowFrame& frame);
void background_charts_step(core::StoreWrite can_write, App& app, WindowFrame& frame);
void market_overview_step(const Arrangement& arrangement, const ShellState& shell, OverviewRefreshState& state,
                          HubEventsState& hub_state, std::optional<data::HubHandles>& hub, UiContext& ui);
void global_keys_step(core::StoreWrite can_write, App& app, WindowFrame& frame);
void panels_step(core::StoreWrite can_write, App& app, WindowFrame& frame);
void drawing_bar_step(core::StoreWrite can_write, App& app, WindowFrame& frame);
void colour_window_step(DialogsState& dialogs, const ThemeState& theme, WindowFrame& frame);
void chart_images_step(ChartImagesState& images, ChartSlot& active, NotesState& notes, DrawingBarState& drawing_bar,
                       WindowFrame& frame);
void modal_step(core::StoreWrite can_write, App& app, DialogsState& dialogs, NotesState& notes, WindowFrame& frame);
void chart_popups_step(core::StoreWrite can_write, App& app, ShellState& shell, const ThemeState& theme,
                       WindowFrame& frame);
void toasts_step(NotesState& notes, const ThemeState& theme, const Arrangement& arrangement, WindowFrame& frame);
void snapshot_step(SnapshotState& snapshot, NotesState& notes, const ChartSlot& active,
                   const core::FolderOverrides& folders, const core::Workspace& workspace, WindowFrame& frame);
void end_of_frame_step(core::StoreWrite can_write, App& app, WindowFrame& frame);

}  // namespace orv::app
