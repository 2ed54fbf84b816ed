// Saving a drawing tool's default style.
#include "app/chart/mod/drawing_defaults.hpp"

#include "app/chart/mod/drawing_doc.hpp"
#include "core/settings.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

// An empty optional means the row belongs to no tool that takes a default, so a caller must test
// the result before using it.
std::optional<DrawTool> drawing_default_row_tool(std::string_view name) {
    std::optional<DrawTool> tool;
    const bool digits = !name.empty() && name.size() <= 2 &&
                        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "42" gives 4 * 10 + 2 = 42, while "07" and "100" go to the name lookup and match no tool
    // there. "95" takes the number path but lies past the last tool, 89, so it stays empty.
    if (digits && !(name.size() > 1 && name[0] == '0')) {
        const int n = name.size() == 1 ? name[0] - '0' : (name[0] - '0') * 10 + (name[1] - '0');
        if (n < int(draw_tool_count)) tool = static_cast<DrawTool>(n);
    } else {
        tool = parse_draw_tool(name);
    }
    // An empty optional equals neither value, so an unknown name passes this test and is returned
    // empty below.
    if (tool == DrawTool::Zoom || tool == DrawTool::Measure) return std::nullopt;
    return tool;
}

core::StorageResult<void> save_drawing_style_default(core::StoreWrite can_write, core::Workspace& workspace,
                                                     DrawStyleDefaults& defaults, DrawTool tool,
                                                     const DrawStyle& style) {
    const auto index = std::size_t(tool);
    if (index >= draw_tool_count) return {};
    auto saved = core::save_template(can_write, workspace, "drawing", std::to_string(index), draw_style_to_json(style));
    if (saved) defaults.insert_or_assign(tool, style);
    return saved;
}

}  // namespace orv::app
