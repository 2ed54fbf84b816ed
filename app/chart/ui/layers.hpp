// What the chart pane paints in its panes, in order: the grid, the watermark,
// then in the main pane the bottom-band studies, study backgrounds,
// extended-hours shading, the series, compares and overlay studies; then the
// panes below it with their backgrounds, compare candles, studies and separators.
#pragma once

#include "app/chart/view/frame.hpp"
#include "app/chart/ui/price_axis.hpp"
#include "app/chart/ui/scratch.hpp"
#include "app/chart/ui/time_axis.hpp"
#include "series/profile.hpp"

#include <string>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartColors;
struct ThemePalette;
struct YearCurveCache;

// "AAPL, 1D": the ticker and the interval.
std::string watermark_text(const Chart& chart);
float watermark_size(float pane_width);

// Pre-market and after-hours runs of the visible bars of a U.S. stock chart
// that shows extended hours.
void extended_hours_runs(const Chart& chart, std::size_t first, std::size_t last, std::vector<ExtendedRun>& out);

void paint_main_pane_layers(Painter& painter, PaintScratch& scratch, const Chart& chart, const PaneFrame& frame,
                            const ChartColors& colors, const ThemePalette& palette,
                            const std::vector<TimeLabel>& time_labels,
                            const std::vector<std::vector<PriceTick>>& ticks);
void paint_study_panes(Painter& painter, PaintScratch& scratch, const Chart& chart, const PaneFrame& frame,
                       const ChartColors& colors, YearCurveCache& year_curves);
// The year curves and month names of the seasonality study in its pane.
void paint_seasonality(Painter& painter, PaintScratch& scratch, const std::vector<series::SeasonalCurve>& curves,
                       const PaneLayout& pane, const ChartColors& colors);

}  // namespace orv::app
