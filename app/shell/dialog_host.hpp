// The modal dialog host: once per frame it takes the open dialog out of the
// application, draws it over a dimmed window with the shared chrome, and
// closes it, reverts it or puts it back.
#pragma once

#include "app/modal_state.hpp"
#include "core/store_write.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orv::app {

struct Chart;
struct DialogEnv;
struct DialogsState;
struct HubEventsState;
struct ThemePalette;
struct WindowFrame;

// What the host works with: the one open dialog and the host's own memory,
// the hub's events (which note whether the symbol search is open), the active chart (a study's
// settings are named after their study and close without it; closing undoes
// the live edits) and the palette. The bodies work on the window's state, so
// the window draws them. Built for each call.
struct DialogHostContext {
    std::optional<ModalDialog>& modal;
    DialogsState& dialogs;
    HubEventsState& hub_state;
    Chart& chart;
    const ThemePalette& palette;
    // Draws the dialog's content, whose buttons write with the right the
    // frame handed the host; true when it closed itself.
    std::function<bool(core::StoreWrite, ModalDialog&, DialogEnv&)> body;
};

void show_modal_dialogs(core::StoreWrite can_write, const DialogHostContext& cx, WindowFrame& frame);

// The content width of a dialog kind (the custom index editor sets its own).
float dialog_content_width(DialogKind kind);
std::string dialog_title(const ModalDialog& dialog, const Chart& chart);
// What closing without the dialog's own button undoes: the live edits of
// study settings and chart settings; other dialogs just drop their edits.
void revert_dialog(ModalDialog& dialog, Chart& chart);

}  // namespace orv::app
