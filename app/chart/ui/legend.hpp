// The legend in each pane's top-left corner: the symbol line with the shown
// bar's values, the data-status lines, and one row per compared symbol and per
// study with their buttons. Rebuilt from the chart every frame; what it changes
// lives on the chart and what it asks of the view goes into the action list.
#pragma once

#include "app/chart/ui/pane.hpp"
#include "app/chart/ui/sensing.hpp"
#include "app/ui/painter.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct LogoState;

struct Chart;
struct ChartColors;
struct PaneLayout;
struct StudyEntry;
struct ThemePalette;
class UiContext;

struct LegendInput {
    std::span<const PaneLayout> panes;  // the chart's panes in order, the main pane first
    Rect clip;                          // the chart cell
    std::optional<std::size_t> bar;     // the bar whose values are shown
    bool interactive = true;
    std::int64_t now_ms = 0;                      // wall clock
    std::chrono::steady_clock::time_point now{};  // monotonic, for the stall notice
    const LogoState* logos = nullptr;             // none: the symbol line has no logo badge
};

// What the legend's widgets answered this frame. The legend is sensed before
// the chart's plot (so its buttons, not the plot, take their clicks) and
// painted after the panes, from these answers.
using LegendHits = SensedHovers;

// Sensing: flips the collapse and visibility flags and appends the requests;
// `measure` only measures text.
void sense_chart_legend(UiContext& ui, const Painter& measure, Chart& chart, const ChartColors& colors,
                        const ThemePalette& palette, const LegendInput& in, LegendHits& hits,
                        std::vector<PaneAction>& actions);
// Painting, with the hover states of the sensing pass.
void chart_legend(UiContext& ui, Painter& painter, Chart& chart, const ChartColors& colors, const ThemePalette& palette,
                  const LegendInput& in, const LegendHits& hits);

// Texts of the symbol line.
std::string legend_interval_text(const Chart& chart);                           // "15m", "4h", "1D"
std::string legend_title_text(const Chart& chart);                              // "AAPL · 1D · NASDAQ"
std::string funding_countdown_text(std::int64_t next_ms, std::int64_t now_ms);  // "3h 07m"
std::string funding_rate_text(double rate);                                     // "+0.0100%"

// The data notice under the symbol line, when there is one.
std::optional<std::string> legend_data_notice(const Chart& chart, std::int64_t now_ms,
                                              std::chrono::steady_clock::time_point now);

// The note on an Indian listing's gaps in the free history: a BSE listing
// without daily bars, or a recent special session missing from the chart.
std::optional<std::string> india_listing_note(const Chart& chart, std::int64_t now_ms);

// Study rows: whether the row offers the source button, and the error line shown.
bool study_has_source(std::string_view entry_id);
std::string study_error_line(std::string_view message);

}  // namespace orv::app
