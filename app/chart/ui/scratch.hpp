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

// The strategy marks' labels of one frame: the stacks, and the boxes drawn.
struct MarkLabels {
    std::vector<MarkStack> stacks;
    std::vector<Rect> boxes;
};

// A run of pre-market or after-hours bars: first bar, last bar, after-hours flag.
struct ExtendedRun {
    std::size_t first = 0, last = 0;
    bool after_hours = false;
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
    MarkLabels mark_labels;
    std::vector<ExtendedRun> extended_runs;
    ScriptPaintScratch script;
};

}  // namespace orv::app
