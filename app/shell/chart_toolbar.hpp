// The chart bottom toolbar: the drawing-toolbar switch and the range presets
// on the left, the price-scale toggles and the chart's clock on the right.
#pragma once

#include "app/widgets/panel_env.hpp"
#include "core/timeframe.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct Chart;

inline constexpr float kChartToolbarHeight = 32.0f;
// Wider than this, the toolbar also shows the chart's clock.
inline constexpr float kChartToolbarWideWidth = 760.0f;

struct RangePreset {
    std::string_view label;
    std::string_view interval;
    std::int64_t days;  // 0: since the start of the year; -1: every bar
};
inline constexpr std::array<RangePreset, 9> kRangePresets{{
    {"1D", "1m", 1},
    {"5D", "5m", 5},
    {"1M", "30m", 30},
    {"3M", "1h", 91},
    {"6M", "2h", 182},
    {"YTD", "1D", 0},
    {"1Y", "1D", 365},
    {"5Y", "1W", 1826},
    {"All", "1M", -1},
}};

// What the toolbar reads and changes: the active chart, whether the drawing
// toolbar shows, and a menu asked open by name (it takes "timezone").
struct ChartToolbarContext {
    Chart& chart;
    bool drawing_toolbar_shown = false;
    std::optional<std::string>& popup_request;
};

// What the toolbar leaves to its caller, in this order.
struct ChartToolbarChoice {
    bool extended_hours_changed = false;  // the active symbol's record follows the chart
    bool toggle_drawing_toolbar = false;
    const RangePreset* range = nullptr;  // its interval set on the layout, then its range asked of the chart
};

ChartToolbarChoice chart_toolbar_panel(const ChartToolbarContext& ctx, PanelEnv& env, Rect area);
// The right-hand group, right to left; returns what is left for the range bar.
Rect chart_bottom_toolbar(const ChartToolbarContext& ctx, ChartToolbarChoice& choice, PanelEnv& env, bool wide,
                          Rect area);
void chart_range_bar(const ChartToolbarContext& ctx, ChartToolbarChoice& choice, PanelEnv& env, Rect area);

// "14:05  UTC+5:30": the chart's time and its zone's offset from UTC.
std::string chart_clock_label(const Chart& chart, std::int64_t now_ms, int* second_of_minute);

}  // namespace orv::app
