// The About page: the program's name, version and one line on what it is
// for, and the way back to the running version's notes.
#pragma once

#include <string_view>

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

inline constexpr std::string_view kAboutDescription =
    "Charts, indicators, scripts and alerts for the markets, kept on your own computer.";
inline constexpr std::string_view kUpdatesDisabled = "In-app updates are disabled.";

void about_settings_page(App& app, PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
