// Which drawing lies under the pointer: the drawings from the topmost down,
// each first by its handles (8 px) and then by the shape its painter draws
// (7 px from a line, inside a box or a filled figure).
#pragma once

#include "app/chart/draw/paint.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace orv::app {

enum class HitPart : std::uint8_t { Handle, Body };

struct DrawingHit {
    HitPart part = HitPart::Body;
    std::size_t handle = 0;  // the handle's index when `part` is Handle
    std::uint64_t id = 0;
    DrawTool tool = DrawTool::TrendLine;
    bool locked = false;
    friend bool operator==(const DrawingHit&, const DrawingHit&) = default;
};

// `text` lays out the texts of text-bearing drawings exactly as painted.
std::optional<DrawingHit> hit_test_drawing(std::span<const Drawing> drawings, const PaneMapping& mapping, Vec2 pointer,
                                           const Painter& text, DrawScratch& scratch);

// The drawing a click or a drag start lands on: none while the chart's drawings
// are hidden, so a hidden drawing can be neither selected, moved nor erased.
std::optional<DrawingHit> drawing_at_pointer(bool hide_drawings, std::span<const Drawing> drawings,
                                             const PaneMapping& mapping, Vec2 pointer, const Painter& text,
                                             DrawScratch& scratch);

// The body test of one drawing whose anchor points are in `scratch.points`.
bool drawing_body_hit(const Drawing& d, const PaneMapping& mapping, Vec2 pointer, const Painter& text,
                      DrawScratch& scratch);

}  // namespace orv::app
