#include "app/chart/view/primitives.hpp"

#include "app/chart/view/colors.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::app {

namespace {

// Room for n more entries first, then plain appends that inline: candles,
// columns and fills add thousands of shapes a frame, and a range insert or a
// resize per shape costs a library call each time.
template <class T>
void make_room(std::vector<T>& v, std::size_t n) {
    if (v.capacity() - v.size() < n) v.reserve(std::max(v.capacity() * 2, v.size() + n));
}

}  // namespace

void mesh_fill_rect(Mesh& mesh, float min_x, float min_y, float max_x, float max_y, Rgba colour) {
    if (colour.a == 0 || !(min_x < max_x) || !(min_y < max_y)) return;
    const auto base = std::uint32_t(mesh.vertices.size());
    make_room(mesh.vertices, 4);
    mesh.vertices.push_back({{min_x, min_y}, colour});
    mesh.vertices.push_back({{max_x, min_y}, colour});
    mesh.vertices.push_back({{min_x, max_y}, colour});
    mesh.vertices.push_back({{max_x, max_y}, colour});
    make_room(mesh.indices, 6);
    for (std::uint32_t k : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + k);
}

void mesh_add_triangle(Mesh& mesh, Vec2 a, Vec2 b, Vec2 c, Rgba colour) {
    const auto base = std::uint32_t(mesh.vertices.size());
    make_room(mesh.vertices, 3);
    mesh.vertices.push_back({a, colour});
    mesh.vertices.push_back({b, colour});
    mesh.vertices.push_back({c, colour});
    make_room(mesh.indices, 3);
    for (std::uint32_t k : {0u, 1u, 2u}) mesh.indices.push_back(base + k);
}

void MeshOut::close() {
    if (closed_) return;
    closed_ = true;
    if (writer_) writer_->close();
    else flush_mesh(painter_, mesh_);
}

namespace {

template <class AddTriangle>
void split_at_crossing(AddTriangle&& tri, float x0, float y0, float base0, float x1, float y1, float base1) {
    const float d0 = y0 - base0, d1 = y1 - base1;
    if (d0 * d1 < 0.0f) {
        const float t = d0 / (d0 - d1);
        const Vec2 c{x0 + (x1 - x0) * t, y0 + (y1 - y0) * t};
        tri(Vec2{x0, y0}, c, Vec2{x0, base0});
        tri(c, Vec2{x1, y1}, Vec2{x1, base1});
        return;
    }
    tri(Vec2{x0, y0}, Vec2{x1, y1}, Vec2{x1, base1});
    tri(Vec2{x0, y0}, Vec2{x1, base1}, Vec2{x0, base0});
}

}  // namespace

void paint_split_at_crossing(Mesh& mesh, float x0, float y0, float base0, float x1, float y1, float base1,
                             Rgba colour) {
    split_at_crossing([&](Vec2 a, Vec2 b, Vec2 c) { mesh_add_triangle(mesh, a, b, c, colour); }, x0, y0, base0, x1, y1,
                      base1);
}

void paint_split_at_crossing(MeshOut& mesh, float x0, float y0, float base0, float x1, float y1, float base1,
                             Rgba colour) {
    split_at_crossing([&](Vec2 a, Vec2 b, Vec2 c) { mesh.triangle(a, b, c, colour); }, x0, y0, base0, x1, y1, base1);
}

void mesh_fill_area_gradient(Mesh& mesh, std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom,
                             float top_y) {
    if (points.size() < 2) return;
    const float span = std::max(base_y - top_y, 1.0f);
    const bool flat = top == bottom;
    auto at = [&](float y) {
        if (flat) return top;
        return chart_mix(top, bottom, std::clamp((y - top_y) / span, 0.0f, 1.0f));
    };
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec2 a = points[i], b = points[i + 1];
        const auto base = std::uint32_t(mesh.vertices.size());
        mesh.vertices.push_back({a, at(a.y)});
        mesh.vertices.push_back({b, at(b.y)});
        mesh.vertices.push_back({{b.x, base_y}, bottom});
        mesh.vertices.push_back({{a.x, base_y}, bottom});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + k);
    }
}

void flush_mesh(Painter& painter, Mesh& mesh) {
    if (!mesh.empty()) painter.mesh(mesh);
    mesh.clear();
}

namespace {

// No window reaches this far from its origin: dashes beyond are never seen.
constexpr double kDashReach = 32768.0;

// Dashes or dots along a straight segment from `a` towards `b`, in step with
// the pattern that starts at `a`. Only the part within reach of the window is
// walked, in doubles: a segment anchored far off screen (a ray placed years
// back on a one-minute chart) would otherwise cost millions of shapes, and a
// float step stops advancing once the distance is large enough.
void styled_segment(Painter& painter, Vec2 a, Vec2 b, float width, Rgba colour, LineStyle style) {
    if (style == LineStyle::Solid) {
        painter.line(a, b, colour, width);
        return;
    }
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0) || !std::isfinite(len)) return;
    const double ux = dx / len, uy = dy / len;
    // The distances along the segment at which it lies within reach on both axes.
    double from = 0.0, to = len;
    for (auto [p0, u] : {std::pair{double(a.x), ux}, std::pair{double(a.y), uy}}) {
        if (u == 0.0) {
            if (std::fabs(p0) > kDashReach) return;
            continue;
        }
        const double s0 = (-kDashReach - p0) / u, s1 = (kDashReach - p0) / u;
        from = std::max(from, std::min(s0, s1));
        to = std::min(to, std::max(s0, s1));
    }
    if (!(from < to)) return;
    const bool dashed = style == LineStyle::Dashed;
    const double period = dashed ? 10.0 : 4.0;
    auto at = [&](double s) { return Vec2{float(a.x + ux * s), float(a.y + uy * s)}; };
    for (double s = std::floor(from / period) * period; s < to; s += period) {
        if (dashed) painter.line(at(s), at(std::min(s + 6.0, len)), colour, width);
        else painter.circle_filled(at(s), 0.6f * width, colour);
    }
}

LineStyle effective(LineStyle s) { return s == LineStyle::Solid || s == LineStyle::Dashed ? s : LineStyle::Dotted; }

}  // namespace

void paint_dashed_segment(Painter& painter, float x0, float x1, float y, float width, Rgba colour, LineStyle style) {
    styled_segment(painter, {x0, y}, {x1, y}, width, colour, effective(style));
}

void paint_dashed_vertical(Painter& painter, float x, float y0, float y1, float width, Rgba colour, LineStyle style) {
    styled_segment(painter, {x, y0}, {x, y1}, width, colour, effective(style));
}

void paint_polyline(Painter& painter, std::vector<Vec2>& points, float width, Rgba colour) {
    if (points.size() >= 2) painter.polyline(points, colour, width, false);
    else if (points.size() == 1) painter.circle_filled(points.front(), 0.8f * std::max(width, 1.0f), colour);
    points.clear();
}

void paint_label_box(Painter& painter, Rect rect, std::string_view text, Rgba fill, FontSpec font) {
    painter.rect_filled(rect, fill, 3.0f);
    paint_text_at(painter, rect.center(), 0.5f, 0.5f, font, text_on_fill(fill), text);
}

void paint_text_at(Painter& painter, Vec2 at, float ax, float ay, FontSpec font, Rgba colour, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({at.x - size.x * ax, at.y - size.y * ay}, font, colour, text);
}

}  // namespace orv::app
