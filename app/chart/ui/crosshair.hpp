// The crosshair over the plot: lines through the nearest bar and the pointer,
// the price readouts on the axes, the time readout, the hovered time for the
// layout's other charts, the synced line from them, and the legend's bar.
#pragma once

#include "app/chart/view/frame.hpp"

#include <optional>

namespace orv::app {

struct Chart;
struct ChartColors;
struct ChartUiState;

// The time of bar slot idx for the readout: bar times inside, the interval
// beyond the last bar (none on a monthly chart there), none before bar 0.
std::optional<std::int64_t> crosshair_time(const Chart& chart, double idx);

// Paints the crosshair for a pointer over the plot (or the synced line when
// the pointer is elsewhere) and writes the hovered time and the legend bar.
void paint_crosshair(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                     std::optional<Vec2> pointer, ChartUiState& state);

}  // namespace orv::app
