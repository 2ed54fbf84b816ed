#include "app/widgets/colour_swatch.hpp"

#include "app/motion.hpp"
#include "app/shell/menu_popup.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {

namespace {

constexpr float kSwatchPickerWidth = 236.0f;

}  // namespace

std::string opacity_hover_text(std::uint32_t colour) {
    const std::uint32_t alpha = colour & 0xFFu;
    return std::to_string(int(std::lround(double(alpha) / 2.55))) + "% opacity";
}

bool color_swatch_button(UiContext& ui, FontAtlas& fonts, Painter& painter, const ThemePalette& palette, Rect rect,
                         WidgetId id, std::uint32_t& colour) {
    const Response r = interact(rect, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    const bool open = menu_open(ui, id);
    const float hover = animate_value(ui, derived_id(id, "hover"), r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    color_preview(painter, palette, {{rect.min.x + 2.0f, rect.min.y + 2.0f}, {rect.max.x - 2.0f, rect.max.y - 2.0f}},
                  colour, 6);
    // The accent ring fades in under the pointer and stays while the picker is open.
    const float ring = open ? 1.0f : hover;
    if (ring > 0.0f) painter.rect_stroke(rect, fade(palette[kAccent], std::min(ring, 1.0f)), 8.0f, 1.5f);
    if ((colour & 0xFFu) != 0xFFu && !open) hover_text(r, opacity_hover_text(colour));
    if (r.clicked) toggle_menu(ui, id, rect);
    bool changed = false;
    menu_popup(ui, fonts, palette, id, kSwatchPickerWidth, false, [&](MenuBody& m) {
        WidgetUi w(m.env.ui, m.env.painter, {{m.area.min.x, m.y}, {m.area.max.x, m.y + 2000.0f}}, derived_id(id, "picker"));
        changed = color_gradient_picker(w, palette, colour);
        m.space(w.cursor().y - m.y);
    });
    return changed;
}

}  // namespace orv::app
