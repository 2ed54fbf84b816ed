/*
 * Measures, places, hit-tests and paints the text buttons. A widget function first allocates its
 * rectangle from the surface, then registers the press under an id made from its key, turns the
 * response into a hover amount, and paints only when the rectangle is visible. Allocation and
 * interaction stay outside that visibility test, so a button scrolled out of view still takes its
 * room in the layout. The paint functions keep no state: they take the hover amount h as an
 * argument and derive their colours from it and the palette.
 */
#include "app/widgets/buttons.hpp"

#include "app/ui/item_log.hpp"

#include "app/motion.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/colour_rules.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// Rounds first and clamps second, so a result beyond 0..255 saturates instead of wrapping in the
// narrowing cast.
std::uint8_t round_channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The accent lightened (dark themes) or darkened (light themes) by f, alpha towards opaque.
Rgba primary_fill(Rgba accent, bool dark, float f) {
    // White is the target in dark themes and black in light ones. With f = 0.1 a channel of 100
    // becomes 116 in a dark theme and 90 in a light one.
    const double t = dark ? 255.0 : 0.0;
    auto toward = [f](double c, double target) { return c + (target - c) * f; };
    return {round_channel(toward(accent.r, t)), round_channel(toward(accent.g, t)), round_channel(toward(accent.b, t)),
            round_channel(toward(accent.a, 255.0))};
}

}  // namespace

std::string button_text(std::string_view icon, std::string_view label) {
    if (icon.empty()) return std::string(label);
    if (label.empty()) return std::string(icon);
    std::string s(icon);
    s += "  ";
    s += label;
    return s;
}

void paint_pill_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, bool selected,
                       float h) {
    // The fill is 2 points narrower on either side than the rectangle that takes the press, so
    // neighbouring pills show a gap between their fills without leaving a dead strip for the
    // pointer.
    const Rect inner{{rect.min.x + 2.0f, rect.min.y}, {rect.max.x - 2.0f, rect.max.y}};
    painter.rect_filled(inner, hover_wash(palette, h), 6.0f);
    // Painted over the hover wash, so a selected pill still responds visibly to the pointer where
    // its fill is translucent.
    if (selected) painter.rect_filled(inner, selected_fill(palette), 6.0f);
    const Rgba colour = selected ? palette[kAccent] : text_ramp(palette, h);
    painter.text(centred_text_pos(rect, painter.text_size(kPillFont, label)), kPillFont, colour, label);
}

float pill_button_width(const Painter& painter, std::string_view label) {
    // 8 points on either side of the text, 2 of which lie outside the painted fill.
    return painter.text_size(kPillFont, label).x + 16.0f;
}

Response pill_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, std::string_view label,
                     bool selected) {
    const Rect rect = ui.allocate({pill_button_width(ui.painter(), label), 26.0f});
    const WidgetId id = ui.id(key);
    note_item_label(id, label);
    Response r = interact_at(ui, rect, id, Sense::Click);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(rect)) paint_pill_button(ui.painter(), palette, rect, label, selected, h);
    pointing_hand_if(r.hovered);
    return r;
}

void paint_toolbar_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view text, bool active,
                          float h) {
    painter.rect_filled(rect, hover_wash(palette, h), 7.0f);
    const Rgba colour = active ? palette[kAccent] : floor_ramp(palette, h);
    painter.text(centred_text_pos(rect, painter.text_size(kButtonFont, text)), kButtonFont, colour, text);
}

Response toolbar_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, std::string_view icon,
                        std::string_view label, std::string_view tooltip, bool active) {
    const std::string text = button_text(icon, label);
    const Vec2 size = ui.painter().text_size(kButtonFont, text);
    // The minimum keeps a lone icon at least square: a glyph 13 points wide would give 29 and is
    // widened to 30.
    const Rect rect = ui.allocate({std::max(size.x + 16.0f, 30.0f), 30.0f});
    const WidgetId id = ui.id(key);
    // A button with only an icon has no label to log, so its tooltip names it instead.
    note_item_label(id, label.empty() ? tooltip : label);
    Response r = interact_at(ui, rect, id, Sense::Click);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(rect)) paint_toolbar_button(ui.painter(), palette, rect, text, active, h);
    pointing_hand_if(r.hovered);
    hover_text(r, tooltip);
    return r;
}

ActionColours action_button_colours(const ThemePalette& palette, ActionKind kind, bool enabled, float h) {
    const StyleColours style = style_colours(palette);
    const Rgba accent = palette[kAccent];
    const Rgba error = palette[kDown];
    // The mixes below need a weight within 0..1. The other two kinds clamp their own scaled
    // amounts.
    const float hc = std::clamp(h, 0.0f, 1.0f);
    ActionColours c{};
    switch (kind) {
        case ActionKind::Primary:
            // Full hover moves the accent a tenth of the way to white or black; at h = 0 it is the
            // plain accent.
            c.fill = primary_fill(accent, palette.dark, std::clamp(0.1f * h, 0.0f, 1.0f));
            // A zero width makes paint_action_button skip the stroke, which is why no border
            // colour is set here.
            c.border_width = 0.0f;
            c.text = text_on_accent(accent);
            break;
        case ActionKind::Secondary:
            c.fill = mix(style.control_fill, style.hover_fill, hc);
            c.border = mix(style.outline, fade(accent, 0.6f), hc);
            c.border_width = 1.0f;
            c.text = palette[kStrongText];
            break;
        case ActionKind::Danger:
            // The wash goes from 10% of the error colour at rest to 18% at full hover.
            c.fill = fade(error, std::clamp(0.1f + 0.08f * h, 0.0f, 1.0f));
            c.border = fade(error, 0.35f);
            c.border_width = 1.0f;
            c.text = error;
            break;
    }
    const double m = enabled ? 1.0 : 0.45;
    const double o = std::min(1.0, m * c.fill.a / 255.0);
    // Colour and alpha are scaled by one factor. For an opaque fill that is 1 when enabled and
    // 0.45 when disabled, so a channel of 200 stays 200 or drops to 90.
    c.fill = {round_channel(c.fill.r * o), round_channel(c.fill.g * o), round_channel(c.fill.b * o),
              round_channel(c.fill.a * o)};
    c.text = fade(c.text, float(m));
    return c;
}

void paint_action_button(Painter& painter, const ThemePalette& palette, Rect rect, ActionKind kind, bool enabled,
                         std::string_view text, float h) {
    const ActionColours c = action_button_colours(palette, kind, enabled, h);
    painter.rect_filled(rect, c.fill, 8.0f);
    if (c.border_width > 0.0f) painter.rect_stroke(rect, c.border, 8.0f, c.border_width);
    painter.text(centred_text_pos(rect, painter.text_size(kButtonFont, text)), kButtonFont, c.text, text);
}

float action_button_width(const Painter& painter, std::string_view icon, std::string_view label) {
    // 14 points on either side of the text, and at least 72 so that very short labels still make a
    // usable target; text wider than 44 points goes past the minimum.
    return std::max(painter.text_size(kButtonFont, button_text(icon, label)).x + 28.0f, 72.0f);
}

Response action_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, ActionKind kind, bool enabled,
                       std::string_view icon, std::string_view label) {
    const std::string text = button_text(icon, label);
    const Rect rect = ui.allocate({action_button_width(ui.painter(), icon, label), 32.0f});
    const WidgetId id = ui.id(key);
    note_item_label(id, label);
    // A disabled button still senses hover but asks for no clicks. The hover amount and the hand
    // cursor below also test `enabled`, because r.hovered alone can be true here.
    Response r = interact_at(ui, rect, id, enabled ? Sense::Click : Sense::Hover, enabled);
    const float h = hover_amount(ui, r, r.hovered && enabled);
    if (ui.visible(rect)) paint_action_button(ui.painter(), palette, rect, kind, enabled, text, h);
    pointing_hand_if(r.hovered && enabled);
    return r;
}

}  // namespace orv::app
