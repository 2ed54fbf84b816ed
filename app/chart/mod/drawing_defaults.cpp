// Saving a drawing tool's default style.
#include "app/chart/mod/drawing_defaults.hpp"

#include "app/chart/mod/drawing_doc.hpp"
#include "core/settings.hpp"

namespace orv::app {

void save_drawing_style_default(core::Workspace& workspace, DrawStyleDefaults& defaults, DrawTool tool,
                                const DrawStyle& style) {
    const auto names = variant_names(tool);
    const auto index = std::size_t(tool);
    if (index >= names.size()) return;
    if (!core::save_template(workspace, "drawing", names[index], draw_style_to_json(style))) return;
    defaults.insert_or_assign(tool, style);
}

}  // namespace orv::app
