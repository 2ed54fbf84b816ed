/*
 * Draws one menu row and handles its input, and supplies the hint text and magnifier of a search
 * box. menu_item takes the space, reads the pointer and hands the hover amount to paint_menu_item,
 * which keeps no state of its own. Horizontal offsets run from the row's edges, and text is
 * centred on its middle line.
 */
#include "app/widgets/menu_rows.hpp"

#include "app/widgets/widget_input.hpp"
#include "app/widgets/colour_rules.hpp"

#include <algorithm>

namespace orv::app {

void paint_menu_item(Painter& painter, const ThemePalette& palette, Rect rect, const MenuItem& item, float h) {
    if (item.selected) painter.rect_filled(rect, selected_fill(palette), 8.0f);
    painter.rect_filled(rect, hover_wash(palette, h), 8.0f);
    Rgba icon_colour = palette[kWeakText], label_colour = palette[kStrongText];
    // Disabled wins over a custom colour, and a custom colour over the accent, so a selected row
    // with its own colour shows its selection by the fill alone.
    if (!item.enabled) {
        icon_colour = label_colour = palette[kFaintText];
    } else if (item.colour) {
        icon_colour = label_colour = *item.colour;
    } else if (item.selected) {
        icon_colour = label_colour = palette[kAccent];
    }
    const float cy = rect.center().y;
    float x = rect.min.x + 10.0f;
    if (!item.icon.empty()) {
        const FontSpec icon_font{FontFamily::Proportional, 16.0f};
        const Vec2 is = painter.text_size(icon_font, item.icon);
        painter.text({x + 8.0f - is.x * 0.5f, cy - is.y * 0.5f}, icon_font, icon_colour, item.icon);
        // The icon is centred in a slot 16 wide, so labels line up whatever the glyph's width:
        // they start 36 from the left edge with an icon, 10 without.
        x += 26.0f;
    }
    const FontSpec label_font{FontFamily::Proportional, 13.5f};
    painter.text({x, cy - painter.text_size(label_font, item.label).y * 0.5f}, label_font, label_colour, item.label);
    if (!item.secondary.empty()) {
        const FontSpec small{FontFamily::Proportional, 12.0f};
        const Vec2 ss = painter.text_size(small, item.secondary);
        painter.text({rect.max.x - 10.0f - ss.x, cy - ss.y * 0.5f}, small, palette[kFaintText], item.secondary);
    }
}

Response menu_item(WidgetUi& ui, const ThemePalette& palette, const MenuItem& item) {
    const Rect rect = ui.allocate({std::max(ui.available_width(), 120.0f), 32.0f});
    // The label is the only part of the item that goes into the id, so rows of one list need
    // distinct labels to be told apart.
    std::string key("menu:");
    key += item.label;
    Response r = interact_at(ui, rect, ui.id(key), item.enabled ? Sense::Click : Sense::Hover, item.enabled);
    const float h = hover_amount(ui, r, r.hovered && item.enabled);
    if (ui.visible(rect)) paint_menu_item(ui.painter(), palette, rect, item, h);
    pointing_hand_if(r.hovered && item.enabled);
    return r;
}

std::string search_hint(std::string_view hint) {
    std::string s(" ");
    s += hint;
    return s;
}

void paint_search_magnifier(Painter& painter, Rect edit, bool focused, Rgba focused_colour, Rgba rest_colour) {
    const FontSpec font{FontFamily::Proportional, 15.0f};
    const Vec2 s = painter.text_size(font, kMagnifierGlyph);
    painter.text({edit.min.x + 17.0f - s.x * 0.5f, edit.center().y - s.y * 0.5f}, font,
                 focused ? focused_colour : rest_colour, kMagnifierGlyph);
}

}  // namespace orv::app
