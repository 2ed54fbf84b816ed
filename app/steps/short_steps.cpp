// The frame's short steps, in frame order: each hands the frame to one
// feature's call, with the states the table in frame.cpp gives it.
#include "app/chart/drawing_ui/drawing_bar.hpp"
#include "app/chart/drawing_ui/image_pick_apply.hpp"
#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/dialog_openers.hpp"
#include "app/dialogs/color/colour_window.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/panels.hpp"
#include "app/save_now.hpp"
#include "core/settings.hpp"
#include "app/snapshot/snapshot.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/style.hpp"
#include "app/window/window.hpp"
#include "base/clock.hpp"

namespace orv::app {

// What the workspace writer wrote or refused since the last frame reaches the
// features that handed it over.
void workspace_writes_step(App& app) { take_workspace_writes(app); }

// The theme cross-fade of a running theme switch, one step per frame.
void theme_fade_step(ThemeState& theme, UiContext& ui) {
    if (!theme.theme_fading) return;
    step_theme_fade(theme, ui.now(), [&] { ui.request_repaint(); });
    apply_style(theme.theme);
}

// The strategy tester over every chart of the layout.
void strategy_tester_step(App& app) { run_strategy_testers(app, base::system_clock().now_ms()); }

// The window's panels, laid out in their order.
void panels_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    layout_panels(can_write, app, frame);
    apply_open_requests(app);  // before the dialogs are drawn, in this frame
}

// The drawing bar over the active chart while a drawing is selected.
void drawing_bar_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    show_drawing_bar(can_write, app, frame);
}

// The colour picker on its own, while a still picture has it open.
void colour_window_step(DialogsState& dialogs, const ThemeState& theme, WindowFrame& frame) {
    if (!dialogs.color_window) return;
    if (!colour_window(*dialogs.color_window, frame.ui, frame.fonts, theme.theme)) dialogs.color_window.reset();
}

// Pictures of Image drawings: the painter learns this frame's texture store,
// and a finished pick is taken into the active chart.
void chart_images_step(ChartImagesState& images, ChartSlot& active, NotesState& notes, DrawingBarState& drawing_bar,
                       WindowFrame& frame) {
    images.host.textures = frame.textures;
    if (!images.pick) return;
    receive_picked_image(images.pick, active.chart, notes, drawing_bar.last_drawing_edit, frame.ui.now());
}

// A waiting snapshot asks the window for its picture and takes it in.
void snapshot_step(SnapshotState& snapshot, NotesState& notes, const ChartSlot& active,
                   const core::FolderOverrides& folders, const core::Workspace& workspace, WindowFrame& frame) {
    take_snapshot({snapshot, notes, active.chart, folders.snapshots, workspace}, frame.screenshot,
                  frame.screenshot_wanted, frame.pixels_per_point);
}

}  // namespace orv::app
