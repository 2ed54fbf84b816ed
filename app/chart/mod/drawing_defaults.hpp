// The default style of each drawing tool: kept in memory for new drawings and
// stored as templates of kind "drawing" named after the tool.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <map>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

using DrawStyleDefaults = std::map<DrawTool, DrawStyle>;

// Writes the style as the tool's default; the map changes only when the
// write succeeded. A failure is silent, as the user keeps drawing either way.
void save_drawing_style_default(core::Workspace& workspace, DrawStyleDefaults& defaults, DrawTool tool,
                                const DrawStyle& style);

}  // namespace orv::app
