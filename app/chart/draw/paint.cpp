/*
 * Paints one drawing from its anchors. paint_drawings maps them to screen points, bundles them
 * with the colours and stroke into a DrawPaint, and offers that to the family painters in turn
 * until one answers true; otherwise plain legs join the points. The caption follows, then the
 * handles if the drawing is emphasised. The scratch buffers are shared by all these steps, and
 * DrawPaint::points refers to scratch.points itself, so a painter must not refill that one.
 */
#include "app/chart/draw/paint.hpp"

#include "app/chart/draw/finite_painter.hpp"
#include "app/chart/draw/geometry.hpp"

namespace orv::app {

void DrawPaint::styled(Vec2 a, Vec2 b) const { stroke_styled_polyline(painter, pane(), a, b, stroke, line()); }

void DrawPaint::styled_path(std::span<const Vec2> path) const {
    stroke_clipped_path(painter, pane(), path, stroke, line());
}

bool paints_own_text(DrawTool tool) {
    switch (tool) {
        case DrawTool::Rectangle:
        case DrawTool::Text:
        case DrawTool::ArrowUp:
        case DrawTool::ArrowDown:
        case DrawTool::PriceNote:
        case DrawTool::Callout:
        case DrawTool::Signpost:
        case DrawTool::Note:
        case DrawTool::Pin:
        case DrawTool::Comment:
        case DrawTool::Icon:
        case DrawTool::Table:
        case DrawTool::Image:
        case DrawTool::SocialPost: return true;
        default: return false;
    }
}

namespace {

void paint_fallback_legs(const DrawPaint& p) {
    // Starts at 1, so no points or a single one draw nothing.
    for (std::size_t i = 1; i < p.points.size(); ++i) p.styled(p.points[i - 1], p.points[i]);
}

void paint_drawing_caption(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    if (d.text.empty() || p.points.empty() || paints_own_text(d.tool)) return;
    const FontSpec font{FontFamily::Medium, 0.9f * float(d.style.font)};
    const Vec2 p0 = p.points.front();
    // The anchor of a horizontal line may lie anywhere along it or out of view, so its caption
    // sits at the pane's right edge. Other kinds carry theirs just above the first point.
    if (d.tool == DrawTool::HorizontalLine || d.tool == DrawTool::HorizontalRay)
        paint_aligned_text(p.painter, {p.pane().max.x - 6.0f, p0.y - 3.0f}, kAlignRightBottom, font, p.stroke.colour,
                           d.text);
    else paint_aligned_text(p.painter, {p0.x, p0.y - 4.0f}, kAlignLeftBottom, font, p.stroke.colour, d.text);
}

void paint_drawing_handles(const DrawPaint& p) {
    const bool same = handles_are_anchors(p.drawing.tool);
    // Handles that differ from the anchors go to a buffer of their own, because p.points still
    // refers to scratch.points.
    if (!same) drawing_screen_points(p.drawing, p.mapping, p.scratch.handles);
    for (const Vec2 h : same ? p.points : p.scratch.handles) {
        // The disc in the background colour hides the line under the handle, so the ring reads as
        // hollow.
        p.painter.circle_filled(h, 5.0f, p.background);
        p.painter.circle_stroke(h, 5.0f, p.stroke.colour, 1.5f);
    }
}

}  // namespace

void paint_drawings(Painter& to, DrawScratch& scratch, const Drawing& drawing, const PaneMapping& mapping,
                    bool emphasised, Rgba pane_background) {
    if (drawing.hidden) return;
    anchor_screen_points(drawing, mapping, scratch.points);
    // A price that did not read back (stored as null) has no place on the
    // pane, but the drawing's other anchors do: what they place is painted,
    // its price texts read "—", and only the shapes at NaN are left out.
    FinitePainter painter(to);
    const Rgba fill = color_from_rgba_word(drawing.style.fill);
    // The values follow the order of DrawPaint's fields. Emphasis widens a stroke of 2 to 2.5, and
    // a fill with zero alpha counts as no fill.
    const DrawPaint p{
        painter,
        scratch,
        drawing,
        mapping,
        emphasised,
        pane_background,
        DrawStroke{float(drawing.style.width) + (emphasised ? 0.5f : 0.0f), color_from_rgba_word(drawing.style.color)},
        fill,
        fill.a != 0,
        scratch.points};
    // The first painter to answer true stops the chain, so two families can't both paint the same
    // drawing.
    const bool painted =
        paint_line_body(p) || paint_fib_body(p) || paint_shape_body(p) || paint_range_body(p) || paint_pattern_body(p);
    if (!painted) paint_fallback_legs(p);
    paint_drawing_caption(p);
    if (emphasised) paint_drawing_handles(p);
}

}  // namespace orv::app
