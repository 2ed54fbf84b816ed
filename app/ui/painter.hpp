// Everything the interface paints goes through a Painter: on screen it is
// Dear ImGui's draw list, in tests a recorder that keeps the shapes so a test
// can check what a widget or a chart paints without a window.
#pragma once

#include "app/theme.hpp"
#include "app/ui/geometry.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// Triangles with a colour per vertex, handed to the painter as one shape:
// the chart paints thousands of candles or columns this way. Indices refer to
// the mesh's own vertices, three per triangle.
struct MeshVertex {
    Vec2 pos;
    Rgba colour;
};

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    bool empty() const { return indices.empty(); }
    void clear() {
        vertices.clear();
        indices.clear();
    }
};

// Rectangles and triangles handed to a painter one at a time, for a painter
// that can write them where they go without a Mesh in between. Between
// Painter::open_mesh and close() nothing else is painted. What is written is
// exactly what mesh() would paint for the same shapes built with
// mesh_fill_rect and mesh_add_triangle.
class MeshWriter {
public:
    // A rectangle with min < max and a colour that shows: two triangles.
    virtual void rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) = 0;
    virtual void triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) = 0;
    virtual void close() = 0;

protected:
    ~MeshWriter() = default;
};

// The font families every panel can ask for (the interface fonts install them).
// Preview draws in one interface font's own face (`face` indexes the
// interface fonts), whichever font the interface itself uses.
enum class FontFamily : std::uint8_t { Proportional, Medium, Semibold, Display, Monospace, Preview };

struct FontSpec {
    FontFamily family = FontFamily::Proportional;
    float size = 13.5f;
    std::uint8_t face = 0;
    friend constexpr bool operator==(const FontSpec&, const FontSpec&) = default;
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual void rect_filled(Rect r, Rgba colour, float rounding) = 0;
    // A stroke of `width` drawn inside the rectangle's edge.
    virtual void rect_stroke(Rect r, Rgba colour, float rounding, float width) = 0;
    virtual void line(Vec2 a, Vec2 b, Rgba colour, float width) = 0;
    virtual void polyline(std::span<const Vec2> points, Rgba colour, float width, bool closed) = 0;
    virtual void convex_filled(std::span<const Vec2> points, Rgba colour) = 0;
    virtual void circle_filled(Vec2 centre, float radius, Rgba colour) = 0;
    virtual void circle_stroke(Vec2 centre, float radius, Rgba colour, float width) = 0;
    virtual void mesh(const Mesh& mesh) = 0;
    // A writer for one mesh made shape by shape, or null when the shapes are
    // to be built into a Mesh and handed to mesh().
    virtual MeshWriter* open_mesh() { return nullptr; }
    // A soft shadow under a rounded rectangle.
    virtual void shadow(Rect r, float rounding, float blur, Rgba colour) = 0;
    // Text with its top-left corner at `pos`.
    virtual void text(Vec2 pos, FontSpec font, Rgba colour, std::string_view text) = 0;
    virtual Vec2 text_size(FontSpec font, std::string_view text) const = 0;
    // Text as `text` places it, turned by `angle` radians about the centre of
    // its box. A painter that cannot turn text draws it upright.
    virtual void text_turned(Vec2 pos, FontSpec font, Rgba colour, std::string_view text, float angle) {
        (void)angle;
        this->text(pos, font, colour, text);
    }

    // A texture (premultiplied RGBA, see TextureStore) stretched over `r`,
    // whole, each pixel multiplied by the premultiplied `tint`.
    virtual void image(Rect r, std::uint64_t texture, Rgba tint) = 0;

    virtual void push_clip(Rect r) = 0;
    virtual void pop_clip() = 0;
};

// Keeps every painted shape, in order. A mesh made shape by shape is
// recorded as the Mesh that mesh() would record for the same shapes.
class RecordingPainter final : public Painter, private MeshWriter {
public:
    enum class Kind : std::uint8_t {
        RectFilled,
        RectStroke,
        Line,
        Polyline,
        ConvexFilled,
        CircleFilled,
        CircleStroke,
        Mesh,
        Shadow,
        Text,
        Clip,
        Unclip,
        Image
    };

    struct Shape {
        Kind kind;
        Rect rect{};                         // rectangles, shadows, clips; circles: centre +- radius
        std::vector<Vec2> points;            // lines and polygons; a mesh's vertex positions
        std::vector<Rgba> colours;           // a mesh's vertex colours
        std::vector<std::uint32_t> indices;  // a mesh's triangles
        Rgba colour{};
        float rounding = 0.0f;
        float width = 0.0f;  // stroke width; the blur of a shadow
        bool closed = false;
        FontSpec font{};
        std::string text;
        std::uint64_t texture = 0;  // images
        float angle = 0.0f;         // turned text, in radians
    };

    // Text is measured as `char_width` per character times size/13.5, one line high.
    explicit RecordingPainter(float char_width = 7.0f) : char_width_(char_width) {}

    void rect_filled(Rect r, Rgba c, float rounding) override;
    void rect_stroke(Rect r, Rgba c, float rounding, float width) override;
    void line(Vec2 a, Vec2 b, Rgba c, float width) override;
    void polyline(std::span<const Vec2> points, Rgba c, float width, bool closed) override;
    void convex_filled(std::span<const Vec2> points, Rgba c) override;
    void circle_filled(Vec2 centre, float radius, Rgba c) override;
    void circle_stroke(Vec2 centre, float radius, Rgba c, float width) override;
    void mesh(const Mesh& mesh) override;
    MeshWriter* open_mesh() override;
    void shadow(Rect r, float rounding, float blur, Rgba c) override;
    void text(Vec2 pos, FontSpec font, Rgba c, std::string_view text) override;
    void text_turned(Vec2 pos, FontSpec font, Rgba c, std::string_view text, float angle) override;
    Vec2 text_size(FontSpec font, std::string_view text) const override;
    void image(Rect r, std::uint64_t texture, Rgba tint) override;
    void push_clip(Rect r) override;
    void pop_clip() override;

    const std::vector<Shape>& shapes() const { return shapes_; }
    std::vector<const Shape*> of_kind(Kind kind) const;
    // The shapes are forgotten; their buffers serve the next frame's shapes.
    void clear();
    // Off: no mesh writer, so shapes made one at a time are built into a
    // Mesh and handed to mesh(), as a painter without a writer takes them.
    void write_meshes(bool on) { write_meshes_ = on; }

private:
    void rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) override;
    void triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) override;
    void close() override;
    // A new shape at the end, on the buffers of the shape last in its place.
    Shape& add(Kind kind);
    // Room for n more vertices and k more indices in the open mesh's shape.
    void grow_open_mesh(std::size_t n, std::size_t k);

    float char_width_;
    bool write_meshes_ = true;
    std::vector<Shape> shapes_;
    std::vector<Shape> spare_;  // the shapes cleared, by place
    // The mesh being written: its shape's place, and the vertices and
    // indices written so far into the buffers below, which only grow.
    std::size_t open_ = 0;
    std::size_t open_vertices_ = 0, open_indices_ = 0;
    std::vector<Vec2> open_points_;
    std::vector<Rgba> open_colours_;
    std::vector<std::uint32_t> open_indices_buffer_;
};

}  // namespace orv::app
