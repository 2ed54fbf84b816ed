// A chart's interaction state between frames, kept beside the Chart in its
// slot and written only by the chart pane.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/ui/measure_state.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace orv::app {

struct ZoomBox {
    bool active = false;
    float start_x = 0.0f;
    float start_y = 0.0f;
};

struct ChartUiState {
    std::optional<std::uint64_t> selected_drawing;
    std::optional<Drawing> drawing_in_progress;
    std::uint64_t placement_clicks = 0;
    ZoomBox zoom_box;
    bool tool_finished = false;
    std::optional<std::size_t> legend_bar;           // the bar the legend describes
    std::optional<std::size_t> price_scale_drag;     // pane index
    std::optional<std::size_t> own_scale_drag;       // compare index
    std::optional<std::size_t> divider_drag;         // index of the pane below the divider
    std::optional<std::int64_t> synced_time;         // another chart's hovered time
    std::optional<std::int64_t> hovered_time;        // the time under the crosshair
    std::array<float, 4> main_pane_rect{};           // left, top, right, bottom of the last frame
    YearCurveCache year_curves;                      // of the seasonality study
    Measurement measure;                             // the measure tool's range
};

}  // namespace orv::app
