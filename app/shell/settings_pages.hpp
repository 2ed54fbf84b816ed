// The bodies of the settings view's pages, drawn inside its scroll area, one
// entry per page in the side list's order.
#pragma once

#include "app/settings/providers_page.hpp"
#include "app/shell_state.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <functional>

namespace orv::app {

struct Chart;
struct ChartStyle;
struct DialogEnv;
struct LogoState;
struct PanelEnv;
struct SettingsState;
class WidgetUi;

inline constexpr std::uint8_t kGeneralSettingsPage = 0;
inline constexpr std::uint8_t kChartSettingsPage = 1;
inline constexpr std::uint8_t kProvidersSettingsPage = 2;
inline constexpr std::uint8_t kAboutSettingsPage = 5;

// What the pages work with: the settings' forms, the active chart (its page
// changes the chart's look at once), where the data providers' keys go, the
// logos and the requests the About page posts. The General and Export pages
// and the chart page's templates work on the window's state, so the window
// draws them. Built for each call.
struct SettingsPagesContext {
    SettingsState& settings;
    Chart& chart;
    ProviderSaveContext providers;
    const LogoState& logos;
    OpenRequests& open_requests;
    std::function<void(PanelEnv&, WidgetUi&)> general_page;
    std::function<void(PanelEnv&, WidgetUi&)> export_page;
    // The chart templates' menu over the working style; true when it changed
    // the style, with `replaced` set when a template took its place.
    std::function<bool(DialogEnv&, ChartStyle&, bool& replaced)> chart_templates;
};

void settings_pages(core::StoreWrite can_write, const SettingsPagesContext& cx, PanelEnv& env, std::uint8_t page,
                    WidgetUi& ui);

}  // namespace orv::app
