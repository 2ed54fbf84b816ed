// The stroke and fill primitives the chart's painters share: rectangles and
// triangles appended to a mesh that goes to the painter as one shape, fills
// against a level, styled horizontal and vertical lines, polylines and the
// label box of the axes.
#pragma once

#include "app/ui/painter.hpp"
#include "series/study_styles.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

using series::LineStyle;

void mesh_fill_rect(Mesh& mesh, float min_x, float min_y, float max_x, float max_y, Rgba colour);
void mesh_add_triangle(Mesh& mesh, Vec2 a, Vec2 b, Vec2 c, Rgba colour);

// One mesh made shape by shape: written straight through when the painter can
// take it so, else built in `mesh` (emptied first) and handed over by close().
// The candles, columns and fills of a frame are thousands of shapes.
class MeshOut {
public:
    MeshOut(Painter& painter, Mesh& mesh) : painter_(painter), mesh_(mesh), writer_(painter.open_mesh()) {
        if (!writer_) mesh_.clear();
    }
    ~MeshOut() { close(); }
    MeshOut(const MeshOut&) = delete;
    MeshOut& operator=(const MeshOut&) = delete;

    void rect(float min_x, float min_y, float max_x, float max_y, Rgba colour) {
        if (colour.a == 0 || !(min_x < max_x) || !(min_y < max_y)) return;
        if (writer_) writer_->rect(min_x, min_y, max_x, max_y, colour);
        else mesh_fill_rect(mesh_, min_x, min_y, max_x, max_y, colour);
    }
    void triangle(Vec2 a, Vec2 b, Vec2 c, Rgba colour) {
        if (writer_) writer_->triangle(a, b, c, colour);
        else mesh_add_triangle(mesh_, a, b, c, colour);
    }
    // Idempotent; the destructor closes too.
    void close();

private:
    Painter& painter_;
    Mesh& mesh_;
    MeshWriter* writer_;
    bool closed_ = false;
};

// The area between the segment (x0,y0)-(x1,y1) and a level (base0 at x0, base1
// at x1), split into two triangles where they cross.
void paint_split_at_crossing(Mesh& mesh, float x0, float y0, float base0, float x1, float y1, float base1, Rgba colour);
void paint_split_at_crossing(MeshOut& mesh, float x0, float y0, float base0, float x1, float y1, float base1,
                             Rgba colour);
// The area under a polyline down to base_y, coloured by height from `top`
// (at top_y) to `bottom` (at base_y).
void mesh_fill_area_gradient(Mesh& mesh, std::span<const Vec2> points, float base_y, Rgba top, Rgba bottom,
                             float top_y);
// Hands the mesh over (when it holds anything) and empties it for reuse.
void flush_mesh(Painter& painter, Mesh& mesh);

// Lines from the first end towards the second: solid, dashes of 6 with gaps
// of 4, or dots of radius 0.6 x width every 4 points.
void paint_dashed_segment(Painter& painter, float x0, float x1, float y, float width, Rgba colour, LineStyle style);
void paint_dashed_vertical(Painter& painter, float x, float y0, float y1, float width, Rgba colour, LineStyle style);
// An open path; a single point becomes a dot of radius 0.8 x max(width, 1).
// The points are consumed (the vector is emptied for reuse).
void paint_polyline(Painter& painter, std::vector<Vec2>& points, float width, Rgba colour);
// A box with corner radius 3 and its text centred, dark or white by the fill.
void paint_label_box(Painter& painter, Rect rect, std::string_view text, Rgba fill, FontSpec font);
// Text placed against a point: ax, ay 0 left/top, 0.5 centre, 1 right/bottom.
void paint_text_at(Painter& painter, Vec2 at, float ax, float ay, FontSpec font, Rgba colour, std::string_view text);

}  // namespace orv::app
