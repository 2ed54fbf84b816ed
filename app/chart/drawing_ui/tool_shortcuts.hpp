// The keyboard shortcuts of the drawing tools, in the order the global keys
// try them.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <optional>
#include <string_view>

namespace orv::app {

// "Alt T", "Alt Shift 1", "Esc"; empty when the tool has none.
std::string_view drawing_tool_shortcut(DrawTool tool);
// The first tool, in the fixed trying order, whose shortcut is `text`.
std::optional<DrawTool> tool_for_shortcut(std::string_view text);

}  // namespace orv::app
