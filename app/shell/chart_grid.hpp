// The chart grid in the centre of the window: the layout's charts, or the
// market map while it is shown as a full page.
#pragma once

#include "app/widgets/panel_env.hpp"
#include "core/store_write.hpp"

namespace orv::app {

class App;
struct SettingsPagesContext;

void chart_grid_panel(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area, bool overview_only);

// The settings pages over the window, the General and Export pages drawn by their features.
SettingsPagesContext settings_pages_context(core::StoreWrite can_write, App& app);

}  // namespace orv::app
