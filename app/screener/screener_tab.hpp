// The Screener tab of the bottom panel: the run bar, the filter strip and the
// results table, drawn from the screener's state every frame.
#pragma once

#include "app/widgets/panel_env.hpp"

namespace orv::app {

class App;

void screener_tab(App& app, PanelEnv& env, Rect region);

}  // namespace orv::app
