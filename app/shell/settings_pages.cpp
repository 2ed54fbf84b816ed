#include "app/shell/settings_pages.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/settings/settings_state.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/transfer/export_page.hpp"
#include "app/editor/documents.hpp"
#include "app/save_now.hpp"
#include "app/settings/about_page.hpp"
#include "app/settings/general_page.hpp"
#include "app/settings/providers_page.hpp"
#include "app/dialogs/chart_settings.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/widgets/segmented.hpp"
#include "app/settings/shortcuts_page.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/shell_state.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace orv::app {

namespace {

constexpr SegmentOption kChartTabs[] = {{0, "Symbol"}, {1, "Status line"}, {2, "Scales and lines"}, {3, "Canvas"}};
constexpr SegmentOption kNarrowChartTabs[] = {{0, "Symbol"}, {1, "Status"}, {2, "Scales"}, {3, "Canvas"}};

void chart_page(App& app, PanelEnv& env, WidgetUi& ui) {
    std::uint8_t& tab = app.settings.forms.chart_tab;
    segmented_control(ui, env.palette, tab, ui.available_width() < 560.0f ? kNarrowChartTabs : kChartTabs, "chart-tabs");
    ui.add_space(10.0f);
    // The pages lay themselves out at the toolkit's cursor; the surface moves past what they took.
    const Vec2 at = ui.cursor();
    ImGui::SetCursorScreenPos({at.x, at.y});
    ImGui::BeginGroup();
    ImGui::PushItemWidth(std::max(120.0f, ui.available_width() - 12.0f));
    DialogEnv denv{env.ui, env.fonts, env.palette};
    // Every change is on the chart at once: there is nothing to apply or cancel.
    ChartStyle style = app.active_slot.chart.style;
    bool changed = chart_style_page(denv, tab, style, app.active_slot.chart.exchange_zone);
    ImGui::Dummy({1.0f, 14.0f});
    bool replaced = false;
    changed |= chart_settings_template_menu(denv, app, style, replaced);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    if (replaced) return;
    ui.add_space(std::max(0.0f, ImGui::GetItemRectMax().y - at.y));
    if (changed) set_chart_style(app.active_slot.chart, std::move(style));
}

}  // namespace

void settings_pages(App& app, PanelEnv& env, std::uint8_t page, WidgetUi& ui) {
    switch (page) {
        case kGeneralSettingsPage: {
            const GeneralPageContext cx{app.workspace,
                                        app.folders,
                                        app.chart_scripts.get(),
                                        app.settings,
                                        app.logos,
                                        app.shell.popup_request,
                                        app.shell.open_requests,
                                        app.dialogs.cache_clearing.has_value(),
                                        app.demo_mode};
            if (auto theme = general_settings_page(cx, env, ui).theme) app.apply_theme(env.ui, *theme);
            return;
        }
        case kChartSettingsPage: return chart_page(app, env, ui);
        case kProvidersSettingsPage:
            return providers_settings_page(app.settings.forms.providers, {app.workspace, app.hub, app.demo_mode}, env,
                                           ui);
        case kShortcutsPage: return shortcuts_settings_page(env, ui);
        case kExportImportPage: {
            const ExportPageContext cx{
                app.export_page,
                app.workspace.dir,
                app.dropped_files,
                other_window_open(app),
                [&app] { return std::uint64_t(std::ranges::count_if(app.editor.docs, doc_unsaved)); },
                [&app] { return save_workspace_now(app); },
            };
            if (export_import_page(cx, env, ui).restart) app.restart = true;
            return;
        }
        case kAboutSettingsPage: return about_settings_page(app.logos, app.shell.open_requests, env, ui);
        default: return;
    }
}

}  // namespace orv::app
