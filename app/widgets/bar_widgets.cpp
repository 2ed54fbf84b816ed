/*
 * Lays out and paints the controls of toolbars and menus. A `RowCursor` hands out slots along a
 * bar, the size functions tell how wide a slot must be, and each control takes its rectangle,
 * registers it through `interact`, paints itself and returns the response to the caller. Sizes and
 * painting share the same fonts and paddings, so a change to one needs the other. Hover fades and
 * kept widths live in the UI's memory under widget ids, which therefore have to stay the same from
 * frame to frame.
 */
#include "app/widgets/bar_widgets.hpp"

#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/context.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace orv::app {

namespace {

const FontSpec kToolbarFont{FontFamily::Medium, 13.0f};
const FontSpec kBarPillFont{FontFamily::Medium, 12.5f};
const FontSpec kMenuFont{FontFamily::Proportional, 13.5f};
const FontSpec kMenuShortcutFont{FontFamily::Proportional, 12.0f};
// A menu row: its texts stand this far in from its ends, a glyph takes this
// much before the label, and a shortcut keeps at least this gap from it.
constexpr float kMenuRowEdge = 10.0f, kMenuRowIcon = 26.0f, kMenuShortcutGap = 16.0f;

// The fade is stored under an id derived from the widget's own, which keeps it apart from the
// selection fade of `icon_button`. A disabled widget heads for 0, so a fade under way runs out
// instead of stopping.
float hover_of(WidgetEnv& env, const Response& r) {
    if (r.hovered && env.enabled) set_cursor(Cursor::PointingHand);
    return animate_value(env.ui, r.id ^ 0x68u, r.hovered && env.enabled ? 1.0f : 0.0f, kHoverSeconds);
}

Rgba dimmed(const WidgetEnv& env, Rgba c) { return env.enabled ? c : fade(c, 0.45f); }

void text_centred(Painter& p, Rect r, FontSpec f, Rgba c, std::string_view text) {
    const Vec2 s = p.text_size(f, text);
    p.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, f, c, text);
}

// `toolbar_label_within` measures the icon with the same two spaces; the two must change together.
std::string icon_and_label(std::string_view icon, std::string_view label) {
    if (!icon.empty() && !label.empty()) return std::string(icon) + "  " + std::string(label);
    return std::string(icon.empty() ? label : icon);
}

}  // namespace

// `x` is the edge where the next slot begins, and the gap goes in before every slot but the first.
// From x = 100 with gap 4, widths 30 and 20 give 100 to 130 and 134 to 154; from right to left
// they give 70 to 100 and 46 to 66.
Rect RowCursor::take(float width, float height) {
    if (started) x += right_to_left ? -gap : gap;
    started = true;
    const float top = area.center().y - height * 0.5f;
    Rect r = right_to_left ? Rect{{x - width, top}, {x, top + height}} : Rect{{x, top}, {x + width, top + height}};
    x += right_to_left ? -width : width;
    return r;
}

namespace {
struct SteadyWidth {
    float width = 0.0f;
};
}  // namespace

// The width only grows, so a changing text does not push its neighbours back and forth: wanted
// widths of 40, 52 and 45 return 40, 52 and 52.
float steady_width(UiContext& ui, WidgetId id, float wanted) {
    const SteadyWidth* kept = ui.memory().find<SteadyWidth>(id);
    const float width = std::max(kept ? kept->width : 0.0f, wanted);
    // Kept while the bar is out of sight too (a maximised panel, the settings page).
    ui.memory().put_kept(id, SteadyWidth{width});
    return width;
}

// Leaves `started` alone and adds no gap, so space put before the first slot simply shifts it.
void RowCursor::space(float width) { x += right_to_left ? -width : width; }

// What is left after the last slot and its gap. The clamp makes the width zero, not negative, once
// the slots have used up the area.
Rect RowCursor::rest() const {
    return right_to_left ? Rect{area.min, {std::max(area.min.x, x - (started ? gap : 0.0f)), area.max.y}}
                         : Rect{{std::min(area.max.x, x + (started ? gap : 0.0f)), area.min.y}, area.max};
}

Vec2 toolbar_button_size(const Painter& painter, std::string_view icon, std::string_view label) {
    const Vec2 s = painter.text_size(kToolbarFont, icon_and_label(icon, label));
    return {std::max(s.x + 16.0f, 30.0f), 30.0f};
}

std::string toolbar_label_within(const Painter& painter, std::string_view icon, std::string_view label,
                                 std::string_view suffix, float width) {
    const float before = icon.empty() ? 0.0f : painter.text_size(kToolbarFont, std::string(icon) + "  ").x;
    // The 16 is the padding that `toolbar_button_size` adds. The suffix is never shortened: in a
    // width of 120, with 20 for the icon and 10 for the suffix, the label gets 74.
    const float room = width - 16.0f - before - painter.text_size(kToolbarFont, suffix).x;
    return ellipsize_to_width(PainterTextMeasure(painter, kToolbarFont), room, label) + std::string(suffix);
}

Response toolbar_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view icon, std::string_view label,
                        std::string_view tooltip, bool active) {
    // A button with only an icon is noted under its tooltip, as it has no label to go by.
    note_item_label(id, label.empty() ? tooltip : label);
    Response resp = interact(r, id, Sense::Click, env.enabled);
    const float h = hover_of(env, resp);
    env.painter.rect_filled(r, hover_wash(env.palette, h), 7.0f);
    const Rgba colour = active ? env.palette[kAccent] : floor_ramp(env.palette, h);
    text_centred(env.painter, r, kToolbarFont, dimmed(env, colour), icon_and_label(icon, label));
    hover_text(resp, tooltip);
    return resp;
}

Vec2 pill_button_size(const Painter& painter, std::string_view label) {
    return {painter.text_size(kBarPillFont, label).x + 16.0f, 26.0f};
}

Response pill_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view label, bool selected,
                     std::string_view tooltip) {
    note_item_label(id, label);
    Response resp = interact(r, id, Sense::Click, env.enabled);
    const float h = hover_of(env, resp);
    // Clicks count over the whole of `r`, but the fill is drawn 2 narrower on each side, so pills
    // that touch still show a gap of 4 between their fills.
    const Rect inner{{r.min.x + 2.0f, r.min.y}, {r.max.x - 2.0f, r.max.y}};
    env.painter.rect_filled(inner, hover_wash(env.palette, h), 6.0f);
    if (selected) env.painter.rect_filled(inner, selected_fill(env.palette), 6.0f);
    text_centred(env.painter, r, kBarPillFont, dimmed(env, selected ? env.palette[kAccent] : text_ramp(env.palette, h)),
                 label);
    hover_text(resp, tooltip);
    return resp;
}

Response icon_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view glyph, std::string_view tooltip,
                     bool selected) {
    note_item_label(id, tooltip);
    Response resp = interact(r, id, Sense::Click, env.enabled);
    const float h = hover_of(env, resp);
    // Selection has a fade of its own beside the hover one, so both can run at once; the fill and
    // the glyph colour below follow it together.
    const float s = animate_value(env.ui, resp.id ^ 0x73u, selected ? 1.0f : 0.0f, kHoverSeconds);
    env.painter.rect_filled(r, hover_wash(env.palette, h), 7.0f);
    env.painter.rect_filled(r, fade(selected_fill(env.palette), std::clamp(s, 0.0f, 1.0f)), 7.0f);
    const Rgba colour = mix(text_ramp(env.palette, h), env.palette[kAccent], std::clamp(s, 0.0f, 1.0f));
    // The glyph scales with the button: a width of 25 gives a font size of 14.
    text_centred(env.painter, r, {FontFamily::Proportional, 0.56f * r.width()}, dimmed(env, colour), glyph);
    hover_text(resp, tooltip);
    return resp;
}

Response header_icon_button(WidgetEnv& env, Rect r, WidgetId id, bool active, std::string_view tooltip) {
    Response resp = interact(r, id, Sense::Click, env.enabled);
    const float h = hover_of(env, resp);
    Painter& p = env.painter;
    p.rect_filled(r, hover_wash(env.palette, h), 7.0f);
    const Rgba c = dimmed(env, active ? env.palette[kAccent] : floor_ramp(env.palette, h));
    const Vec2 m = r.center();
    // The icon is drawn from lines, not a glyph: an 11 by 11 frame about the centre, split at 55%
    // of its width. The left part is divided at 62% of the height, the right one at 48%, and the
    // lower right cell is halved once more.
    const float L = m.x - 5.5f, R = m.x + 5.5f, T = m.y - 5.5f, B = m.y + 5.5f;
    p.rect_stroke({{L, T}, {R, B}}, c, 1.0f, 1.0f);
    const float x1 = L + 0.55f * (R - L);
    p.line({x1, T}, {x1, B}, c, 1.0f);
    p.line({x1, T + 0.48f * (B - T)}, {R, T + 0.48f * (B - T)}, c, 1.0f);
    p.line({L, T + 0.62f * (B - T)}, {x1, T + 0.62f * (B - T)}, c, 1.0f);
    const float x2 = x1 + 0.5f * (R - x1);
    p.line({x2, T + 0.48f * (B - T)}, {x2, B}, c, 1.0f);
    hover_text(resp, tooltip);
    return resp;
}

Response menu_item(WidgetEnv& env, Rect r, WidgetId id, std::string_view icon, std::string_view label,
                   std::string_view secondary, bool selected) {
    note_item_label(id, label);
    // A disabled row senses hover only, so it takes no clicks.
    Response resp = interact(r, id, env.enabled ? Sense::Click : Sense::Hover, env.enabled);
    const float h = hover_of(env, resp);
    Painter& p = env.painter;
    const ThemePalette& pal = env.palette;
    if (selected) p.rect_filled(r, selected_fill(pal), 8.0f);
    p.rect_filled(r, hover_wash(pal, h), 8.0f);
    float x = r.min.x + kMenuRowEdge;
    // Disabled is tested before selected, so a selected row that is disabled has faint text,
    // though its selected fill is still painted.
    const Rgba icon_colour = !env.enabled ? pal[kFaintText] : selected ? pal[kAccent] : pal[kWeakText];
    const Rgba label_colour = !env.enabled ? pal[kFaintText] : selected ? pal[kAccent] : pal[kStrongText];
    if (!icon.empty()) {
        const FontSpec f{FontFamily::Proportional, 16.0f};
        const Vec2 s = p.text_size(f, icon);
        p.text({x + 8.0f - s.x * 0.5f, r.center().y - s.y * 0.5f}, f, icon_colour, icon);
        x += kMenuRowIcon;
    }
    const Vec2 ls = p.text_size(kMenuFont, label);
    p.text({x, r.center().y - ls.y * 0.5f}, kMenuFont, label_colour, label);
    if (!secondary.empty()) {
        const Vec2 s = p.text_size(kMenuShortcutFont, secondary);
        p.text({r.max.x - kMenuRowEdge - s.x, r.center().y - s.y * 0.5f}, kMenuShortcutFont, pal[kFaintText],
               secondary);
    }
    return resp;
}

// Adds up the parts `menu_item` lays out, and must follow it. An icon, a label of 80 and a
// shortcut of 30 need 20 + 26 + 80 + 16 + 30 = 172. Rounding up keeps a fraction from making the
// row too narrow for its texts.
float menu_item_width(const Painter& painter, bool icon, std::string_view label, std::string_view secondary) {
    float w = 2.0f * kMenuRowEdge + (icon ? kMenuRowIcon : 0.0f) + painter.text_size(kMenuFont, label).x;
    if (!secondary.empty()) w += kMenuShortcutGap + painter.text_size(kMenuShortcutFont, secondary).x;
    return std::ceil(w);
}

void paint_bar_separator(Painter& painter, const ThemePalette& p, Rect slot) {
    const float x = slot.center().x;
    painter.line({x, slot.min.y}, {x, slot.max.y}, p[kBorder], 1.0f);
}

// The slot comes from the cursor like any other control's, so the row's gap applies on both sides
// of the line.
void bar_separator(Painter& painter, const ThemePalette& p, RowCursor& row) {
    paint_bar_separator(painter, p, row.take(9.0f, 22.0f));
}

void paint_menu_separator(Painter& painter, const ThemePalette& p, Rect slot) {
    const float y = slot.center().y;
    painter.line({slot.min.x + 4.0f, y}, {slot.max.x - 4.0f, y}, p[kBorder], 1.0f);
}

void paint_star(Painter& painter, Vec2 c, Rgba colour) {
    // Five outer points with the inner ones between them; painted as five
    // triangles around the centre so the shape stays convex piecewise.
    constexpr float outer = 6.5f, inner = 2.7f;
    Vec2 pts[10];
    for (int i = 0; i < 10; ++i) {
        // Starts straight up, as y grows downwards, and goes round in steps of 36 degrees; even
        // indices are the outer points.
        const float a = -std::numbers::pi_v<float> / 2.0f + float(i) * std::numbers::pi_v<float> / 5.0f;
        const float rad = (i % 2 == 0) ? outer : inner;
        pts[i] = {c.x + rad * std::cos(a), c.y + rad * std::sin(a)};
    }
    for (int i = 0; i < 10; i += 2) {
        // One arm: the centre, the inner point before the tip, the tip and the inner point after
        // it. The modulo wraps the ends, so arm 0 uses points 9, 0 and 1.
        const Vec2 tri[4] = {c, pts[(i + 9) % 10], pts[i], pts[(i + 1) % 10]};
        painter.convex_filled(tri, colour);
    }
}

std::string truncate_chars(std::string_view text, std::size_t max_chars) {
    // Characters are counted, not bytes: UTF-8 continuation bytes do not start one.
    std::size_t count = 0, cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Notes where the last permitted character starts, which is the place the ellipsis takes
        // if the text proves too long. It is the start of a character, so the cut never splits a
        // UTF-8 sequence.
        if (count == max_chars - 1) cut = i;
        ++count;
    }
    if (count <= max_chars) return std::string(text);
    return std::string(text.substr(0, cut)) + "\u2026";
}

}  // namespace orv::app
