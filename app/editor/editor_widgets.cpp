#include "app/editor/editor_widgets.hpp"

#include "app/motion.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/menu_rows.hpp"

namespace orv::app {

std::string glyph_text(char32_t glyph) { return icon::text(glyph); }

float text_left_at(Painter& painter, FontSpec font, Rgba colour, float x, float y, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({x, y - s.y * 0.5f}, font, colour, text);
    return s.x;
}

void text_centred_at(Painter& painter, FontSpec font, Rgba colour, Vec2 c, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({c.x - s.x * 0.5f, c.y - s.y * 0.5f}, font, colour, text);
}

void text_right_at(Painter& painter, FontSpec font, Rgba colour, float x, float y, std::string_view text) {
    const Vec2 s = painter.text_size(font, text);
    painter.text({x - s.x, y - s.y * 0.5f}, font, colour, text);
}

bool editor_menu_entry(MenuBody& m, std::string_view key, char32_t glyph, std::string_view label,
                       std::string_view secondary, std::optional<Rgba> colour, std::string_view tooltip) {
    const Rect r = m.row(kMenuRowHeight);
    const Response resp = interact(r, widget_id(key), Sense::Click);
    const float h = animate_value(m.env.ui, resp.id ^ 0x6D65u, resp.hovered ? 1.0f : 0.0f, kHoverSeconds);
    const std::string icon = glyph_text(glyph);
    MenuItem item;
    item.icon = icon;
    item.label = label;
    item.secondary = secondary;
    item.colour = colour;
    paint_menu_item(m.env.painter, m.env.palette, r, item, h);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, tooltip);
    return resp.clicked;
}

void editor_menu_separator(MenuBody& m) { paint_menu_separator(m.env.painter, m.env.palette, m.row(9.0f)); }

}  // namespace orv::app
