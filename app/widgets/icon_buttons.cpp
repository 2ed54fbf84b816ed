/*
 * Each button allocates its square, registers a click area, turns the hover state into an animated
 * amount and passes that to a paint function that keeps no state. Painting is skipped for a square
 * out of view, while the interaction and the hover animation still run. The id is made from the
 * glyph or a fixed word plus the tooltip, so two buttons alike in both under one WidgetUi would
 * share an id and need different tooltips.
 */
#include "app/widgets/icon_buttons.hpp"

#include "app/motion.hpp"
#include "app/widgets/widget_input.hpp"
#include "app/widgets/colour_rules.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

void paint_icon_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view glyph, float h,
                       float s) {
    const float sel = std::clamp(s, 0.0f, 1.0f);
    painter.rect_filled(rect, hover_wash(palette, h), 7.0f);
    // Laid over the hover wash, so during a transition both can show through.
    painter.rect_filled(rect, fade(selected_fill(palette), sel), 7.0f);
    // The glyph scales with the button: 28 wide gives a font size of 15.68.
    const FontSpec font{FontFamily::Proportional, 0.56f * rect.width()};
    const Rgba colour = mix(text_ramp(palette, h), palette[kAccent], sel);
    painter.text(centred_text_pos(rect, painter.text_size(font, glyph)), font, colour, glyph);
}

Response icon_button(WidgetUi& ui, const ThemePalette& palette, std::string_view glyph, std::string_view tooltip,
                     bool selected, float size) {
    const Rect rect = ui.allocate({size, size});
    std::string key(glyph);
    key += tooltip;
    Response r = interact_at(ui, rect, ui.id(key), Sense::Click);
    const float h = hover_amount(ui, r, r.hovered);
    // The derived id gives the selection fade its own stored value, apart from whatever is kept
    // under the button's id.
    const float s = animate_value(ui.ctx(), derived_id(r.id, "selected"), selected ? 1.0f : 0.0f, kHoverSeconds);
    if (ui.visible(rect)) paint_icon_button(ui.painter(), palette, rect, glyph, h, s);
    pointing_hand_if(r.hovered);
    hover_text(r, tooltip);
    return r;
}

// Taken from the clock instead of added up frame by frame, so the speed does not depend on the
// frame rate: one turn takes 2π / 5, about 1.26 seconds. The product is formed in double and
// narrowed last. When the job ends the glyph returns to 0 at once.
float refresh_spin_angle(double input_seconds, bool busy) { return busy ? float(5.0 * input_seconds) : 0.0f; }

void paint_refresh_button(Painter& painter, const ThemePalette& palette, Rect rect, bool busy, float h, float angle) {
    painter.rect_filled(rect, hover_wash(palette, h), 7.0f);
    const Rgba colour = busy ? palette[kAccent] : text_ramp(palette, h);
    // Sized from the constant and not from `rect`, unlike the glyph in paint_icon_button.
    const FontSpec font{FontFamily::Proportional, 0.56f * kRefreshSide};
    // The glyph turns about its own centre, which stays at the square's centre.
    painter.text_turned(centred_text_pos(rect, painter.text_size(font, kRefreshGlyph)), font, colour, kRefreshGlyph,
                        angle);
}

Response refresh_button(WidgetUi& ui, const ThemePalette& palette, std::string_view tooltip, bool busy) {
    const Rect rect = ui.allocate({kRefreshSide, kRefreshSide});
    std::string key("refresh");
    key += tooltip;
    Response r = interact_at(ui, rect, ui.id(key), Sense::Click);
    // A busy button shows no hover wash, but its response is returned as it is: clicks are not
    // held back here, so the caller decides what a click during a job means.
    const float h = hover_amount(ui, r, r.hovered && !busy);
    // The angle moves only when a frame is drawn; without this the spin would halt whenever
    // nothing else asked for one.
    if (busy) ui.ctx().request_repaint();
    if (ui.visible(rect))
        paint_refresh_button(ui.painter(), palette, rect, busy, h, refresh_spin_angle(ui.ctx().now(), busy));
    pointing_hand_if(r.hovered);
    hover_text(r, tooltip);
    return r;
}

void paint_header_icon_button(Painter& painter, const ThemePalette& palette, Rect rect, bool active, float h) {
    painter.rect_filled(rect, hover_wash(palette, h), 7.0f);
    const Rgba c = active ? palette[kAccent] : floor_ramp(palette, h);
    const Vec2 m = rect.center();
    // An 11-point square about the centre, whatever the button's size. The lines inside are
    // fractions of it: the main divider is 6.05 from the left, the right part splits at 5.28 from
    // the top, the left at 6.82.
    const Rect sq{{m.x - 5.5f, m.y - 5.5f}, {m.x + 5.5f, m.y + 5.5f}};
    painter.rect_stroke(sq, c, 1.0f, 1.0f);
    const float L = sq.min.x, R = sq.max.x, T = sq.min.y, B = sq.max.y;
    const float W = R - L, H = B - T;
    const float x1 = L + 0.55f * W;
    painter.line({x1, T}, {x1, B}, c, 1.0f);
    painter.line({x1, T + 0.48f * H}, {R, T + 0.48f * H}, c, 1.0f);
    painter.line({L, T + 0.62f * H}, {x1, T + 0.62f * H}, c, 1.0f);
    // Halfway across the right part, 8.525 from the left edge; this divider runs only below the
    // right part's horizontal line.
    const float x2 = x1 + 0.5f * (R - x1);
    painter.line({x2, T + 0.48f * H}, {x2, B}, c, 1.0f);
}

Response header_icon_button(WidgetUi& ui, const ThemePalette& palette, bool active, float size,
                            std::string_view tooltip) {
    const Rect rect = ui.allocate({size, size});
    std::string key("map");
    key += tooltip;
    Response r = interact_at(ui, rect, ui.id(key), Sense::Click);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(rect)) paint_header_icon_button(ui.painter(), palette, rect, active, h);
    pointing_hand_if(r.hovered);
    hover_text(r, tooltip);
    return r;
}

}  // namespace orv::app
