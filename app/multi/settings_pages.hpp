// The bodies of the settings view's pages, drawn inside its scroll area. The
// "Chart" page shows the active chart's colours, "Export and import" its own
// page (app/export); the other pages are empty.
#pragma once

#include <cstdint>

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

inline constexpr std::uint8_t kChartSettingsPage = 1;

void settings_pages(App& app, PanelEnv& env, std::uint8_t page, WidgetUi& ui);

}  // namespace orv::app
