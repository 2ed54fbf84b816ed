/*
 * Records paint calls as Shapes in call order, to be read back through shapes() or of_kind().
 * Recording goes through add(), which takes over the buffers of the shape that held the same place
 * before the last clear(). A mesh arrives whole through mesh() or piece by piece: open_mesh()
 * reserves its place, rect() and triangle() append to shared buffers, and close() copies the
 * result into the reserved shape, or drops that shape when no triangle was written. Nothing else
 * may be recorded between open_mesh() and close().
 */
#include "app/ui/painter.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace orv::app {

namespace {

using Shape = RecordingPainter::Shape;
using Kind = RecordingPainter::Kind;

// Circles are kept as their bounding box: centre (10, 10) with radius 3 becomes (7, 7) to (13,
// 13).
Rect circle_box(Vec2 c, float r) { return {{c.x - r, c.y - r}, {c.x + r, c.y + r}}; }

}  // namespace

void RecordingPainter::clear() {
    // Last frame's shapes wait by place: a frame paints much the same shapes
    // in the same order, so each finds buffers of about its size.
    spare_.swap(shapes_);
    // After the swap this is the older spare list; clearing it ends those shapes but keeps the
    // vector's own capacity.
    shapes_.clear();
}

// The returned reference holds only until the next add(), which may reallocate `shapes_`.
Shape& RecordingPainter::add(Kind kind) {
    const std::size_t at = shapes_.size();
    Shape& s = at < spare_.size() ? shapes_.emplace_back(std::move(spare_[at])) : shapes_.emplace_back();
    // The buffers are moved out before the reset, since assigning a fresh Shape over them would
    // lose their capacity. The reset itself is needed so that fields the new kind does not set,
    // such as the angle of an earlier turned text, do not carry over.
    std::vector<Vec2> points = std::move(s.points);
    std::vector<Rgba> colours = std::move(s.colours);
    std::vector<std::uint32_t> indices = std::move(s.indices);
    std::string text = std::move(s.text);
    s = Shape{};
    s.kind = kind;
    points.clear();
    colours.clear();
    indices.clear();
    text.clear();
    s.points = std::move(points);
    s.colours = std::move(colours);
    s.indices = std::move(indices);
    s.text = std::move(text);
    return s;
}

void RecordingPainter::rect_filled(Rect r, Rgba c, float rounding) {
    Shape& s = add(Kind::RectFilled);
    s.rect = r;
    s.colour = c;
    s.rounding = rounding;
}

void RecordingPainter::rect_stroke(Rect r, Rgba c, float rounding, float width) {
    Shape& s = add(Kind::RectStroke);
    s.rect = r;
    s.colour = c;
    s.rounding = rounding;
    s.width = width;
}

void RecordingPainter::line(Vec2 a, Vec2 b, Rgba c, float width) {
    Shape& s = add(Kind::Line);
    s.points.push_back(a);
    s.points.push_back(b);
    s.colour = c;
    s.width = width;
}

void RecordingPainter::polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) {
    Shape& s = add(Kind::Polyline);
    s.points.assign(points.begin(), points.end());
    s.colour = c;
    s.width = width;
    s.closed = closed;
}

void RecordingPainter::convex_filled(std::span<const Vec2> points, Rgba c) {
    Shape& s = add(Kind::ConvexFilled);
    s.points.assign(points.begin(), points.end());
    s.colour = c;
}

void RecordingPainter::circle_filled(Vec2 centre, float radius, Rgba c) {
    Shape& s = add(Kind::CircleFilled);
    s.rect = circle_box(centre, radius);
    s.colour = c;
}

void RecordingPainter::circle_stroke(Vec2 centre, float radius, Rgba c, float width) {
    Shape& s = add(Kind::CircleStroke);
    s.rect = circle_box(centre, radius);
    s.colour = c;
    s.width = width;
}

void RecordingPainter::mesh(const Mesh& m) {
    // Emptiness goes by indices: vertices without a triangle record nothing.
    if (m.empty()) return;
    Shape& s = add(Kind::Mesh);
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

// The place is read before add() appends, so it names the new shape. Only the counts go back to
// zero; the write buffers keep their size and their old contents, which the new mesh overwrites
// from the start.
MeshWriter* RecordingPainter::open_mesh() {
    if (!write_meshes_) return nullptr;
    open_ = shapes_.size();
    add(Kind::Mesh);
    open_vertices_ = 0;
    open_indices_ = 0;
    return this;
}

// The shapes go into buffers that keep their size from mesh to mesh, and the
// mesh into its shape at close, in one copy: each shape is then plain stores,
// without a capacity check per element nor the setting of fresh elements.
void RecordingPainter::grow_open_mesh(std::size_t n, std::size_t k) {
    // Growth at least doubles, from a floor of 64 vertices and 96 indices, either of which holds
    // 16 rectangles. The 17th needs 68 vertices and 102 indices, so the buffers go to 128 and 192.
    if (open_vertices_ + n > open_points_.size()) {
        const std::size_t size = std::max({open_vertices_ + n, 2 * open_points_.size(), std::size_t(64)});
        open_points_.resize(size);
        open_colours_.resize(size);
    }
    if (open_indices_ + k > open_indices_buffer_.size())
        open_indices_buffer_.resize(std::max({open_indices_ + k, 2 * open_indices_buffer_.size(), std::size_t(96)}));
}

// As mesh_fill_rect builds it.
void RecordingPainter::rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) {
    // The comparisons are negated so that a NaN edge is turned away along with an empty or
    // inverted rectangle.
    if (colour.a == 0 || !(min_x < max_x) || !(min_y < max_y)) return;
    if (open_vertices_ + 4 > open_points_.size() || open_indices_ + 6 > open_indices_buffer_.size())
        grow_open_mesh(4, 6);
    // These pointers are taken after any growth, because resizing may move the buffers.
    Vec2* p = open_points_.data() + open_vertices_;
    Rgba* c = open_colours_.data() + open_vertices_;
    std::uint32_t* i = open_indices_buffer_.data() + open_indices_;
    p[0] = {min_x, min_y};
    p[1] = {max_x, min_y};
    p[2] = {min_x, max_y};
    p[3] = {max_x, max_y};
    c[0] = c[1] = c[2] = c[3] = colour;
    // Indices count from the mesh's first vertex. The second rectangle of a mesh has base 4 and
    // writes 4, 5, 6 and 6, 5, 7, two triangles sharing the diagonal from top right to bottom
    // left.
    const auto base = std::uint32_t(open_vertices_);
    i[0] = base;
    i[1] = base + 1;
    i[2] = base + 2;
    i[3] = base + 2;
    i[4] = base + 1;
    i[5] = base + 3;
    open_vertices_ += 4;
    open_indices_ += 6;
}

// As mesh_add_triangle builds it.
void RecordingPainter::triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) {
    // Unlike rect(), no triangle is skipped here, whatever its colour or area.
    if (open_vertices_ + 3 > open_points_.size() || open_indices_ + 3 > open_indices_buffer_.size())
        grow_open_mesh(3, 3);
    Vec2* p = open_points_.data() + open_vertices_;
    Rgba* col = open_colours_.data() + open_vertices_;
    std::uint32_t* i = open_indices_buffer_.data() + open_indices_;
    p[0] = a;
    p[1] = b;
    p[2] = c;
    col[0] = col[1] = col[2] = colour;
    const auto base = std::uint32_t(open_vertices_);
    i[0] = base;
    i[1] = base + 1;
    i[2] = base + 2;
    open_vertices_ += 3;
    open_indices_ += 3;
}

void RecordingPainter::close() {
    // An empty mesh is no shape, as mesh() records none.
    if (open_indices_ == 0) {
        // The reserved shape is still the last one, as nothing else is painted while a mesh is
        // open; otherwise this would remove the wrong shape.
        shapes_.pop_back();
        return;
    }
    Shape& s = shapes_[open_];
    // Only the written part is copied: past the counts, the buffers hold leftovers of earlier
    // meshes or unused room.
    const auto v = std::ptrdiff_t(open_vertices_);
    s.points.assign(open_points_.begin(), open_points_.begin() + v);
    s.colours.assign(open_colours_.begin(), open_colours_.begin() + v);
    s.indices.assign(open_indices_buffer_.begin(), open_indices_buffer_.begin() + std::ptrdiff_t(open_indices_));
}

void RecordingPainter::shadow(Rect r, float rounding, float blur, Rgba c) {
    Shape& s = add(Kind::Shadow);
    s.rect = r;
    s.colour = c;
    s.rounding = rounding;
    s.width = blur;
}

void RecordingPainter::text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) {
    const Rect box{pos, {pos.x + text_size(font, text).x, pos.y + font.size}};
    Shape& s = add(Kind::Text);
    s.rect = box;
    s.colour = c;
    s.font = font;
    s.text.assign(text);
}

void RecordingPainter::text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) {
    // text() records the upright box and appends exactly one shape, so back() is the one to turn.
    // The stored rect stays unturned.
    this->text(pos, font, c, text);
    shapes_.back().angle = angle;
}

Vec2 RecordingPainter::text_size(FontSpec font, std::string_view text) const {
    // Width follows code points, not bytes, so an accented letter encoded as two bytes in UTF-8
    // counts once. With the default character width of 7, three characters at size 27 measure 7 *
    // 2 * 3 = 42 wide and 27 high.
    return {char_width_ * (font.size / 13.5f) * float(base::count_code_points(text)), font.size};
}

void RecordingPainter::image(Rect r, std::uint64_t texture, Rgba tint) {
    Shape& s = add(Kind::Image);
    s.rect = r;
    s.colour = tint;
    s.texture = texture;
}

void RecordingPainter::push_clip(Rect r) { add(Kind::Clip).rect = r; }

void RecordingPainter::pop_clip() { add(Kind::Unclip); }

// The pointers lead into `shapes_`, so they hold only until the next shape is recorded or clear()
// runs.
std::vector<const RecordingPainter::Shape*> RecordingPainter::of_kind(Kind kind) const {
    std::vector<const Shape*> out;
    for (const auto& s : shapes_)
        if (s.kind == kind) out.push_back(&s);
    return out;
}

}  // namespace orv::app
