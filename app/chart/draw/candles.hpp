// The candles two tools draw themselves: a captured bars pattern repeated
// at its anchor, and the ghost feed, a made-up run of bars from the first
// anchor to the second with a small fixed wobble.
#pragma once

#include "app/chart/draw/strokes.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace orv::app {

struct CandleGeometry {
    float x = 0, high = 0, low = 0, body_top = 0, body_bottom = 0, half_width = 0;
    bool rising = false;
};
CandleGeometry candle_geometry(float x, double base, const PatternBar& offsets, const ScaleWindow& scale,
                               float half_width);

// Bar k of n of a ghost run from 0 to dp with amplitude a, as offsets.
PatternBar ghost_candle(std::size_t k, std::size_t n, double dp, double a);

struct CandleRun {
    double first_index = 0;          // bar index of candle 0
    double step = 1;                 // bars per candle
    double base = 0;                 // p0
    double dp = 0;                   // ghost feed: the whole change
    double amplitude = 0;            // ghost feed
    std::size_t count = 0;           // candles in all
    std::size_t first = 0, end = 0;  // the visible ones
    float half_width = 0.5f;
    bool ghost = false;
};
std::optional<CandleRun> bars_pattern_geometry(const Drawing& d, const PaneMapping& m);
std::optional<CandleRun> ghost_feed_geometry(const Drawing& d, const PaneMapping& m);
CandleGeometry run_candle(const CandleRun& run, const Drawing& d, const PaneMapping& m, std::size_t k);

void paint_candle_run(Painter& painter, const CandleRun& run, const Drawing& d, const PaneMapping& m,
                      DrawStroke stroke);
// The chart's bars between the first two anchors' times.
std::span<const Bar> bars_pattern_source(const Drawing& d, std::span<const Bar> bars);

}  // namespace orv::app
