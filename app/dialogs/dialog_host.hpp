// The dialogs the shell opens, drawn inside the modal frame. Each returns
// true when it is finished and should close.
#pragma once

#include "app/dialogs/modal_state.hpp"

namespace orv::app {

class App;
class FontAtlas;
class UiContext;

bool show_modal_dialogs(App& app, ModalDialog& dialog, UiContext& ui, FontAtlas& fonts);

}  // namespace orv::app
