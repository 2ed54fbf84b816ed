/*
 * Shows the two views as icon segments and hands `view` to the control by reference.
 */
#include "app/seasonality/seasonality_view_switch.hpp"

#include "app/ui/icons.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

void seasonality_view_switch(PanelEnv& env, std::uint8_t& view, Rect area) {
    const std::string chart = icon::text(icon::kChartLine), table = icon::text(icon::kTable);
    // These numbers are what ends up in `view`; seasonality_tab compares it with 1 for the table.
    const SegmentOption options[] = {{0, chart}, {1, table}};
    // The 32-point control, centred in the area's height.
    WidgetUi ui(env.ui, env.painter, Rect{{area.min.x, area.center().y - 16.0f}, area.max}, widget_id("season-view"));
    segmented_control(ui, env.palette, view, options);
}

}  // namespace orv::app
