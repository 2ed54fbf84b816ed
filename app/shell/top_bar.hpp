// The top bar of the main window: the window-level group at its right end
// (settings, snapshot, full screen, layouts, grid, market overview) and the
// chart controls left of it (symbol, compare, intervals, chart type,
// indicators, templates, alert, replay, undo and redo).
#pragma once

#include "app/widgets/panel_env.hpp"

#include <string_view>

namespace orv::app {

class App;

inline constexpr float kTopBarHeight = 44.0f;
// Narrower than this, the bar drops the labels of Alert, Replay and the layout button.
inline constexpr float kTopBarCompactWidth = 1240.0f;

inline constexpr std::string_view kSymbolSearchTip = "Symbol search (start typing anywhere)";
inline constexpr std::string_view kCompareTip = "Compare or add symbol";
inline constexpr std::string_view kMoreIntervalsTip = "More intervals";
inline constexpr std::string_view kBarsStyleTip = "Bars style";
inline constexpr std::string_view kIndicatorsTip = "Indicators, metrics and strategies (/)";
inline constexpr std::string_view kTemplatesTip = "Indicator templates";
inline constexpr std::string_view kAlertTip = "Create alert (Alt+A)";
inline constexpr std::string_view kReplayTip = "Bar replay";
inline constexpr std::string_view kUndoTip = "Undo (Ctrl Z)";
inline constexpr std::string_view kRedoTip = "Redo (Ctrl Y)";

// The panel's body: the right-hand group, then the chart controls in what is left.
void top_bar_panel(App& app, PanelEnv& env, Rect area);
// The chart controls, left to right.
void top_bar(App& app, PanelEnv& env, bool compact, Rect area);
// The window-level group, right to left; returns what is left for `top_bar`.
Rect shell_top_bar(App& app, PanelEnv& env, bool compact, Rect area);

WidgetId chart_type_menu_id();

}  // namespace orv::app
