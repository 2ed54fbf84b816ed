// The bodies of the menus the top bar and the chart toolbar drop down.
#pragma once

#include <string_view>

namespace orv::app {

class App;
struct MenuBody;

inline constexpr std::string_view kShowInTopBarTip = "Show in the top bar";
inline constexpr std::string_view kRemoveFromTopBarTip = "Remove from the top bar";
inline constexpr std::string_view kCustomIntervalHint = "Custom: 7m, 3h, 2D";

// The built-in intervals in three sections, stars for the top bar's buttons
// and a field for any other interval.
void interval_menu(App& app, MenuBody& menu);
// The fifteen chart types; a click applies one and closes the menu.
void chart_type_menu(App& app, MenuBody& menu);
// "Save indicator template", then every saved template with its star and delete mark.
void indicator_templates_menu(App& app, MenuBody& menu);
// Download, copy, open the snapshots folder.
void snapshot_menu_actions(App& app, MenuBody& menu);
// The chart's time zone: exchange, UTC, local or a named zone.
void chart_time_zone_menu(App& app, MenuBody& menu);

}  // namespace orv::app
