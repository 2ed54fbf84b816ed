#include "app/shell/chart_grid.hpp"

#include "app/app.hpp"

namespace orv::app {

void chart_grid_panel(App& app, PanelEnv& env, Rect area, bool) {
    // The card of the active chart; the chart pane paints into it.
    env.painter.rect_filled(area, env.palette[kBackground], 0.0f);
    (void)app;
}

}  // namespace orv::app
