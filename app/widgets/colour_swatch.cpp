/*
 * Draws a colour sample that doubles as the button of a pop-up picker, and a variant for colours
 * that may follow the theme. The sample edits the caller's colour in place. The variant hands it a
 * working copy, and writes that copy to the optional override when the picker reports a change.
 * Hover fades and the open menu are kept under the widget id, so each sample needs an id of its
 * own.
 */
#include "app/widgets/colour_swatch.hpp"

#include "app/motion.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {

namespace {

constexpr float kSwatchPickerWidth = 236.0f;
constexpr float kSwatchSize = 26.0f;
constexpr FontSpec kThemeButtonFont{FontFamily::Medium, 12.5f};

// "Theme": a text button that drops the override.
bool follow_theme_button(WidgetUi& ui, const ThemePalette& palette, WidgetId id) {
    const Vec2 ts = ui.painter().text_size(kThemeButtonFont, kFollowThemeLabel);
    const Rect r = ui.allocate({ts.x + 16.0f, kSwatchSize});
    const Response resp = interact(ui.clipped(r), id, Sense::Click);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, kFollowThemeTooltip);
    const float h = animate_value(ui.ctx(), derived_id(id, "hover"), resp.hovered ? 1.0f : 0.0f, kHoverSeconds);
    if (ui.visible(r)) {
        Painter& p = ui.painter();
        if (h > 0.0f) p.rect_filled(r, fade(palette[kStrongText], (palette.dark ? 0.075f : 0.06f) * h), 6.0f);
        p.text(centred_text_pos(r, ts), kThemeButtonFont, mix(palette[kWeakText], palette[kStrongText], h),
               kFollowThemeLabel);
    }
    return resp.clicked;
}

}  // namespace

// Divides the alpha back out of each channel: 64 at alpha 128 is 127.5 and rounds to 128. Alpha 0
// would divide by zero and 255 changes nothing, so both pass through. The cap at 255 catches a
// channel larger than its alpha, which would spill into the neighbouring byte.
std::uint32_t unpremultiplied_value(Rgba c) {
    auto channel = [&](std::uint8_t v) -> std::uint32_t {
        if (c.a == 0 || c.a == 255) return v;
        return std::uint32_t(std::min(255L, std::lround(double(v) * 255.0 / double(c.a))));
    };
    return (channel(c.r) << 24) | (channel(c.g) << 16) | (channel(c.b) << 8) | c.a;
}

bool override_color_swatch(WidgetUi& ui, FontAtlas& fonts, const ThemePalette& palette, std::string_view id,
                           std::optional<std::uint32_t>& value, Rgba fallback) {
    // Opening the picker on the theme colour sets no override, since this copy is stored after an
    // actual edit.
    std::uint32_t working = value.value_or(unpremultiplied_value(fallback));
    const Rect r = ui.allocate({kSwatchSize, kSwatchSize});
    bool changed = false;
    if (color_swatch_button(ui.ctx(), fonts, ui.painter(), palette, r, ui.id(id), working)) {
        value = working;
        changed = true;
    }
    // Tested after the swatch, so the button already appears in the frame that sets the override.
    if (value && follow_theme_button(ui, palette, derived_id(ui.id(id), "theme"))) {
        value.reset();
        changed = true;
    }
    return changed;
}

std::string opacity_hover_text(std::uint32_t colour) {
    return std::to_string(opacity_percent(colour & 0xFFu)) + "% opacity";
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
    click_staged_menu(ui, "swatch", rect);
    bool changed = false;
    menu_popup(ui, fonts, palette, id, kSwatchPickerWidth, false, [&](MenuBody& m) {
        // The 2000 points are room to lay out in, not the height of the pop-up; the cursor's
        // travel afterwards tells the menu how much was used.
        WidgetUi w(m.env.ui, m.env.painter, {{m.area.min.x, m.y}, {m.area.max.x, m.y + 2000.0f}},
                   derived_id(id, "picker"));
        changed = color_gradient_picker(w, palette, colour);
        m.space(w.cursor().y - m.y);
    });
    return changed;
}

}  // namespace orv::app
