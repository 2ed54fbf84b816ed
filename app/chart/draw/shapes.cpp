// Rectangles, ellipses, triangles, rotated rectangles, arrow marks and text.
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/chart/draw/text_box.hpp"
#include "app/chart/draw/image_painter.hpp"
#include "app/ui/icons.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

// The view may point into the drawing's own text, so it must not be kept after that text changes.
std::string_view text_tool_text(const Drawing& d) { return d.text.empty() ? kDefaultDrawingText : d.text; }

FontSpec text_tool_font(const Drawing& d) { return {FontFamily::Medium, float(d.style.font)}; }

// The anchor is the bottom left corner and the text grows up and to the right: a 60 by 16 text at
// (100, 200) fills (100, 184) to (160, 200). Painting uses the same font and text, so the box
// matches what is seen.
Rect text_tool_box(const Painter& painter, const Drawing& d, Vec2 anchor) {
    const Vec2 size = painter.text_size(text_tool_font(d), text_tool_text(d));
    return {{anchor.x, anchor.y - size.y}, {anchor.x + size.x, anchor.y}};
}

namespace {

// Accepts two opposite corners in any order, so a shape dragged up or to the left still gets a
// proper box.
Rect box_of(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// A closed outline in the drawing's line style: solid as one joined ring, dashed
// or dotted with the pattern running on round the corners. `ring` is a scratch
// buffer the caller filled; it may be changed.
void paint_outline(const DrawPaint& p, std::vector<Vec2>& ring) {
    if (ring.empty()) return;
    if (p.line() == series::LineStyle::Solid) {
        p.painter.polyline(ring, p.stroke.colour, p.stroke.width, true);
        return;
    }
    // An open path needs its first point repeated to close, so the caller must pass the ring
    // without that repeat and expect it to be longer afterwards.
    ring.push_back(ring.front());
    p.styled_path(ring);
}

void paint_rectangle(const DrawPaint& p) {
    const Rect r = box_of(p.points[0], p.points[1]);
    // The fill comes before the outline, which would otherwise be half covered by it.
    if (p.has_fill) p.painter.rect_filled(r, p.fill, 0.0f);
    std::vector<Vec2>& outline = p.scratch.path;
    outline.assign({r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}});
    paint_outline(p, outline);
    if (!p.drawing.text.empty())
        paint_aligned_text(p.painter, {r.min.x, r.min.y - 4.0f}, kAlignLeftBottom,
                           {FontFamily::Medium, 0.9f * float(p.drawing.style.font)}, p.stroke.colour, p.drawing.text);
}

void paint_ellipse(const DrawPaint& p) {
    const Rect r = box_of(p.points[0], p.points[1]);
    const Vec2 c = r.center();
    const float rx = r.width() * 0.5f, ry = r.height() * 0.5f;
    std::vector<Vec2>& ring = p.scratch.path;
    ellipse_points(c, rx, ry, ring);
    // Filled before paint_outline, which may append a closing point to this same buffer.
    if (p.has_fill) p.painter.convex_filled(ring, p.fill);
    paint_outline(p, ring);
}

// The tip sits on the anchor and `dir` chooses the side of the body: 1 puts it above, pointing
// down, and -1 below, pointing up. For an up arrow at y = 100 the head ends at 110, the shaft at
// 120, and the text is centred on 126.
void paint_arrow_mark(const DrawPaint& p, float dir) {
    const Vec2 a = p.points[0];
    const float x = a.x, y = a.y;
    const Vec2 poly[7] = {{x, y},
                          {x + 7.0f, y - 10.0f * dir},
                          {x + 2.5f, y - 10.0f * dir},
                          {x + 2.5f, y - 20.0f * dir},
                          {x - 2.5f, y - 20.0f * dir},
                          {x - 2.5f, y - 10.0f * dir},
                          {x - 7.0f, y - 10.0f * dir}};
    // The head and the shaft as two convex pieces of the one outline.
    const Vec2 head[3] = {poly[0], poly[1], poly[6]};
    const Vec2 shaft[4] = {poly[2], poly[3], poly[4], poly[5]};
    p.painter.convex_filled(head, p.stroke.colour);
    p.painter.convex_filled(shaft, p.stroke.colour);
    if (!p.drawing.text.empty())
        paint_aligned_text(p.painter, {x, y - 26.0f * dir}, kAlignCentreCentre, {FontFamily::Medium, 12.0f},
                           p.stroke.colour, p.drawing.text);
}

// A point already inside the box comes back unchanged.
Vec2 nearest_in_box(Vec2 p, Rect box) {
    return {std::clamp(p.x, box.min.x, box.max.x), std::clamp(p.y, box.min.y, box.max.y)};
}

void paint_text_bearing(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    const auto label = drawing_label_layout(d, p.mapping, p.painter);
    if (d.tool != DrawTool::PriceLabel && pts.size() >= 2) {
        // The leader stops at the edge of the label box, or runs to the second point when there is
        // no label. From an anchor inside the box it has no length.
        p.styled(pts[0], label ? nearest_in_box(pts[0], label->box) : pts[1]);
        p.painter.circle_filled(pts[0], 3.0f, p.stroke.colour);
    }
    if (!label) return;
    switch (d.tool) {
        case DrawTool::PriceLabel:
            p.painter.circle_filled(label->point, 3.0f, p.stroke.colour);
            p.painter.rect_filled(label->box, p.stroke.colour, 4.0f);
            paint_label_text(p.painter, *label, Rgba{255, 255, 255, 255});
            // A price label has painted its own box and text by now, so it must not reach the
            // shared box at the end.
            return;
        case DrawTool::Note:
        case DrawTool::SocialPost: p.painter.circle_filled(label->point, 3.0f, p.stroke.colour); break;
        case DrawTool::Comment:
            // The tail is a triangle from the point to a base 8 pixels high on the box. It is
            // painted before the box, which then covers the base; a point inside the box needs no
            // tail.
            if (!label->box.contains(label->point)) {
                const Vec2 n = nearest_in_box(label->point, label->box);
                const Vec2 tail[3] = {label->point, n + Vec2{0.0f, 4.0f}, n - Vec2{0.0f, 4.0f}};
                p.painter.convex_filled(tail, p.fill);
                p.painter.polyline(tail, p.stroke.colour, p.stroke.width, true);
            }
            break;
        default: break;
    }
    paint_rounded_rect(p.painter, label->box, label->lines, label->font, p.fill, p.stroke);
}

}  // namespace

// False means the tool is not handled here or lacks points. True can also mean that nothing was
// drawn, as for a circle without geometry.
bool paint_shape_body(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    const std::size_t n = pts.size();
    switch (d.tool) {
        case DrawTool::Rectangle:
            if (n < 2) return false;
            paint_rectangle(p);
            return true;
        case DrawTool::Ellipse:
            if (n < 2) return false;
            paint_ellipse(p);
            return true;
        case DrawTool::Triangle:
            if (n < 2) return false;
            // With just two points there is no area to fill, and the outline is a single line.
            if (n >= 3 && p.has_fill) p.painter.convex_filled(pts, p.fill);
            // Copied because paint_outline may append to the buffer it is given.
            p.scratch.path.assign(pts.begin(), pts.end());
            paint_outline(p, p.scratch.path);
            return true;
        case DrawTool::RotatedRectangle: {
            if (n < 2) return false;
            const auto g = rotated_rectangle_geometry(pts);
            const Vec2 off = g ? (*g)[3] - (*g)[0] : Vec2{};
            // Corner 3 minus corner 0 is the side that gives the shape its width. Below about
            // 0.001 pixel only the base line is drawn, and the negated comparison also sends a NaN
            // there.
            if (!g || !(off.x * off.x + off.y * off.y > 0.000001f)) {
                p.styled(pts[0], pts[1]);
                return true;
            }
            if (p.has_fill) p.painter.convex_filled(*g, p.fill);
            // The modulo joins corner 3 back to corner 0. The sides are drawn one by one, so a
            // dash pattern starts afresh at each corner.
            for (std::size_t k = 0; k < 4; ++k) p.styled((*g)[k], (*g)[(k + 1) % 4]);
            return true;
        }
        case DrawTool::ArrowUp:
        case DrawTool::ArrowDown:
            if (n < 1) return false;
            paint_arrow_mark(p, d.tool == DrawTool::ArrowUp ? -1.0f : 1.0f);
            return true;
        case DrawTool::Circle: {
            std::vector<Vec2>& ring = p.scratch.path;
            if (!circle_geometry(pts, ring)) return true;
            if (p.has_fill) p.painter.convex_filled(ring, p.fill);
            // The closing point is added after the fill, which takes the ring without a repeated
            // point.
            ring.push_back(ring.front());
            p.styled_path(ring);
            return true;
        }
        case DrawTool::Arc: {
            if (n < 2) return false;
            std::vector<Vec2>& arc = p.scratch.path;
            arc_geometry(pts, arc);
            // The fill is bounded by the chord between the arc's ends, while the stroke leaves
            // that chord open. Two points or fewer enclose nothing.
            if (p.has_fill && arc.size() > 2) p.painter.convex_filled(arc, p.fill);
            p.styled_path(arc);
            return true;
        }
        case DrawTool::Sector: {
            if (n < 2) return false;
            std::vector<Vec2>& outline = p.scratch.path;
            if (!sector_geometry(pts, outline)) {
                // A sector that cannot be formed is shown as the line between its first two
                // points.
                p.styled(pts[0], pts[1]);
                return true;
            }
            if (p.has_fill) p.painter.convex_filled(outline, p.fill);
            outline.push_back(outline.front());
            p.styled_path(outline);
            return true;
        }
        case DrawTool::ArrowMarker: {
            if (n < 2) return false;
            if (const auto g = arrow_marker_geometry(pts[0], pts[1], p.stroke.width)) {
                p.painter.convex_filled(g->shaft, p.stroke.colour);
                p.painter.convex_filled(g->head, p.stroke.colour);
            } else {
                // When no arrow can be built, a dot with the stroke width as its radius keeps the
                // drawing visible.
                p.painter.circle_filled(pts[0], p.stroke.width, p.stroke.colour);
            }
            return true;
        }
        case DrawTool::PriceLabel:
        case DrawTool::PriceNote:
        case DrawTool::Callout:
        case DrawTool::Signpost:
        case DrawTool::Note:
        case DrawTool::Comment:
        case DrawTool::SocialPost: paint_text_bearing(p); return true;
        case DrawTool::Pin:
            if (n < 1) return false;
            // Aligned by its bottom centre, so the pin stands on the anchor, whereas an icon is
            // centred on it.
            paint_aligned_text(p.painter, pts[0], kAlignCentreBottom, {FontFamily::Proportional, 20.0f},
                               p.stroke.colour, icon::text(icon::kPushPin));
            return true;
        case DrawTool::Icon: {
            if (n < 1) return false;
            // An icon number past the end of the table picks the last icon instead of reading
            // outside it.
            const std::size_t which = std::min<std::size_t>(std::size_t(d.style.icon), icon::kDrawingIcons.size() - 1);
            paint_aligned_text(p.painter, pts[0], kAlignCentreCentre, {FontFamily::Proportional, float(d.style.font)},
                               p.stroke.colour, icon::text(icon::kDrawingIcons[which]));
            return true;
        }
        case DrawTool::Table:
            if (n < 2) return false;
            paint_table_drawing(p.painter, p.pane(), d, box_of(pts[0], pts[1]), p.stroke, p.fill);
            return true;
        case DrawTool::Image:
            if (n < 2) return false;
            if (p.scratch.images) {
                // Of the style's fill word only the low byte is passed on to the picture painter.
                const ImagePaintInput in{box_of(pts[0], pts[1]), p.pane(), std::uint8_t(d.style.fill & 0xFF), p.stroke,
                                         p.emphasised};
                paint_image_drawing(p.painter, d.image, in, *p.scratch.images);
            } else {
                // Without the picture service (tests, benchmarks) only the frame,
                // so that a drawing without a picture can still be found.
                p.painter.rect_stroke(box_of(pts[0], pts[1]), p.stroke.colour, 0.0f,
                                      p.emphasised ? p.stroke.width : 1.0f);
            }
            return true;
        case DrawTool::Text: {
            if (n < 1) return false;
            const Rect box = text_tool_box(p.painter, d, pts[0]);
            // Text is placed by its top left corner, which is why the box is worked out from the
            // anchor first.
            p.painter.text(box.min, text_tool_font(d), p.stroke.colour, text_tool_text(d));
            return true;
        }
        default: return false;
    }
}

}  // namespace orv::app
