// Painting of what scripts draw: the labels, lines, boxes, tables, linefills
// and polylines of a study's drawing output, on its pane, every frame.
#pragma once

#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::series {
struct DrawingOutput;
}

namespace orv::app {

// Buffers the painter reuses from frame to frame.
struct ScriptPaintScratch {
    std::vector<std::uint32_t> visible;  // positions of the records of one kind that lie in the pane
    std::vector<Vec2> points;
    std::vector<Vec2> curve;
    Mesh mesh;
    std::vector<std::uint8_t> covered;      // a table's cells that a merge covers
    std::vector<std::int32_t> first_merge;  // the first merge starting at each cell, or -1
};

// Paints one study's drawings in their fixed order. Records outside the pane
// are left out, and no kind paints more records than a script can keep.
void paint_script_outputs(Painter& painter, const series::DrawingOutput& output, std::span<const Bar> bars,
                          const BarView& view, const ScaleWindow& scale, Rect pane, ScriptPaintScratch& scratch);

// Pixels of a Pine size text ("tiny" ... "huge", "auto" or a number).
float text_size_pixels(std::string_view size);
inline constexpr Rect kScriptPathAnywhere{{-1e7f, -1e7f}, {1e7f, 1e7f}};

// An open path in a Pine line style: "dashed", "dotted", anything else solid.
// Dashes and dots are laid only inside `within`.
void stroke_script_path(Painter& painter, std::span<const Vec2> points, float width, Rgba colour,
                        std::string_view style, Rect within = kScriptPathAnywhere);
// A filled arrow head at `tip`, pointing away from `from`.
void paint_arrow_head(Painter& painter, Vec2 tip, Vec2 from, float width, Rgba colour);
// The visible ends of a segment under a Pine extend text.
std::pair<Vec2, Vec2> extend_script_segment(Vec2 p1, Vec2 p2, std::string_view extend, Rect pane);

}  // namespace orv::app
