// The open modal dialog and the chart's floating menus, drawn over the window.
#include "app/dialogs/dialogs_state.hpp"
#include "app/dialog_openers.hpp"
#include "app/dialogs/cache_clearing.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/shell/dialog_host.hpp"
#include "app/panels.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/shell/colour_popup.hpp"
#include "app/steps/steps.hpp"
#include "app/window/window.hpp"

namespace orv::app {

// The chart's popups come after the modal dialog: the colour picker, then
// the study and compare menus.
void chart_popups_step(core::StoreWrite can_write, App& app, ShellState& shell, const ThemeState& theme,
                       WindowFrame& frame) {
    DialogEnv env{frame.ui, frame.fonts, theme.theme};
    show_colour_popup(shell.color_popup, env);
    show_chart_menus(can_write, app, env);
    apply_open_requests(app);
}

void modal_step(core::StoreWrite can_write, App& app, DialogsState& dialogs, NotesState& notes, WindowFrame& frame) {
    take_cache_clearing(dialogs.cache_clearing, notes);
    show_modal_dialogs(can_write, dialog_host_context(app), frame);
    apply_open_requests(app);
}

}  // namespace orv::app
