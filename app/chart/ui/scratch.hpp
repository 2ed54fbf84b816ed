// Buffers the painters of one chart pane frame reuse, so that a frame grows
// them once instead of allocating per bar, per plot or per series.
#pragma once

#include "app/chart/scripted/script_outputs.hpp"
#include "app/ui/painter.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orv::app {

// The strategy marks' label stacking: the height already taken per bar and side.
struct MarkStack {
    std::uint64_t bar = 0;
    bool buy = false;
    float taken = 0.0f;
};

struct PaintScratch {
    Mesh mesh;
    Mesh mesh2;
    std::vector<Vec2> points;
    std::vector<Vec2> points2;
    std::vector<std::pair<std::size_t, double>> pairs;
    std::vector<float> by_position;  // a y per bar position of a range, NaN where none
    std::vector<double> ticks;
    std::vector<std::pair<std::size_t, bool>> runs;  // start in points2, a flag per run
    std::vector<MarkStack> mark_stacks;
    ScriptPaintScratch script;
};

}  // namespace orv::app
