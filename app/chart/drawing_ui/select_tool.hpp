// Choosing a drawing tool: the one operation behind the toolbar, its pop-ups,
// the icon grid and the tool shortcuts.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <utility>
#include <vector>

namespace orv::app {

struct ChartUiState;

// The tool choice, which the window keeps with its furniture (the
// arrangement): the current tool and the tool last chosen in each group, the
// most recent group last.
struct ToolChoice {
    DrawTool& tool;
    std::vector<std::pair<ToolGroup, DrawTool>>& group_tools;
};

// Makes `tool` current and the remembered tool of its group, and ends what
// the active chart's pointer (`active`) was in the middle of.
void select_drawing_tool(const ToolChoice& choice, ChartUiState& active, DrawTool tool);

// Drawings hidden on every chart, or shown again.
void toggle_hide_drawings(bool& hidden);
// The drawing toolbar's column shown or hidden.
void toggle_drawing_toolbar(bool& shown);

// The remembered tools: at most one pair per group, the most recent last.
void remember_group_tool(std::vector<std::pair<ToolGroup, DrawTool>>& remembered, DrawTool tool);
// The group's remembered tool, else its first member.
DrawTool remembered_tool(const std::vector<std::pair<ToolGroup, DrawTool>>& remembered, ToolGroup group);

// A shown measurement is cleared first, then a drag under way ends; otherwise
// a drawing being placed is dropped; with neither, the selection goes.
void end_drawing_interaction(ChartUiState& state);

}  // namespace orv::app
