#include "app/multi/settings_pages.hpp"

#include "app/app.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/export/export_page.hpp"
#include "app/multi/settings_chart_colours.hpp"
#include "app/shell/panel_env.hpp"

#include <utility>

namespace orv::app {

void settings_pages(App& app, PanelEnv& env, std::uint8_t page, WidgetUi& ui) {
    if (page == kExportImportPage) return export_import_page(app, env, ui);
    if (page != kChartSettingsPage) return;
    // Every change is on the chart at once: there is nothing to apply or cancel.
    ChartStyle style = app.active_slot.chart.style;
    if (chart_colour_settings(ui, env.fonts, env.palette, style)) set_chart_style(app.active_slot.chart, std::move(style));
}

}  // namespace orv::app
