// The colour picker on its own, while a still picture has it open.
#include "app/app.hpp"
#include "app/dialogs/color/colour_window.hpp"
#include "app/window/window.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void colour_window_step(App& app, WindowFrame& frame) {
    if (!app.dialogs.color_window) return;
    if (!colour_window(*app.dialogs.color_window, frame.ui, frame.fonts, app.theme.theme)) app.dialogs.color_window.reset();
}

}  // namespace orv::app
