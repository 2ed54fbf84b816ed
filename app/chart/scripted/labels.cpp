// Script labels: bubbles with a pointer, small figures with their text
// beside them, or bare text, anchored at a price or above or below a bar.
#include "app/chart/scripted/script_frame.hpp"

#include <array>
#include <cmath>

namespace orv::app::scripted {

namespace {

// Sorts a label into one of three looks by its style text, turns its place into a screen anchor,
// and paints the shape first and the text over it. The visibility test and the painter both call
// look_of and label_anchor with a radius of 0.45 times the text size, so they agree on where the
// label sits. The visibility test stays cheap by never measuring text; it uses the fixed reaches
// below instead. Nothing is kept between calls.
constexpr float kLabelWrap = 400.0f;
// How far a label's shapes can reach from its anchor: the widest wrapped
// bubble with its pointer sideways, and a generous height for long texts.
constexpr float kLabelReachX = kLabelWrap + 64.0f + 13.0f;
constexpr float kLabelReachY = 1000.0f;

enum class LabelLook : std::uint8_t { Figure, TextOnly, Bubble };

// Every name in the list needs its own branch in paint_figure, whose last branch draws a flag for
// whatever is left. A style found nowhere here, the empty text included, becomes a bubble.
LabelLook look_of(std::string_view style) {
    static constexpr std::array<std::string_view, 10> figures = {
        "flag", "cross", "xcross", "circle", "square", "arrowup", "arrowdown", "diamond", "triangleup", "triangledown"};
    for (std::string_view f : figures)
        if (style == f) return LabelLook::Figure;
    if (style == "none" || style == "text_outline") return LabelLook::TextOnly;
    return LabelLook::Bubble;
}

// The anchor of a label, or none when it has no place on the chart.
std::optional<Vec2> label_anchor(const ScriptFrame& f, const series::DrawnLabel& l, float r, LabelLook look) {
    const float ax = f.x_of(l.x, l.xloc);
    float ay = 0.0f;
    const bool above = l.yloc == "abovebar", below = l.yloc == "belowbar";
    if (above || below) {
        // A time is rounded to the nearest bar to read its high or low, while ax keeps the
        // fractional place: index 7.6 reads bar 8 but stays at 7.6 across. The label's own price
        // is ignored in this branch.
        const double i = l.xloc == series::XLoc::BarTime ? std::round(f.index_of(l.x, l.xloc)) : double(l.x);
        // Written as a negation so that NaN is refused too. The check must come before the cast to
        // std::size_t, and with no bars it refuses every index.
        if (!(i >= 0.0) || i >= double(f.bars.size())) return std::nullopt;
        const Bar& bar = f.bars[std::size_t(i)];
        const float lift = look == LabelLook::Figure ? r : 0.0f;
        // Screen y grows downwards, so above means subtracting. At 12 px text r is 5.4: a high at
        // y 100 puts a figure's centre at 88.6 and its lower edge at 94, 6 px clear of the bar.
        // Bubbles and bare text get no lift.
        ay = above ? f.y_of(bar.high) - 6.0f - lift : f.y_of(bar.low) + 6.0f + lift;
    } else {
        ay = f.y_of(l.y);
    }
    // An na price arrives here as NaN. Only y is tested; an unusable x is left to the range check
    // in label_visible.
    if (!std::isfinite(ay)) return std::nullopt;
    return Vec2{ax, ay};
}

// The anchor is the figure's centre and r its half extent, so ay - r is the top edge on screen.
void paint_figure(Painter& painter, std::string_view style, Vec2 a, float r, Rgba c) {
    const float ax = a.x, ay = a.y;
    if (style == "circle") {
        painter.circle_filled(a, r, c);
    } else if (style == "square") {
        painter.rect_filled({{ax - r, ay - r}, {ax + r, ay + r}}, c, 0.0f);
    } else if (style == "diamond") {
        const Vec2 p[4] = {{ax, ay - r}, {ax + r, ay}, {ax, ay + r}, {ax - r, ay}};
        painter.convex_filled(p, c);
    } else if (style == "triangleup") {
        const Vec2 p[3] = {{ax, ay - r}, {ax + r, ay + r}, {ax - r, ay + r}};
        painter.convex_filled(p, c);
    } else if (style == "triangledown") {
        const Vec2 p[3] = {{ax, ay + r}, {ax - r, ay - r}, {ax + r, ay - r}};
        painter.convex_filled(p, c);
    } else if (style == "arrowup") {
        const Vec2 p[3] = {{ax, ay - r}, {ax + r, ay}, {ax - r, ay}};
        painter.convex_filled(p, c);
        // The shaft is 0.7 r wide and fills the half of the figure that the head leaves free.
        painter.rect_filled({{ax - 0.35f * r, ay}, {ax + 0.35f * r, ay + r}}, c, 0.0f);
    } else if (style == "arrowdown") {
        const Vec2 p[3] = {{ax, ay + r}, {ax - r, ay}, {ax + r, ay}};
        painter.convex_filled(p, c);
        painter.rect_filled({{ax - 0.35f * r, ay - r}, {ax + 0.35f * r, ay}}, c, 0.0f);
    } else if (style == "cross") {
        painter.line({ax - r, ay}, {ax + r, ay}, c, 2.0f);
        painter.line({ax, ay - r}, {ax, ay + r}, c, 2.0f);
    } else if (style == "xcross") {
        painter.line({ax - r, ay - r}, {ax + r, ay + r}, c, 2.0f);
        painter.line({ax - r, ay + r}, {ax + r, ay - r}, c, 2.0f);
    } else {  // flag
        painter.line({ax - r, ay + r}, {ax - r, ay - r}, c, 1.5f);
        const Vec2 p[3] = {{ax - r, ay - r}, {ax + r, ay - 0.5f * r}, {ax - r, ay}};
        painter.convex_filled(p, c);
    }
}

// dir is a unit vector from the anchor towards the bubble, and is left zero when there is no
// pointer.
struct BubblePlace {
    Vec2 top_left;
    Vec2 dir;
    bool pointer = true;
};

// The up, down, left and right styles name the side the pointer is on, so label_up hangs below its
// anchor. For label_down at (100, 200) with a 60 x 20 bubble the top left is (70, 174), leaving
// the bottom edge 6 px above the anchor. The corner styles put the named corner of the bubble on
// the anchor itself.
BubblePlace bubble_place(std::string_view style, Vec2 a, float W, float H) {
    if (style == "label_up") return {{a.x - W / 2, a.y + 6.0f}, {0.0f, 1.0f}};
    if (style == "label_left") return {{a.x + 6.0f, a.y - H / 2}, {1.0f, 0.0f}};
    if (style == "label_right") return {{a.x - 6.0f - W, a.y - H / 2}, {-1.0f, 0.0f}};
    if (style == "label_center") return {{a.x - W / 2, a.y - H / 2}, {}, false};
    if (style == "label_upper_left") return {a, {}, false};
    if (style == "label_upper_right") return {{a.x - W, a.y}, {}, false};
    if (style == "label_lower_left") return {{a.x, a.y - H}, {}, false};
    if (style == "label_lower_right") return {{a.x - W, a.y - H}, {}, false};
    return {{a.x - W / 2, a.y - 6.0f - H}, {0.0f, -1.0f}};  // label_down and every unknown style
}

}  // namespace

bool label_visible(const ScriptFrame& f, const series::DrawnLabel& l) {
    const float ax = f.x_of(l.x, l.xloc);
    // The negated form drops a NaN x as well, and does so before the style and bar are looked up.
    if (!(ax >= f.pane.min.x - kLabelReachX && ax <= f.pane.max.x + kLabelReachX)) return false;
    const float r = 0.45f * text_size_pixels(l.size);
    const auto a = label_anchor(f, l, r, look_of(l.style));
    return a && a->y >= f.pane.min.y - kLabelReachY && a->y <= f.pane.max.y + kLabelReachY;
}

void paint_script_label(Painter& painter, const ScriptFrame& f, const series::DrawnLabel& l) {
    const float S = text_size_pixels(l.size);
    const float r = 0.45f * S;
    const LabelLook look = look_of(l.style);
    const auto anchor = label_anchor(f, l, r, look);
    if (!anchor) return;
    const Vec2 a = *anchor;
    const FontSpec font{FontFamily::Medium, S};
    const Rgba text_colour = color_from_rgba_word(l.textcolor);
    // t.text may view t.broken inside the same object, so t has to stay in place until the last
    // text call.
    WrappedText t;
    wrap_text(painter, font, l.text, kLabelWrap, t);
    const bool has_text = !l.text.empty();
    const float w = t.size.x, h = t.size.y;

    if (look == LabelLook::Figure) {
        paint_figure(painter, l.style, a, r, color_from_rgba_word(l.color));
        if (!has_text) return;
        // Text goes on the side away from the bar or from an upward tip. With r at 5.4 it starts
        // 8.4 px below the anchor, or ends 8.4 px above it.
        const bool under = l.yloc == "belowbar" || l.style == "arrowup" || l.style == "triangleup";
        painter.text({a.x - w / 2, under ? a.y + r + 3.0f : a.y - r - 3.0f - h}, font, text_colour, t.text);
        return;
    }
    if (look == LabelLook::TextOnly) {
        if (has_text) painter.text({a.x - w / 2, a.y - h / 2}, font, text_colour, t.text);
        return;
    }
    // The padding scales with the text: at S = 12 an 80 x 14 text gets a 92 x 21.2 bubble. Without
    // text the bubble is a square of side S.
    const float W = has_text ? w + S : S, H = has_text ? h + 0.6f * S : S;
    const BubblePlace place = bubble_place(l.style, a, W, H);
    const Rect bubble{place.top_left, {place.top_left.x + W, place.top_left.y + H}};
    const Rgba body = color_from_rgba_word(l.color);
    painter.rect_filled(bubble, body, 3.0f);
    if (place.pointer) {
        // The base sits 1 px inside the bubble, the tip on the anchor.
        const Vec2 d = place.dir, n{-d.y, d.x};
        // n is dir turned a quarter, which spreads the base 5 px to each side. For label_down dir
        // is (0, -1), so the base corners are (a.x + 5, a.y - 7) and (a.x - 5, a.y - 7), while the
        // bubble ends at a.y - 6.
        const Vec2 p[3] = {
            a, {a.x + 7 * d.x + 5 * n.x, a.y + 7 * d.y + 5 * n.y}, {a.x + 7 * d.x - 5 * n.x, a.y + 7 * d.y - 5 * n.y}};
        painter.convex_filled(p, body);
    }
    if (!has_text) return;
    float tx = bubble.center().x - w / 2;
    if (l.textalign == "left") tx = bubble.min.x + 0.5f * S;
    else if (l.textalign == "right") tx = bubble.max.x - 0.5f * S - w;
    painter.text({tx, bubble.center().y - h / 2}, font, text_colour, t.text);
}

}  // namespace orv::app::scripted
