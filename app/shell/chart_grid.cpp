#include "app/shell/chart_grid.hpp"

#include "app/app.hpp"
#include "app/chart/ui/pane.hpp"

namespace orv::app {

void chart_grid_panel(App& app, PanelEnv& env, Rect area, bool) {
    env.painter.rect_filled(area, env.palette[kBackground], 0.0f);
    apply_pane_actions(app, chart_pane(app, env.ui, env.painter, area));
    // A tool that did its work hands the pointer back, unless the user stays in drawing mode.
    if (app.active_slot.ui.tool_finished && !app.arrangement.stay_drawing) app.arrangement.tool = DrawTool::Cross;
}

}  // namespace orv::app
