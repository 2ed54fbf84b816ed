// The About page: the program's name, version and one line on what it is
// for, and the way back to the running version's notes.
#pragma once

#include "app/open_requests.hpp"

#include <string_view>

namespace orv::app {

struct LogoState;
struct PanelEnv;
class WidgetUi;

inline constexpr std::string_view kAboutDescription =
    "Charts, indicators, scripts and alerts for the markets, kept on your own computer.";
inline constexpr std::string_view kUpdatesDisabled = "In-app updates are disabled.";

// The running version's notes are asked for through `open_requests`.
void about_settings_page(const LogoState& logos, OpenRequests& open_requests, PanelEnv& env, WidgetUi& ui);

}  // namespace orv::app
