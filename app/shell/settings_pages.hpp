// The bodies of the settings view's pages, drawn inside its scroll area, one
// entry per page in the side list's order.
#pragma once

#include <cstdint>

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

inline constexpr std::uint8_t kGeneralSettingsPage = 0;
inline constexpr std::uint8_t kChartSettingsPage = 1;
inline constexpr std::uint8_t kProvidersSettingsPage = 2;
inline constexpr std::uint8_t kAboutSettingsPage = 5;

void settings_pages(App& app, PanelEnv& env, std::uint8_t page, WidgetUi& ui);

}  // namespace orv::app
