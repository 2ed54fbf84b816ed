// Script lines, with their styles, extensions and arrow heads, and the
// linefills between two lines.
#include "app/chart/scripted/script_frame.hpp"

#include <algorithm>
#include <tuple>

namespace orv::app::scripted {

// Tests and paints straight lines and the four-cornered fills between two of them. Each path
// converts prices to pixels, gives up on a y that is not finite, and then applies
// extend_script_segment, so a visibility test sees the same extended ends as its painter. The
// tests compare bounding boxes with the pane, so a diagonal that only passes near a corner may
// still be painted.
bool line_visible(const ScriptFrame& f, const series::DrawnLine& l) {
    const Vec2 p1{f.x_of(l.x1, l.xloc), f.y_of(l.y1)}, p2{f.x_of(l.x2, l.xloc), f.y_of(l.y2)};
    if (!finite_y(p1.y) || !finite_y(p2.y)) return false;
    const auto [a, b] = extend_script_segment(p1, p2, l.extend, f.pane);
    // Arrow heads sit at the line's own points and reach 2w + 6 px from them.
    const float reach = float(std::max(l.width, 0.0)) * 2.0f + 6.0f;
    const Rect seg{{std::min({a.x, b.x, p1.x, p2.x}) - reach, std::min({a.y, b.y, p1.y, p2.y}) - reach},
                   {std::max({a.x, b.x, p1.x, p2.x}) + reach, std::max({a.y, b.y, p1.y, p2.y}) + reach}};
    return overlaps(seg, f.pane);
}

void paint_script_line(Painter& painter, const ScriptFrame& f, const series::DrawnLine& l) {
    const Vec2 p1{f.x_of(l.x1, l.xloc), f.y_of(l.y1)}, p2{f.x_of(l.x2, l.xloc), f.y_of(l.y2)};
    if (!finite_y(p1.y) || !finite_y(p2.y)) return;
    const auto [a, b] = extend_script_segment(p1, p2, l.extend, f.pane);
    const Rgba colour = color_from_rgba_word(l.color);
    const float width = float(l.width);
    const Vec2 seg[2] = {a, b};
    // "dashed" and "dotted" both have six characters; any other style of that length is stroked
    // solid. None of them reaches the arrow heads below, while "solid", with five, takes the plain
    // polyline.
    if (l.style.size() == 6) {
        stroke_script_path(painter, seg, width, colour, l.style == "dashed" || l.style == "dotted" ? l.style : "solid",
                           stroke_bounds(f, width));
        return;
    }
    if (colour.a > 0) painter.polyline(seg, colour, width, false);
    const bool head2 = l.style == "arrow_both" || l.style == "arrow_right";
    const bool head1 = l.style == "arrow_both" || l.style == "arrow_left";
    // Heads use p1 and p2 rather than a and b, so on an extended line they stay at the script's
    // own points.
    if (head2) paint_arrow_head(painter, p2, p1, width, colour);
    if (head1) paint_arrow_head(painter, p1, p2, width, colour);
}

namespace {
// The ends of both lines after extension. They mean something only when ok is true.
struct FillEnds {
    Vec2 a1, b1, a2, b2;
    bool ok = false;
};
FillEnds linefill_ends(const ScriptFrame& f, const series::DrawnLinefill& fill) {
    FillEnds e;
    const series::DrawnLine& l1 = fill.line1;
    const series::DrawnLine& l2 = fill.line2;
    const float ys[4] = {f.y_of(l1.y1), f.y_of(l1.y2), f.y_of(l2.y1), f.y_of(l2.y2)};
    for (float y : ys)
        if (!finite_y(y)) return e;
    std::tie(e.a1, e.b1) =
        extend_script_segment({f.x_of(l1.x1, l1.xloc), ys[0]}, {f.x_of(l1.x2, l1.xloc), ys[1]}, l1.extend, f.pane);
    std::tie(e.a2, e.b2) =
        extend_script_segment({f.x_of(l2.x1, l2.xloc), ys[2]}, {f.x_of(l2.x2, l2.xloc), ys[3]}, l2.extend, f.pane);
    e.ok = true;
    return e;
}
}  // namespace

bool linefill_visible(const ScriptFrame& f, const series::DrawnLinefill& fill) {
    const FillEnds e = linefill_ends(f, fill);
    if (!e.ok) return false;
    const Rect r{{std::min({e.a1.x, e.b1.x, e.a2.x, e.b2.x}), std::min({e.a1.y, e.b1.y, e.a2.y, e.b2.y})},
                 {std::max({e.a1.x, e.b1.x, e.a2.x, e.b2.x}), std::max({e.a1.y, e.b1.y, e.a2.y, e.b2.y})}};
    return overlaps(r, f.pane);
}

void paint_script_linefill(Painter& painter, const ScriptFrame& f, const series::DrawnLinefill& fill, Mesh& m) {
    const FillEnds e = linefill_ends(f, fill);
    if (!e.ok) return;
    const Rgba colour = color_from_rgba_word(fill.color);
    m.clear();
    // The corners run around the outline, along the first line and back along the second, and the
    // two triangles share the diagonal from a1 to b2. The indices count from 0, which relies on
    // the mesh having been cleared of the previous fill.
    for (Vec2 v : {e.a1, e.b1, e.b2, e.a2}) m.vertices.push_back({v, colour});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(i);
    painter.mesh(m);
}

}  // namespace orv::app::scripted
