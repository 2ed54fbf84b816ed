/*
 * Keeps the current drawing tool and the last one used in each group, and unwinds pointer work one
 * step per call. A tool change records the tool, makes it current, then calls
 * end_drawing_interaction, which drops just the first thing it finds: a measurement, else a drag,
 * else a placement or the selection.
 */
#include "app/chart/drawing_ui/select_tool.hpp"

#include "app/chart/view/pane_state.hpp"

#include <algorithm>

namespace orv::app {

void remember_group_tool(std::vector<std::pair<ToolGroup, DrawTool>>& remembered, DrawTool tool) {
    const ToolGroup group = drawing_tool_group(tool);
    // Erasing before appending keeps one pair per group and moves the group to the end.
    std::erase_if(remembered, [&](const auto& pair) { return pair.first == group; });
    remembered.emplace_back(group, tool);
}

DrawTool remembered_tool(const std::vector<std::pair<ToolGroup, DrawTool>>& remembered, ToolGroup group) {
    for (const auto& [g, t] : remembered)
        if (g == group) return t;
    return group_tools(group).front();
}

void end_drawing_interaction(ChartUiState& state) {
    if (state.measure.phase != Measurement::Phase::None) {
        state.measure.phase = Measurement::Phase::None;
        return;
    }
    // A gesture under way (a drawing being dragged) ends first, and nothing else goes.
    if (state.drawing_drag) {
        state.drawing_drag.reset();
        return;
    }
    if (state.drawing_in_progress) state.drawing_in_progress.reset();
    else state.selected_drawing.reset();
    state.placement_clicks = 0;
}

void toggle_hide_drawings(bool& hidden) { hidden = !hidden; }

void toggle_drawing_toolbar(bool& shown) { shown = !shown; }

void select_drawing_tool(const ToolChoice& choice, ChartUiState& active, DrawTool tool) {
    remember_group_tool(choice.group_tools, tool);
    choice.tool = tool;
    end_drawing_interaction(active);
}

}  // namespace orv::app
