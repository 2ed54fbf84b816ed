// The chart pane's two halves without the toolkit: the frame's geometry and
// ranges (which may ask for older history), and the painting of everything
// in its order. The entry runs the interaction between them.
#pragma once

#include "app/chart/ui/frame.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart/ui/price_axis.hpp"
#include "app/chart/ui/scratch.hpp"
#include "app/chart/ui/time_axis.hpp"

#include <optional>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartColors;
struct ThemePalette;

// Axes, plot, date fit, visible bars, older-history request, pane and own-scale ranges.
PaneFrame compute_pane_frame(Chart& chart, const Painter& painter, Rect area, float pixels_per_point,
                             std::int64_t now_ms, std::vector<PaneAction>& actions);

// The limits of the view after interaction, the visible bars again and the manual ranges.
void settle_pane_frame(Chart& chart, PaneFrame& frame);

// Buffers of the painting half, kept by the caller from frame to frame.
struct PaneBuffers {
    PaintScratch scratch;
    TimeLabelScratch label_scratch;
    std::vector<TimeLabel> time_labels;
    std::vector<std::vector<PriceTick>> ticks;
};

void paint_chart_pane(Painter& painter, PaneBuffers& buffers, const Chart& chart, ChartUiState& state,
                      const PaneFrame& frame, const ChartColors& colors, const ThemePalette& palette,
                      std::optional<Vec2> pointer, std::int64_t now_ms);

}  // namespace orv::app
