// The drawing toolbar: the column beside the chart grid with the eight tool
// groups (each remembering its last tool, with a pop-up list), Measure and
// Zoom, the four drawing modes and the Remove menu.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct ChartUiState;
struct MenuBody;
struct PanelEnv;

inline constexpr float kDrawingToolButton = 36.0f;

// "Trend line tools", "Gann and Fibonacci tools", ...
std::string_view tool_group_title(ToolGroup group);

// What the toolbar works on: the tool choice and drawing modes (kept with
// the window's arrangement), the active chart with its interface state, and
// the tools' default styles with the workspace they are saved to (the icon
// grid stores the Icon tool's).
struct DrawingToolbarContext {
    ToolChoice tools;
    bool& magnet;
    bool& stay_drawing;
    bool& lock_drawings;
    bool& hide_drawings;
    Chart& chart;
    ChartUiState& chart_ui;
    DrawStyleDefaults& drawing_styles;
    core::Workspace& workspace;
};

void drawing_toolbar(core::StoreWrite can_write, const DrawingToolbarContext& ctx, PanelEnv& env, Rect area);
// The width of a group's pop-up: at least 230 px, and as wide as its longest
// tool name with that tool's shortcut beside it, so the two never meet.
float drawing_tool_group_popup_width(const Painter& painter, ToolGroup group);
// The rows of one group's pop-up (and the icon grid for Icons).
void drawing_tool_group_popup(core::StoreWrite can_write, const DrawingToolbarContext& ctx, MenuBody& menu,
                              ToolGroup group);
// The two entries that clear the active chart's drawings or indicators.
void remove_objects_menu(Chart& chart, ChartUiState& ui, MenuBody& menu);

}  // namespace orv::app
