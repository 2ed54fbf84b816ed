// The theme cross-fade of a running theme switch, one step per frame.
#include "app/app.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/style.hpp"

namespace orv::app {

void theme_fade_step(App& app, WindowFrame& frame) {
    if (!app.theme.theme_fading) return;
    step_theme_fade(app.theme, frame.ui.now(), [&] { frame.ui.request_repaint(); });
    apply_style(app.theme.theme);
}

}  // namespace orv::app
