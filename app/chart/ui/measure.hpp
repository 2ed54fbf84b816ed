// The measure overlay: the measured range's bands and badges on both axes,
// then a translucent rectangle with two arrows and a readout of the price
// change, percent, ticks, bars, time span and traded volume.
#pragma once

#include "app/chart/view/measure_state.hpp"
#include "app/ui/painter.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace orv::app {

struct Chart;
struct PaneFrame;

// "2d", "1d 5h", "23h 59m", "3h", "0m".
std::string measure_span_text(std::int64_t ms);

struct MeasureTextInput {
    std::span<const series::Bar> bars;
    std::int64_t interval_ms = 60'000;
    std::uint8_t decimals = 2;
    double tick = 0.01;
    bool indian = false;
};
// The readout's lines joined by line breaks.
std::string measure_readout_text(const Measurement& m, const MeasureTextInput& in);

// The axis bands and badges; painted after the price-axis labels.
void paint_measure_axes(Painter& painter, const Chart& chart, const PaneFrame& frame, const Measurement& m);
// The rectangle, arrows and readout box in the main pane; painted after the legend.
void paint_measure_overlay(Painter& painter, const Chart& chart, const PaneFrame& frame, const Measurement& m);

}  // namespace orv::app
