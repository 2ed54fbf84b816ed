/*
 * Draws the transfer illustration and its smaller pieces afresh on each call, from the stage and
 * progress passed in. The eased values device_pair asks for under ids of the ui shape its motion:
 * one blends both tiles, the middle dots and the finished badge together, the other fills the line
 * of dots. Movement that follows the clock has to request its own next frame.
 */
#include "app/transfer/transfer_pieces.hpp"

#include "app/motion.hpp"
#include "app/theme.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Rgba lerp_colour(Rgba a, Rgba b, float t) { return mix(a, b, clamp01(t)); }

// The pale accent of the finished badge's halo.
Rgba pale_accent(const ThemePalette& palette) {
    const Rgba a = palette[kAccent];
    auto channel = [&](std::uint8_t accent, std::uint8_t back) {
        // On a light theme this lays 13% accent over white, as 221.85 is 0.87 * 255: an accent
        // channel of 100 gives 234.85, stored as 235. The dark mix uses the background instead and
        // comes with a partly transparent alpha of 124.
        float v = palette.dark ? 0.19f * accent + 0.7f * back : 0.13f * accent + 221.85f;
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    const Rgba bg = palette[kBackground];
    return Rgba{channel(a.r, bg.r), channel(a.g, bg.g), channel(a.b, bg.b),
                static_cast<std::uint8_t>(palette.dark ? std::min(255, static_cast<int>(0.19f * 255 + 76.5f)) : 255)};
}

// `t` runs from 0, the neutral look, to 1, the accent look, and moves fill, rim and glyph
// together. The label keeps its faint colour throughout.
void device_tile(Painter& p, const ThemePalette& palette, Vec2 centre, std::string_view text, float t) {
    p.circle_filled(centre, 26.0f, lerp_colour(palette[kRaised], soft_tint(palette[kAccent], palette.dark), t));
    p.circle_stroke(centre, 26.0f, lerp_colour(palette[kBorder], palette[kAccent], t), 1.0f);
    const std::string glyph = icon::text(icon::kLaptop);
    const FontSpec glyph_font{FontFamily::Proportional, 24.0f};
    const Vec2 gs = p.text_size(glyph_font, glyph);
    p.text({centre.x - gs.x * 0.5f, centre.y - gs.y * 0.5f}, glyph_font,
           lerp_colour(palette[kWeakText], palette[kAccent], t), glyph);
    const FontSpec label_font{FontFamily::Proportional, 12.0f};
    const Vec2 ts = p.text_size(label_font, text);
    const Rect box{{centre.x - 46.0f, centre.y + 42.0f - 9.0f}, {centre.x + 46.0f, centre.y + 42.0f + 9.0f}};
    // A name wider than its column starts at the column's edge and is cut there.
    const float x = ts.x > box.width() ? box.min.x : centre.x - ts.x * 0.5f;
    p.push_clip(box);
    p.text({x, centre.y + 42.0f - ts.y * 0.5f}, label_font, palette[kFaintText], text);
    p.pop_clip();
}

}  // namespace

// Works out to 12 * progress - dot + 1, clamped, so dots fill one after another from the left. At
// progress 0.54 dot 6 is full, dot 7 is at 0.48 and dot 8 is at 0. Dot 0 is already full at
// progress 0.
float transfer_dot_weight(int dot, float progress) { return clamp01((progress - dot / 12.0f) * 12.0f + 1.0f); }

void device_pair(WidgetUi& ui, const ThemePalette& palette, std::string_view left, std::string_view right,
                 PairStage stage, float progress) {
    const Rect r = ui.allocate({std::min(ui.available_width(), 340.0f), 92.0f});
    UiContext& ctx = ui.ctx();
    const float t = animate_value(ctx, ui.id("pair-done"), stage == PairStage::Done ? 1.0f : 0.0f, 0.42f);
    Painter& p = ui.painter();
    // The 46 inset is half the label column in device_tile, so the names reach exactly to the
    // row's edges.
    const Vec2 lc{r.min.x + 46.0f, r.min.y + 27.0f};
    const Vec2 rc{r.max.x - 46.0f, r.min.y + 27.0f};
    device_tile(p, palette, lc, left, t);
    device_tile(p, palette, rc, right, t);

    // 36 is the tile's radius of 26 plus a gap of 10. In a row 340 wide the dots run from 82 to
    // 258, about 14.7 apart.
    const float x0 = lc.x + 36.0f;
    const float x1 = rc.x - 36.0f;
    const float mid = (x0 + x1) * 0.5f;
    float f = 0.0f;
    // Done aims at 1 whatever progress was last reported, so the line finishes filling. The other
    // stages leave f at 0.
    if (stage == PairStage::Transferring || stage == PairStage::Done)
        f = animate_value(ctx, ui.id("pair-progress"), stage == PairStage::Done ? 1.0f : progress, 0.7f);
    const double now = ctx.now();
    for (int i = 0; i <= 12; ++i) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / 12.0f;
        // Dots within 22 of the middle fade out as the badge, whose halo grows to 18, fades in. At
        // full width these are dots 5, 6 and 7.
        float opacity = std::abs(x - mid) <= 22.0f ? 1.0f - t : 1.0f;
        if (opacity <= 0.01f) continue;
        float c = 0.0f;
        float radius = 2.0f;
        switch (stage) {
            case PairStage::Idle: break;
            case PairStage::Searching: {
                const double sweep = now * 0.55;
                // The whole turns are removed while still in double, so a large clock value
                // doesn't cost the float its precision. The position runs from -0.2 to 1.2, and
                // with a glow reaching 0.18 to each side the sweep enters and leaves beyond the
                // end dots instead of jumping.
                const float pos = static_cast<float>(sweep - std::floor(sweep)) * 1.4f - 0.2f;
                // With the sweep at 0.5, dot 6 gets 1, dots 5 and 7 about 0.54, and dots 4 and 8
                // about 0.07.
                c = clamp01(1.0f - std::abs(static_cast<float>(i) / 12.0f - pos) / 0.18f);
                radius = 2.0f + 1.2f * c;
                break;
            }
            case PairStage::Transferring:
            case PairStage::Done:
                c = transfer_dot_weight(i, f);
                radius = 2.0f + 0.6f * c;
                break;
        }
        p.circle_filled({x, lc.y}, radius, fade(lerp_colour(palette[kBorder], palette[kAccent], c), opacity));
    }
    // The sweep is computed from the clock, not from an eased value, so without this request it
    // would stand still until something else caused a repaint.
    if (stage == PairStage::Searching) ctx.request_repaint_after(0.033);
    if (t > 0.01f) {
        const Vec2 m{mid, lc.y};
        p.circle_filled(m, 18.0f * t, fade(pale_accent(palette), t));
        // The sine term makes the disc grow ahead of t in the middle and vanishes at both ends: t
        // = 0.5 gives a radius of 8 instead of 6.25, and t = 1 gives 12.5.
        p.circle_filled(m, (t + 0.14f * std::sin(std::numbers::pi_v<float> * t)) * 12.5f, palette[kAccent]);
        // The stroke waits until t passes 0.35, when the disc has some size, and is half drawn at
        // t = 0.675.
        paint_check_mark(p, m, 15.0f, clamp01((t - 0.35f) / 0.65f), Rgba{255, 255, 255, 255});
    }
}

void panel_title(WidgetUi& ui, Rgba colour, std::string_view text) {
    const FontSpec font{FontFamily::Semibold, 16.0f};
    // Space is taken even when the title is out of view, so the layout below it doesn't shift;
    // just the painting is skipped.
    const Rect r = ui.allocate(ui.painter().text_size(font, text));
    if (ui.visible(r)) ui.painter().text(r.min, font, colour, text);
}

void code_boxes(Painter& painter, const ThemePalette& palette, Vec2 top_left, std::string_view code, bool focused,
                int cursor) {
    float x = top_left.x;
    const FontSpec font{FontFamily::Semibold, 24.0f};
    for (int i = 0; i < 6; ++i) {
        const Rect box{{x, top_left.y}, {x + 44.0f, top_left.y + 54.0f}};
        painter.rect_filled(box, palette[kRaised], 10.0f);
        // A cursor outside 0 to 5, such as 6 after the last digit, highlights no box.
        if (focused && i == cursor) painter.rect_stroke(box, palette[kAccent], 10.0f, 1.5f);
        else painter.rect_stroke(box, palette[kBorder], 10.0f, 1.0f);
        if (static_cast<std::size_t>(i) < code.size()) {
            // Takes one byte per box, so the code must be ASCII. Characters past the sixth are not
            // drawn.
            const std::string_view ch = code.substr(static_cast<std::size_t>(i), 1);
            const Vec2 s = painter.text_size(font, ch);
            painter.text(centred_text_pos(box, s), font, palette[kStrongText], ch);
        }
        // The step is the box width of 44 plus a gap of 8, or 20 after the third box. The last box
        // starts at 272 and ends at 316.
        x += i == 2 ? 64.0f : 52.0f;
    }
}

void pulse_status(WidgetUi& ui, Rgba text_colour, Rgba dot_colour, std::string_view text) {
    const FontSpec font{FontFamily::Proportional, 12.5f};
    const Vec2 ts = ui.painter().text_size(font, text);
    const Rect r = ui.allocate({ts.x + 16.0f, 20.0f});
    const double now = ui.ctx().now();
    // The sine is brought to 0..1 and then to 0.35..1, so the dot dims but doesn't vanish.
    const float g = clamp01(static_cast<float>((std::sin(now * 2.4) + 1.0) / 2.0) * 0.65f + 0.35f);
    const float cy = (r.min.y + r.max.y) * 0.5f;
    ui.painter().circle_filled({r.min.x + 4.0f, cy}, 3.5f, fade(dot_colour, g));
    ui.painter().text({r.min.x + 16.0f, cy - ts.y * 0.5f}, font, text_colour, text);
    // Each call asks for the next frame, which keeps the pulse going for as long as the line is
    // shown.
    ui.ctx().request_repaint_after(0.033);
}

void paint_check_mark(Painter& painter, Vec2 c, float s, float q, Rgba colour) {
    if (q <= 0.0f) return;
    q = std::min(q, 1.0f);
    const Vec2 a{c.x - 0.46f * s, c.y + 0.02f * s};
    const Vec2 b{c.x - 0.14f * s, c.y + 0.34f * s};
    const Vec2 e{c.x + 0.46f * s, c.y - 0.32f * s};
    // The short arm is about 0.45 * s long and the long one 0.89 * s, so the corner is reached at
    // q of about 0.34. At q = 0.5 the short arm is complete and a quarter of the long one is
    // drawn. `s` must be above zero, because the lengths are divisors below.
    const float l1 = std::hypot(b.x - a.x, b.y - a.y);
    const float l2 = std::hypot(e.x - b.x, e.y - b.y);
    const float drawn = q * (l1 + l2);
    std::vector<Vec2> pts{a};
    if (drawn <= l1) {
        const float k = drawn / l1;
        pts.push_back({a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k});
    } else {
        const float k = (drawn - l1) / l2;
        pts.push_back(b);
        pts.push_back({b.x + (e.x - b.x) * k, b.y + (e.y - b.y) * k});
    }
    painter.polyline(pts, colour, 0.135f * s, false);
}

}  // namespace orv::app
