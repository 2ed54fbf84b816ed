// The default style of each drawing tool: kept in memory for new drawings and
// stored as templates of kind "drawing" named by the tool's number ("4" for
// a trend line).
#pragma once

#include "app/chart/mod/drawing_tools.hpp"
#include "core/db.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

// The tool a saved default row belongs to: the exact decimal number of a
// toolbar tool (not Zoom or Measure); rows written under the tool's stored
// name by earlier versions are still taken.
std::optional<DrawTool> drawing_default_row_tool(std::string_view name);

// Writes the style as the tool's default; the map changes only when the
// write succeeded, and the failure is the caller's to tell.
[[nodiscard]] core::StorageResult<void> save_drawing_style_default(core::StoreWrite can_write,
                                                                   core::Workspace& workspace,
                                                                   DrawStyleDefaults& defaults, DrawTool tool,
                                                                   const DrawStyle& style);

}  // namespace orv::app
