// The chart pane's two halves without the toolkit: the frame's geometry and
// ranges (which may ask for older history), and the painting of everything
// in its order. The entry runs the interaction between them.
#pragma once

#include "app/chart/draw/paint.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart/ui/price_axis.hpp"
#include "app/chart/ui/price_lines.hpp"
#include "app/chart/ui/scratch.hpp"
#include "app/chart/ui/time_axis.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

struct Chart;
struct LogoState;
struct ChartColors;
struct ThemePalette;
class UiContext;

// Axes, plot, date fit, visible bars, older-history request, pane and own-scale ranges.
PaneFrame compute_pane_frame(Chart& chart, ChartUiState& state, const Painter& painter, Rect area,
                             float pixels_per_point, std::int64_t now_ms, std::vector<PaneAction>& actions);

// The limits of the view after interaction, the visible bars again and the manual ranges.
void settle_pane_frame(Chart& chart, PaneFrame& frame);

// Buffers of the painting half, kept by the caller from frame to frame.
struct PaneBuffers {
    PaintScratch scratch;
    TimeLabelScratch label_scratch;
    std::vector<TimeLabel> time_labels;
    std::vector<std::vector<PriceTick>> ticks;
    AxisBadges badges;
    DrawScratch drawings;
};

// What the caller hands one chart pane besides the chart.
struct PaneContext {
    const ThemePalette& palette;
    bool interactive = true;          // no modal, menu or pop-up is open
    bool several_charts = false;      // the layout shows more than one chart
    bool layout_replay_pick = false;  // the layout replay waits for its start bar
    DrawTool tool = DrawTool::Cross;  // the drawing toolbar's current tool
    DrawStyle tool_style{};           // the current tool's default style
    bool magnet = false;              // anchors snap to the nearest bar price
    bool lock_drawings = false;       // every drawing of the chart is locked
    bool hide_drawings = false;       // drawings are neither painted nor hit
    std::int64_t now_ms = 0;
    std::chrono::steady_clock::time_point now{};
    ChartImageHost* images = nullptr;  // pictures of Image drawings; none: placeholders only
    const LogoState* logos = nullptr;  // symbol logos for the legend; none: no logo badge
    // Lines of other parts at prices of this symbol (alert levels, paper
    // positions and orders), painted in this order over the main pane.
    std::span<const PriceLine> price_lines{};
};

// One frame of one chart: replay step, geometry, interaction, painting.
std::vector<PaneAction> chart_pane_view(UiContext& ui, Painter& painter, Rect area, Chart& chart, ChartUiState& state,
                                        const PaneContext& context);

// Advances a playing single-chart replay by at most one bar; returns the
// seconds until the next step while it keeps playing.
std::optional<double> step_replay(Chart& chart, std::chrono::steady_clock::time_point now);

void paint_chart_pane(Painter& painter, PaneBuffers& buffers, const Chart& chart, ChartUiState& state,
                      const PaneFrame& frame, const ChartColors& colors, const ThemePalette& palette,
                      std::optional<Vec2> pointer, std::int64_t now_ms, bool hide_drawings = false,
                      std::span<const PriceLine> price_lines = {});

}  // namespace orv::app
