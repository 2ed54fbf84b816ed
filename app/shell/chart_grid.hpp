// The chart grid in the centre of the window: the layout's charts, or the
// market map while it is shown as a full page.
#pragma once

#include "app/widgets/panel_env.hpp"

namespace orv::app {

class App;

void chart_grid_panel(App& app, PanelEnv& env, Rect area, bool overview_only);

}  // namespace orv::app
