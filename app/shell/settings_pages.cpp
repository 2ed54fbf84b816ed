/*
 * Draws the body of one settings page, chosen by page number, on the surface it is given. The
 * general and export pages come from callbacks in the context, the providers, shortcuts and about
 * pages from functions of their own, and the chart page is put together here. That page edits a
 * copy of the chart's style and hands it back within the same call when something changed.
 */
#include "app/shell/settings_pages.hpp"

#include "app/settings/settings_state.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/settings/about_page.hpp"
#include "app/shell_state.hpp"
#include "app/transfer/export_page.hpp"
#include "app/dialogs/chart_settings.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/widgets/segmented.hpp"
#include "app/settings/shortcuts_page.hpp"
#include "app/widgets/panel_env.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace orv::app {

namespace {

constexpr SegmentOption kChartTabs[] = {{0, "Symbol"}, {1, "Status line"}, {2, "Scales and lines"}, {3, "Canvas"}};
constexpr SegmentOption kNarrowChartTabs[] = {{0, "Symbol"}, {1, "Status"}, {2, "Scales"}, {3, "Canvas"}};

void chart_page(const SettingsPagesContext& cx, PanelEnv& env, WidgetUi& ui) {
    std::uint8_t& tab = cx.settings.forms.chart_tab;
    // Both label sets carry the same ids 0 to 3, so the chosen tab survives a resize across the
    // 560 limit.
    segmented_control(ui, env.palette, tab, ui.available_width() < 560.0f ? kNarrowChartTabs : kChartTabs,
                      "chart-tabs");
    ui.add_space(10.0f);
    // The pages lay themselves out at the toolkit's cursor; the surface moves past what they took.
    const Vec2 at = ui.cursor();
    ImGui::SetCursorScreenPos({at.x, at.y});
    // The group turns all that is drawn up to EndGroup into one item, whose bottom edge later
    // gives the height to move `ui` down by.
    ImGui::BeginGroup();
    ImGui::PushItemWidth(std::max(120.0f, ui.available_width() - 12.0f));
    DialogEnv denv{env.ui, env.fonts, env.palette};
    // Every change is on the chart at once: there is nothing to apply or cancel.
    ChartStyle style = cx.chart.style;
    bool changed = chart_style_page(denv, tab, style, cx.chart.exchange_zone);
    ImGui::Dummy({1.0f, 14.0f});
    bool replaced = false;
    changed |= cx.chart_templates(denv, style, replaced);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // With `replaced` set the working copy is dropped, not written back, and `ui` isn't moved on.
    if (replaced) return;
    ui.add_space(std::max(0.0f, ImGui::GetItemRectMax().y - at.y));
    if (changed) set_chart_style(cx.chart, std::move(style));
}

}  // namespace

void settings_pages(core::StoreWrite can_write, const SettingsPagesContext& cx, PanelEnv& env, std::uint8_t page,
                    WidgetUi& ui) {
    switch (page) {
        case kGeneralSettingsPage: return cx.general_page(env, ui);
        case kChartSettingsPage: return chart_page(cx, env, ui);
        case kProvidersSettingsPage:
            return providers_settings_page(can_write, cx.settings.forms.providers, cx.providers, env, ui);
        case kShortcutsPage: return shortcuts_settings_page(env, ui);
        case kExportImportPage: return cx.export_page(env, ui);
        case kAboutSettingsPage: return about_settings_page(cx.logos, cx.open_requests, env, ui);
        // An unknown page number draws nothing.
        default: return;
    }
}

}  // namespace orv::app
