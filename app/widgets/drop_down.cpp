/*
 * Shows the current choice in a closed box and lets the user pick another from a popup list. Each
 * frame the box takes its input, toggles the menu kept under its id, paints itself and then runs
 * the popup, whose rows write the chosen index straight into the caller's `value`. The box is
 * painted before the list runs, so a new choice shows in it from the next frame.
 */
#include "app/widgets/drop_down.hpp"

#include "app/motion.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {
constexpr float kDropDownCaretRoom = 22.0f;
// Longer lists scroll.
constexpr float kDropDownListMaxHeight = 320.0f;
}  // namespace

// 120 points left give 116 and 300 give 150, but 80 still give 96, wider than the room there is.
float drop_down_width(float available) { return std::clamp(available - 4.0f, 96.0f, 150.0f); }

void paint_drop_down_box(Painter& painter, const ThemePalette& palette, Rect box, std::string_view text, float h,
                         bool open, FontSpec font) {
    painter.rect_filled(box, palette[kSubtle], 7.0f);
    painter.rect_filled(box, hover_wash(palette, open ? 1.0f : h), 7.0f);
    painter.rect_stroke(box, palette[kBorder], 7.0f, 1.0f);
    const Vec2 s = painter.text_size(font, text);
    // Text too long for the box is cut before the caret's room; the clip must be popped before the
    // caret is drawn, as the caret lies outside it.
    painter.push_clip(Rect{box.min, {box.max.x - kDropDownCaretRoom, box.max.y}});
    painter.text({box.min.x + 10.0f, box.center().y - s.y * 0.5f}, font, text_ramp(palette, h), text);
    painter.pop_clip();
    const std::string caret = icon::text(open ? icon::kCaretUp : icon::kCaretDown);
    const FontSpec caret_font{FontFamily::Proportional, 12.0f};
    const Vec2 cs = painter.text_size(caret_font, caret);
    painter.text({box.max.x - 8.0f - cs.x, box.center().y - cs.y * 0.5f}, caret_font, palette[kWeakText], caret);
}

bool drop_down_choice(PanelEnv& env, Rect box, WidgetId id, std::span<const std::string_view> names,
                      std::uint8_t& value) {
    const Response r = interact(box, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    const float h = animate_value(env.ui, id ^ 0x6464u, r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    if (r.clicked) toggle_menu(env.ui, id, box);
    // An index past the names shows an empty box and marks no row; `value` keeps it until a row is
    // clicked.
    const std::string_view shown = value < names.size() ? names[value] : std::string_view{};
    paint_drop_down_box(env.painter, env.palette, box, shown, h, menu_open(env.ui, id));
    bool chosen = false;
    // Rows close the list themselves; a press on its scroll handle must not.
    menu_popup(env.ui, env.fonts, env.palette, id, box.width(), false,
               [&](MenuBody& m) { chosen = drop_down_list(m, id, names, value) || chosen; });
    return chosen;
}

bool drop_down_list(MenuBody& menu, WidgetId id, std::span<const std::string_view> names, std::uint8_t& value) {
    bool chosen = false;
    menu_scroll_region(menu, derived_id(id, "list"), kDropDownListMaxHeight, [&](MenuBody& list) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Rect row = list.row(kMenuRowHeight);
            // The row's id comes from its name, so names must differ within one list. Clicking the
            // row already marked counts as a choice too.
            if (menu_item(list.env, row, derived_id(id, names[i]), {}, names[i], {}, i == value).clicked) {
                value = std::uint8_t(i);
                chosen = true;
                list.close = true;
            }
        }
    });
    return chosen;
}

}  // namespace orv::app
