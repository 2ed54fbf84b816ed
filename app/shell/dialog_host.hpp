// The modal dialog host: once per frame it takes the open dialog out of the
// application, draws it over a dimmed window with the shared chrome, and
// closes it, reverts it or puts it back.
#pragma once

#include "app/modal_state.hpp"

#include <string>

namespace orv::app {

class App;
struct WindowFrame;

void show_modal_dialogs(App& app, WindowFrame& frame);

// The content width of a dialog kind (the custom index editor sets its own).
float dialog_content_width(DialogKind kind);
std::string dialog_title(const ModalDialog& dialog, const App& app);
// What closing without the dialog's own button undoes: the live edits of
// study settings and chart settings; other dialogs just drop their edits.
void revert_dialog(ModalDialog& dialog, App& app);

}  // namespace orv::app
