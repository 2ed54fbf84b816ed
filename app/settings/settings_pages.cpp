/*
 * Turns a page number into one call of the function that draws that page on the given surface.
 * Only the chart page has its body here: it edits a copy of the active chart's style and hands it
 * to set_chart_style when the colour controls report a change.
 */
#include "app/settings/settings_pages.hpp"

#include "app/app.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/export/export_page.hpp"
#include "app/settings/about_page.hpp"
#include "app/settings/general_page.hpp"
#include "app/settings/providers_page.hpp"
#include "app/settings/settings_chart_colours.hpp"
#include "app/settings/shortcuts_page.hpp"
#include "app/shell/panel_env.hpp"
#include "app/shell/shell_state.hpp"

#include <utility>

namespace orv::app {

namespace {

void chart_page(App& app, PanelEnv& env, WidgetUi& ui) {
    // Every change is on the chart at once: there is nothing to apply or cancel.
    ChartStyle style = app.active_slot.chart.style;
    // The copy is moved from only on a reported change; otherwise it is dropped and the chart's
    // style is not touched.
    if (chart_colour_settings(ui, env.fonts, env.palette, style)) set_chart_style(app.active_slot.chart, std::move(style));
}

}  // namespace

void settings_pages(App& app, PanelEnv& env, std::uint8_t page, WidgetUi& ui) {
    switch (page) {
        case kGeneralSettingsPage: return general_settings_page(app, env, ui);
        case kChartSettingsPage: return chart_page(app, env, ui);
        case kProvidersSettingsPage: return providers_settings_page(app, env, ui);
        case kShortcutsPage: return shortcuts_settings_page(env, ui);
        case kExportImportPage: return export_import_page(app, env, ui);
        case kAboutSettingsPage: return about_settings_page(app, env, ui);
        // A number without a page draws nothing and leaves the surface empty.
        default: return;
    }
}

}  // namespace orv::app
