// The drawing toolbar: the column beside the chart grid with the eight tool
// groups (each remembering its last tool, with a pop-up list), Measure and
// Zoom, the four drawing modes and the Remove menu.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

class App;
struct Chart;
struct ChartUiState;
struct MenuBody;
struct PanelEnv;

inline constexpr float kDrawingToolButton = 36.0f;

// "Trend line tools", "Gann and Fibonacci tools", ...
std::string_view tool_group_title(ToolGroup group);

void drawing_toolbar(App& app, PanelEnv& env, Rect area);
// The rows of one group's pop-up (and the icon grid for Icons).
void drawing_tool_group_popup(App& app, MenuBody& menu, ToolGroup group);
// The two entries that clear the active chart's drawings or indicators.
void remove_objects_menu(Chart& chart, ChartUiState& ui, MenuBody& menu);

}  // namespace orv::app
