/*
 * Checks the geometry of each drawing call and forwards the call, arguments unchanged, to the
 * wrapped painter only when the checked values are neither NaN nor infinite. A failing shape is
 * dropped whole, with no clamping or repair. The overloads of finite build on one another, from a
 * number to a point, then to a rectangle or a list of points. Clips differ from shapes: a push and
 * a pop both reach the wrapped painter every time.
 */
#include "app/chart/draw/finite_painter.hpp"

#include <cmath>

namespace orv::app {

namespace {

bool finite(float v) { return std::isfinite(v); }
bool finite(Vec2 p) { return finite(p.x) && finite(p.y); }
bool finite(Rect r) { return finite(r.min) && finite(r.max); }
// An empty list passes, and one bad point rejects the whole list, so a polyline is not split
// around a gap.
bool finite(std::span<const Vec2> points) {
    for (const Vec2 p : points)
        if (!finite(p)) return false;
    return true;
}

}  // namespace

void FinitePainter::rect_filled(Rect r, Rgba colour, float rounding) {
    if (finite(r) && finite(rounding)) to_.rect_filled(r, colour, rounding);
}

void FinitePainter::rect_stroke(Rect r, Rgba colour, float rounding, float width) {
    if (finite(r) && finite(rounding) && finite(width)) to_.rect_stroke(r, colour, rounding, width);
}

void FinitePainter::line(Vec2 a, Vec2 b, Rgba colour, float width) {
    if (finite(a) && finite(b) && finite(width)) to_.line(a, b, colour, width);
}

void FinitePainter::polyline(std::span<const Vec2> points, Rgba colour, float width, bool closed) {
    if (finite(points) && finite(width)) to_.polyline(points, colour, width, closed);
}

void FinitePainter::convex_filled(std::span<const Vec2> points, Rgba colour) {
    if (finite(points)) to_.convex_filled(points, colour);
}

void FinitePainter::circle_filled(Vec2 centre, float radius, Rgba colour) {
    if (finite(centre) && finite(radius)) to_.circle_filled(centre, radius, colour);
}

void FinitePainter::circle_stroke(Vec2 centre, float radius, Rgba colour, float width) {
    if (finite(centre) && finite(radius) && finite(width)) to_.circle_stroke(centre, radius, colour, width);
}

void FinitePainter::mesh(const Mesh& mesh) {
    // Only vertex positions are checked; whatever else a vertex holds goes through as it is.
    for (const MeshVertex& v : mesh.vertices)
        if (!finite(v.pos)) return;
    to_.mesh(mesh);
}

void FinitePainter::shadow(Rect r, float rounding, float blur, Rgba colour) {
    if (finite(r) && finite(rounding) && finite(blur)) to_.shadow(r, rounding, blur, colour);
}

void FinitePainter::text(Vec2 pos, FontSpec font, Rgba colour, std::string_view text) {
    if (finite(pos)) to_.text(pos, font, colour, text);
}

void FinitePainter::text_turned(Vec2 pos, FontSpec font, Rgba colour, std::string_view text, float angle) {
    if (finite(pos) && finite(angle)) to_.text_turned(pos, font, colour, text, angle);
}

void FinitePainter::image(Rect r, std::uint64_t texture, Rgba tint) {
    if (finite(r)) to_.image(r, texture, tint);
}

// Dropping the push, as the shape calls do, would let the matching pop_clip take off an outer
// clip.
void FinitePainter::push_clip(Rect r) { to_.push_clip(finite(r) ? r : Rect{}); }

}  // namespace orv::app
