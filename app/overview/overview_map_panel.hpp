// The market map: in the charts' place while open, one market's constituents
// as a heat map for one period, with the market tabs, period buttons, sector
// chip and status area above it.
#pragma once

#include "app/ui/painter.hpp"

namespace orv::app {

class App;
struct PanelEnv;

void overview_map_panel(App& app, PanelEnv& env, Rect area);

}  // namespace orv::app
