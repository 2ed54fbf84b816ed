#include "app/ui/painter.hpp"

#include "base/text.hpp"

namespace orv::app {

namespace {

using Shape = RecordingPainter::Shape;
using Kind = RecordingPainter::Kind;

Shape shape(Kind kind, Rect rect, Rgba colour, float rounding = 0.0f, float width = 0.0f) {
    Shape s{};
    s.kind = kind;
    s.rect = rect;
    s.colour = colour;
    s.rounding = rounding;
    s.width = width;
    return s;
}

Shape path(Kind kind, std::vector<Vec2> points, Rgba colour, float width = 0.0f, bool closed = false) {
    Shape s = shape(kind, {}, colour, 0.0f, width);
    s.points = std::move(points);
    s.closed = closed;
    return s;
}

Rect circle_box(Vec2 c, float r) { return {{c.x - r, c.y - r}, {c.x + r, c.y + r}}; }

}  // namespace

void RecordingPainter::rect_filled(Rect r, Rgba c, float rounding) {
    shapes_.push_back(shape(Kind::RectFilled, r, c, rounding));
}

void RecordingPainter::rect_stroke(Rect r, Rgba c, float rounding, float width) {
    shapes_.push_back(shape(Kind::RectStroke, r, c, rounding, width));
}

void RecordingPainter::line(Vec2 a, Vec2 b, Rgba c, float width) {
    shapes_.push_back(path(Kind::Line, {a, b}, c, width));
}

void RecordingPainter::polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) {
    shapes_.push_back(path(Kind::Polyline, {points.begin(), points.end()}, c, width, closed));
}

void RecordingPainter::convex_filled(std::span<const Vec2> points, Rgba c) {
    shapes_.push_back(path(Kind::ConvexFilled, {points.begin(), points.end()}, c));
}

void RecordingPainter::circle_filled(Vec2 centre, float radius, Rgba c) {
    shapes_.push_back(shape(Kind::CircleFilled, circle_box(centre, radius), c));
}

void RecordingPainter::circle_stroke(Vec2 centre, float radius, Rgba c, float width) {
    shapes_.push_back(shape(Kind::CircleStroke, circle_box(centre, radius), c, 0.0f, width));
}

void RecordingPainter::mesh(const Mesh& m) {
    if (m.empty()) return;
    Shape& s = shapes_.emplace_back(shape(Kind::Mesh, {}, {}));
    // Sized once and written in place: a chart frame records meshes of
    // thousands of candles, and a capacity check per vertex adds up.
    const std::size_t n = m.vertices.size();
    s.points.resize(n);
    s.colours.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.points[i] = m.vertices[i].pos;
        s.colours[i] = m.vertices[i].colour;
    }
    s.indices = m.indices;
}

void RecordingPainter::shadow(Rect r, float rounding, float blur, Rgba c) {
    shapes_.push_back(shape(Kind::Shadow, r, c, rounding, blur));
}

void RecordingPainter::text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) {
    Shape s = shape(Kind::Text, {pos, {pos.x + text_size(font, text).x, pos.y + font.size}}, c);
    s.font = font;
    s.text = std::string(text);
    shapes_.push_back(std::move(s));
}

void RecordingPainter::text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) {
    this->text(pos, font, c, text);
    shapes_.back().angle = angle;
}

Vec2 RecordingPainter::text_size(FontSpec font, std::string_view text) const {
    return {char_width_ * (font.size / 13.5f) * float(base::count_code_points(text)), font.size};
}

void RecordingPainter::image(Rect r, std::uint64_t texture, Rgba tint) {
    Shape s = shape(Kind::Image, r, tint);
    s.texture = texture;
    shapes_.push_back(std::move(s));
}

void RecordingPainter::push_clip(Rect r) { shapes_.push_back(shape(Kind::Clip, r, {})); }

void RecordingPainter::pop_clip() { shapes_.push_back(shape(Kind::Unclip, {}, {})); }

std::vector<const RecordingPainter::Shape*> RecordingPainter::of_kind(Kind kind) const {
    std::vector<const Shape*> out;
    for (const auto& s : shapes_)
        if (s.kind == kind) out.push_back(&s);
    return out;
}

}  // namespace orv::app
