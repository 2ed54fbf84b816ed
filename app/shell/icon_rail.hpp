// The icon rail at the window's right edge: one button per sidebar widget,
// and at its foot the theme switch and the keyboard shortcuts.
#pragma once

#include "app/widgets/panel_env.hpp"

namespace orv::app {

class App;

void icon_rail_panel(App& app, PanelEnv& env, Rect area);
// The foot, laid out from the bottom up.
void rail_footer_buttons(App& app, PanelEnv& env, Rect area);

}  // namespace orv::app
